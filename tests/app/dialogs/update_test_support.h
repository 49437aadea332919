// A loopback update server for the update tests (cpp-httplib on an
// ephemeral port of 127.0.0.1): the version reply and the package, each
// configurable per test, and a recorder of WM_UPDATE_STATE posts.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace dialogs_test {

class UpdateServer {
 public:
  enum class PackageMode { kWithLength, kWithoutLength, kTruncated, kMissing };

  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int port() const { return mPort; }
  // "http://127.0.0.1:<port>" + path.
  std::wstring Url(const std::string& path) const;
  std::string UrlUtf8(const std::string& path) const;

  void SetReply(const std::string& json);
  void SetPackage(const std::string& bytes, PackageMode mode);
  int VersionRequests() const { return mVersionRequests; }
  // Query parameters of the last version request.
  std::string LastQuery(const std::string& key);

 private:
  std::unique_ptr<httplib::Server> mServer;
  std::thread mThread;
  int mPort = 0;
  std::mutex mLock;
  std::string mReply;
  std::string mPackage;
  PackageMode mMode = PackageMode::kWithLength;
  std::vector<std::pair<std::string, std::string>> mLastQuery;
  std::atomic<int> mVersionRequests{0};
};

// A message-only window that records the WM_UPDATE_STATE posts it gets.
class StateRecorder {
 public:
  StateRecorder();
  ~StateRecorder();
  StateRecorder(const StateRecorder&) = delete;
  StateRecorder& operator=(const StateRecorder&) = delete;
  HWND hwnd() const { return mHwnd; }
  // Pumps until a post of |state| arrived (bounded).
  bool WaitFor(int state, DWORD limitMs = 20000);
  std::vector<std::pair<int, LPARAM>> Posts() const { return mPosts; }
  void Clear() { mPosts.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND mHwnd = nullptr;
  std::vector<std::pair<int, LPARAM>> mPosts;
};

// Builds a zip at |path| holding the given (name, content) items in order;
// a name ending in "/" is a folder.
bool WriteZip(const std::wstring& path, const std::vector<std::pair<std::string, std::string>>& items);

// A fresh folder below the temporary folder; removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::wstring& path() const { return mPath; }  // ends in "\"

 private:
  std::wstring mPath;
};

}  // namespace dialogs_test

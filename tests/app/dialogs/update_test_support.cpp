/*
 * Runs a loopback HTTP server on its own thread and gives the update tests helpers to watch window
 * posts, build zips and hold scratch folders. A test sets the reply and the package before the
 * code under test asks for them; the request handlers read both under the lock the setters take.
 * The state recorder needs no lock, because Windows calls its window procedure on the thread that
 * created the window, so a test must also wait on that thread.
 */
#include <winsock2.h>

#include "tests/app/dialogs/update_test_support.h"

#include <httplib.h>
#include <minizip/zip.h>
#include <shellapi.h>

#include "app/dialogs/update_check.h"
#include "base/string_util.h"
#include "tests/app/dialogs/dialogs_test_support.h"

namespace dialogs_test {

UpdateServer::UpdateServer() : mServer(std::make_unique<httplib::Server>()) {
  mServer->Get("/zedizora/getversion", [this](const httplib::Request& request,
                                              httplib::Response& response) {
    std::lock_guard<std::mutex> guard(mLock);
    // Replaces the earlier query as a whole, so parameters of two requests never mix.
    mLastQuery.assign(request.params.begin(), request.params.end());
    ++mVersionRequests;
    response.set_content(mReply, "application/json");
  });
  mServer->Get("/pkg/Vazedu.zip", [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard<std::mutex> guard(mLock);
    // The copy is needed because the content providers below run after this handler has returned
    // and released the lock. Each holds its own bytes, so a later SetPackage cannot change a
    // download in progress.
    const std::string bytes = mPackage;
    switch (mMode) {
      case PackageMode::kWithLength:
        response.set_content(bytes, "application/zip");
        break;
      case PackageMode::kWithoutLength:
        // Chunked, in pieces: no Content-Length. Tens of pieces, not
        // thousands: each is a send and a receive through the Wine server,
        // and 2,500 of 100 bytes took 3 s idle and over 20 s loaded.
        response.set_chunked_content_provider(
            "application/zip", [bytes](size_t offset, httplib::DataSink& sink) {
              // httplib calls again with the offset reached so far. For 10,000 bytes the pieces
              // are 4096, 4096 and 1808, and the call at offset 10,000 ends the stream.
              if (offset >= bytes.size()) {
                sink.done();
                return true;
              }
              const size_t piece = std::min<size_t>(4096, bytes.size() - offset);
              sink.write(bytes.data() + offset, piece);
              return true;
            });
        break;
      case PackageMode::kTruncated:
        // Announces the whole length, sends half, then drops the connection.
        response.set_content_provider(
            bytes.size(), "application/zip",
            [bytes](size_t offset, size_t, httplib::DataSink& sink) {
              // With 1000 bytes, the call at offset 0 sends 500 and the call at 500 returns false,
              // which makes httplib give up the response.
              if (offset >= bytes.size() / 2) return false;
              sink.write(bytes.data(), bytes.size() / 2);
              return true;
            });
        break;
      case PackageMode::kMissing:
        response.status = 404;
        response.set_content("not here", "text/plain");
        break;
    }
  });
  // The system's HTTP client keeps its connection for the next request;
  // the server's stop waits for such a connection's keep-alive to run out
  // (5 s by default), once per test.
  mServer->set_keep_alive_timeout(1);
  // Binding comes before the thread starts, so the port the system picked is known to Url once the
  // constructor returns.
  mPort = mServer->bind_to_any_port("127.0.0.1");
  mThread = std::thread([this]() { mServer->listen_after_bind(); });
  // The server ignores a stop before it runs: wait until it does.
  PumpUntil([this]() { return mServer->is_running(); }, 30000);
}

UpdateServer::~UpdateServer() {
  // Stopping makes listen_after_bind return, which lets the join end. The thread uses mServer, so
  // it must be finished before the members go.
  mServer->stop();
  if (mThread.joinable()) mThread.join();
}

std::string UpdateServer::UrlUtf8(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(mPort) + path;
}

std::wstring UpdateServer::Url(const std::string& path) const {
  return nbase::Utf8ToWide(UrlUtf8(path));
}

void UpdateServer::SetReply(const std::string& json) {
  std::lock_guard<std::mutex> guard(mLock);
  mReply = json;
}

// Bytes and mode change under one lock, so a request never sees the new bytes with the old mode.
void UpdateServer::SetPackage(const std::string& bytes, PackageMode mode) {
  std::lock_guard<std::mutex> guard(mLock);
  mPackage = bytes;
  mMode = mode;
}

std::string UpdateServer::LastQuery(const std::string& key) {
  std::lock_guard<std::mutex> guard(mLock);
  for (const auto& entry : mLastQuery) {
    if (entry.first == key) return entry.second;
  }
  // A missing key and a key with an empty value give the same result.
  return std::string();
}

StateRecorder::StateRecorder() : mHwnd(MakeMessageWindow(L"VzUpdateStateRecorder", Proc)) {
  ::SetWindowLongPtrW(mHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

StateRecorder::~StateRecorder() {
  ::DestroyWindow(mHwnd);
}

LRESULT CALLBACK StateRecorder::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_UPDATE_STATE) {
    auto* self = reinterpret_cast<StateRecorder*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The pointer is null until the constructor has stored it, and window creation already sends
    // messages here.
    if (self) self->mPosts.emplace_back(static_cast<int>(wParam), lParam);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Looks at every post since the last Clear, so a state that arrived earlier counts at once. Call
// Clear first to wait for a new one.
bool StateRecorder::WaitFor(int state, DWORD limitMs) {
  return PumpUntil(
      [this, state]() {
        for (const auto& post : mPosts) {
          if (post.first == state) return true;
        }
        return false;
      },
      limitMs);
}

bool WriteZip(const std::wstring& path,
              const std::vector<std::pair<std::string, std::string>>& items) {
  zipFile zip = zipOpen64(nbase::WideToUtf8(path).c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& item : items) {
    zip_fileinfo info = {};
    // After a failure the remaining items are skipped, as ok stays false.
    ok = ok && zipOpenNewFileInZip(zip, item.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK;
    // Folders and empty files get an entry without data.
    if (ok && !item.second.empty()) {
      ok = zipWriteInFileInZip(zip, item.second.data(), static_cast<unsigned>(item.second.size())) ==
           ZIP_OK;
    }
    if (ok) ok = zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first so that it runs, and frees the handle, even when an item failed.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

TempFolder::TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  mPath = std::wstring(temp) + L"vz_update_test_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
          std::to_wstring(++counter) + L"\\";
  ::CreateDirectoryW(mPath.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  // The shell expects a list of paths closed by an empty one, hence the added nulls. The trailing
  // backslash is cut so that the path names the folder itself.
  std::wstring from = mPath.substr(0, mPath.size() - 1);
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NO_UI;
  ::SHFileOperationW(&operation);
}

}  // namespace dialogs_test

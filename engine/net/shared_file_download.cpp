#include "engine/net/shared_file_download.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cwctype>
#include <mutex>

#include "base/log.h"
#include "base/string_util.h"
#include "engine/net/offer_url.h"

namespace {

std::mutex g_folderLock;
std::wstring g_folder;
std::atomic<unsigned> g_tempCounter{0};

std::wstring DefaultFolder() {
  PWSTR downloads = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads)) && downloads) {
    folder = std::wstring(downloads) + L"\\Vazedu\\";
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  CoTaskMemFree(downloads);
  return folder;
}

bool IsReservedDeviceName(const std::wstring& name) {
  // The part before the first dot decides: "con.txt" still opens the console.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(towupper(c));
  static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* reserved : kNames) {
    if (stem == reserved) return true;
  }
  if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
      stem[3] >= L'0' && stem[3] <= L'9') {
    return true;
  }
  return false;
}

// Removes the file when it is still there at the end of the scope.
class TempFile {
 public:
  explicit TempFile(std::wstring path) : mPath(std::move(path)) {}
  ~TempFile() {
    if (!mKept) DeleteFileW(mPath.c_str());
  }
  const std::wstring& Path() const { return mPath; }
  void Keep() { mKept = true; }

 private:
  std::wstring mPath;
  bool mKept = false;
};

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : mHandle(h) {}
  ~FileHandle() { Close(); }
  bool Valid() const { return mHandle != INVALID_HANDLE_VALUE; }
  bool Write(const char* data, size_t length) {
    DWORD written = 0;
    return WriteFile(mHandle, data, static_cast<DWORD>(length), &written, nullptr) && written == length;
  }
  bool Close() {
    if (!Valid()) return true;
    BOOL ok = CloseHandle(mHandle);
    mHandle = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE mHandle;
};

}  // namespace

void SetSharedFileFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_folder = folder;
  if (!g_folder.empty() && g_folder.back() != L'\\') g_folder += L'\\';
}

std::wstring GetSharedFileFolder() {
  std::lock_guard<std::mutex> lock(g_folderLock);
  if (g_folder.empty()) g_folder = DefaultFolder();
  return g_folder;
}

bool IsSafeSharedFileName(const std::wstring& name) {
  if (name.empty() || name.size() > 200) return false;
  if (name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c < 32 || c == 127) return false;
    // Separators, drive and stream colons, and what Windows forbids in names.
    if (wcschr(L"\\/:*?\"<>|", c)) return false;
  }
  // Windows drops trailing dots and blanks, which would change the name.
  if (name.back() == L'.' || name.back() == L' ') return false;
  return !IsReservedDeviceName(name);
}

bool downloadFileAsync(const std::string& baseUrl, int fileId, const std::wstring& fileName,
                       const std::function<bool()>& cancelled, const HttpGetLimits& limits) {
  if (!IsSafeSharedFileName(fileName)) {
    LogPrintfW(L"refused shared file name:%s\n", fileName.c_str());
    return false;
  }
  // Only an address this PC was connected to is fetched from: never a name
  // to look up.
  OfferUrl url;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  if (!ParseOfferUrl(baseUrl, &url) || inet_pton(AF_INET, url.host.c_str(), &server.sin_addr) != 1) {
    LogPrintf("refused shared file url:%.200s\n", baseUrl.c_str());
    return false;
  }
  server.sin_port = htons(url.port);
  std::wstring folder = GetSharedFileFolder();
  if (folder.empty()) return false;
  const std::wstring target = folder + fileName;
  // A file that cannot be replaced (read-only, or a folder of that name) is
  // not fetched at all.
  DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    LogPrintfW(L"received file cannot replace:%s\n", target.c_str());
    return false;
  }

  wchar_t suffix[48];
  swprintf(suffix, 48, L".%lu-%u.part", GetCurrentProcessId(), ++g_tempCounter);
  TempFile temp(folder + L"~" + std::to_wstring(fileId) + suffix);
  FileHandle file(CreateFileW(temp.Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (!file.Valid()) {
    LogPrintf("create temporary file fail:%lu\n", GetLastError());
    return false;
  }

  bool writeFailed = false;
  std::string path = url.path;
  if (!path.empty() && path.back() == '/') path.pop_back();
  path += "/fileshare/" + std::to_string(fileId);
  const HttpGetResult result =
      HttpGet(server, url.host + ":" + std::to_string(url.port), path, limits, cancelled,
              [&](const char* data, size_t length) {
                if (file.Write(data, length)) return true;
                writeFailed = true;
                return false;
              });
  bool closed = file.Close();
  if (!result.complete || writeFailed || !closed) {
    LogPrintf("download %d fail: status %d, %s\n", fileId, result.status,
              writeFailed ? "the file could not be written" : result.error.c_str());
    return false;
  }
  // Only now does a file of the same name give way.
  if (!MoveFileExW(temp.Path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    LogPrintf("replace received file fail:%lu\n", GetLastError());
    return false;
  }
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  temp.Keep();
  return true;
}

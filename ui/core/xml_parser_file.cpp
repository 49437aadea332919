// Reading a layout file from disk for the parser.
#include "ui/core/xml_parser.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

#include "ui/core/global_resources.h"

namespace ui {

namespace {

// Closes a Win32 file handle at scope end.
class ScopedFile {
 public:
  // Takes over the handle, including the invalid value that a failed open returns.
  explicit ScopedFile(HANDLE handle) : mHandle(handle) {}
  ~ScopedFile() {
    if (mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
  }
  // A copy would close the same handle a second time.
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  HANDLE Get() const { return mHandle; }
  bool IsValid() const { return mHandle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE mHandle;
};

}  // namespace

// Failures before the parse set a message with an empty location, as there is no text to quote;
// the parser is already empty by then.
bool XmlParser::LoadFromFile(const wchar_t* path) {
  Release();
  std::wstring fullPath = path ? path : L"";
  // The two parts are joined as they are, so the resource path has to end in a separator.
  if (PathIsRelativeW(fullPath.c_str())) fullPath = GlobalResources::GetResourcePath() + fullPath;

  // Other readers are allowed while the file is open, but no writers.
  ScopedFile file(CreateFileW(fullPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    SetError(L"Error opening file", L"");
    return false;
  }
  const DWORD size = GetFileSize(file.Get(), nullptr);
  if (size == 0) {
    SetError(L"File is empty", L"");
    return false;
  }
  if (size == INVALID_FILE_SIZE || size > kMaxFileSize) {
    SetError(L"File too large", L"");
    return false;
  }
  std::vector<char> bytes(size);
  DWORD read = 0;
  // A short read counts as a failure, so a truncated document is not parsed.
  if (!ReadFile(file.Get(), bytes.data(), size, &read, nullptr) || read < size) {
    SetError(L"Could not read file", L"");
    return false;
  }

  // The length goes along with the bytes, so they need no terminating NUL.
  return LoadFromBytes(bytes.data(), bytes.size());
}

}  // namespace ui

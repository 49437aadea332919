/*
 * Supplies the tests with files: whole-file reads and writes, repeatable bytes and scratch folders
 * that clean up after themselves. Nothing here reports errors by throwing on a failed file call;
 * callers see an empty vector, false or an empty path and have to check for it.
 */
#include "test_files.h"

#include <atomic>

namespace test {

namespace {

// The folder must end in a backslash, since names are appended to it directly. Contents go first
// because RemoveDirectoryW refuses a folder that is not empty.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the same folder or climb to its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + L"\\");
      } else {
        // DeleteFileW fails on a read-only file, so the attribute is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    // An open search keeps the folder in use, so it is closed before the folder is removed.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::wstring FixturePath(const std::wstring& relative) {
  std::wstring path = L"" VZ_UI_CORE_FIXTURES;
  path += L"/";
  return path + relative;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  const DWORD size = GetFileSize(file, nullptr);
  bytes.resize(size);
  DWORD read = 0;
  // A short read counts as a failure and gives no bytes; an empty file gives the same result.
  if (size > 0 && (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size)) {
    bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

bool WriteWholeFile(const std::wstring& path, const void* bytes, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // For size 0 there is nothing to write: CREATE_ALWAYS has already left an empty file.
  const bool ok = size == 0 || (WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) &&
                                written == size);
  CloseHandle(file);
  return ok;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> GeneratedNoise(size_t count) {
  std::vector<uint8_t> bytes;
  bytes.reserve(count);
  uint32_t x = 1;
  for (size_t i = 0; i < count; ++i) {
    // Starting from 1, the first state is 1103527590; shifted right by 16 it is 0x41C6, so the
    // first byte is 0xC6.
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    bytes.push_back(static_cast<uint8_t>((x >> 16) & 0xFF));
  }
  return bytes;
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring base = temp;
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = base + L"vzt_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                   std::to_wstring(GetTickCount()) + L"_" +
                                   std::to_wstring(counter++);
    // Creation fails if the name is taken, and the next attempt uses a new counter value. After
    // 100 failures mPath stays empty.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      mPath = candidate + L"\\";
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  // With an empty path RemoveTree would search "*" in the current folder and delete what it finds
  // there.
  if (!mPath.empty()) RemoveTree(mPath);
}

}  // namespace test

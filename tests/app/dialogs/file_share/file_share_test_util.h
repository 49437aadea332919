// Helpers of the file-share tests: a temporary folder, files of known bytes,
// and the payload cipher done here with OpenSSL, apart from the program's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fstest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the temporary folder (trailing backslash), removed
// with its files at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& Path() const { return mPath; }
  // Writes |content| to Path() + name; returns the full path.
  std::wstring Write(const std::wstring& name, const Bytes& content) const;

 private:
  std::wstring mPath;
};

// |size| bytes of a pattern that differs from offset to offset.
Bytes Pattern(size_t size, uint32_t seed = 1);
Bytes ReadWholeFile(const std::wstring& path);
bool FileExists(const std::wstring& path);

// AES-256-CTR decryption under the program's payload key of one chunk
// (16-byte IV, then ciphertext); false when the chunk is shorter than an IV.
bool DecryptChunk(const Bytes& chunk, Bytes* plain);

// Waits (bounded, polling every 10 ms) until |predicate| holds.
template <typename Predicate>
bool WaitFor(Predicate predicate, int timeoutMs = 10000);

}  // namespace fstest

#include <winsock2.h>
#include <windows.h>

template <typename Predicate>
bool fstest::WaitFor(Predicate predicate, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    if (predicate()) return true;
    Sleep(10);
  }
  return predicate();
}

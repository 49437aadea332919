// Files for the service tests: the checked-in fixtures and scratch folders.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Folder of the checked-in fixtures (tests/ui/core/fixtures), with a
// trailing separator.
std::wstring FixturePath(const std::wstring& relative);

std::vector<uint8_t> ReadWholeFile(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const void* bytes, size_t size);
bool FileExists(const std::wstring& path);

// The bytes of the fixtures' small generator (see make_fixtures.sh).
std::vector<uint8_t> GeneratedNoise(size_t count);

// A fresh folder below the temporary folder, removed with its contents at
// scope end. Path() ends in a separator.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

}  // namespace test

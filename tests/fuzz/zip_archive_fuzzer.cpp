// A whole archive from memory, as the skin archive and downloaded update
// packages are read: every item listed, located by its name and unpacked,
// and the names checked as unpacking targets.
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "ui/core/zip_item_info.h"
#include "ui/core/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The archive in a block of its own size, so reading past it is caught;
  // the first byte picks the password (none, or one that is wrong for most).
  if (size < 1) return 0;
  const char* password = (data[0] & 1) ? "vz" : nullptr;
  std::vector<uint8_t> bytes(data + 1, data + size);
  ScopedZipHandle zip(ZipOpen(bytes.data(), static_cast<uint32_t>(bytes.size()), kZipSourceMemory, password));
  if (!zip) return 0;
  ZipEntry summary{};
  if (ZipGetItem(zip.get(), -1, &summary) != kZipOk) abort();
  ZipReader& reader = *zip->reader;
  // A few items are enough to reach every path; archives of many items only
  // cost time.
  const int count = summary.index < 16 ? summary.index : 16;
  std::vector<uint8_t> out(4096);
  uint32_t unpacked = 0;
  for (int i = 0; i < count; ++i) {
    ZipEntry entry{};
    if (ZipGetItem(zip.get(), i, &entry) != kZipOk) continue;
    if (wcsnlen(entry.name, kZipMaxPath) == kZipMaxPath) abort();
    const std::wstring name = entry.name;
    (void)IsSafeZipTarget(name);
    (void)IsAbsoluteZipTarget(name);
    (void)CleanZipItemName(name);
    // Unpacked into memory in pieces, as the skin's pictures are; bounded,
    // as an item may claim any size.
    for (int piece = 0; piece < 64; ++piece) {
      const uint32_t r = reader.ExtractToMemory(i, out.data(), static_cast<uint32_t>(out.size()));
      if (r != kZipMore) break;
      unpacked += static_cast<uint32_t>(out.size());
    }
    reader.CloseCurrentItem();
    // Onto the disk below the base folder, as an update package is: the
    // fuzz build has no disk, so this ends at the file's creation.
    (void)reader.ExtractToFile(i, entry.name);
  }
  std::string first;
  if (count > 0) {
    ZipEntry entry{};
    if (ZipGetItem(zip.get(), 0, &entry) == kZipOk) {
      for (const wchar_t* p = entry.name; *p; ++p) first.push_back(static_cast<char>(*p & 0x7F));
    }
  }
  (void)reader.LocateItem(first.c_str());
  (void)reader.LocateItem("gdstrings.ini");
  (void)unpacked;
  return 0;
}

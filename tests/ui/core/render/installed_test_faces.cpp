/*
 * Patches a font fixture in memory and installs the copies for this process, so a test can have up
 * to 100 families that differ in name and in one character. The constructor asks RenamedCopy for
 * each copy, writes it to the temporary folder and registers the file. RenamedCopy finds its
 * tables through the font's directory, overwrites values of the same size in place, and then
 * recomputes the checksums over the changed bytes. Only registered paths enter mFiles, and the
 * destructor unregisters exactly those.
 */
#include "tests/ui/core/render/installed_test_faces.h"

#include <cstdint>
#include <cstring>

namespace ui {
namespace test {
namespace {

// The fixture's family, "Vazedu Test Sans", becomes "Vazedu Test Sa<nn>":
// the same length, so that no offset of the font moves.
constexpr char16_t kFamilyTail[] = u"Sans";

uint16_t Read16(const std::string& font, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(font[at]) << 8) | static_cast<uint8_t>(font[at + 1]));
}
uint32_t Read32(const std::string& font, size_t at) {
  return (static_cast<uint32_t>(Read16(font, at)) << 16) | Read16(font, at + 2);
}
void Write16(std::string* font, size_t at, uint16_t value) {
  (*font)[at] = static_cast<char>(value >> 8);
  (*font)[at + 1] = static_cast<char>(value & 0xFF);
}
void Write32(std::string* font, size_t at, uint32_t value) {
  Write16(font, at, static_cast<uint16_t>(value >> 16));
  Write16(font, at + 2, static_cast<uint16_t>(value & 0xFFFF));
}

struct Table {
  size_t record = 0;  // of the table directory
  size_t offset = 0;
  size_t length = 0;
};

// Scans the 16-byte directory records that follow the 12-byte header. False means the tag is
// absent or its table runs past the end of the font; in the second case |table| has already been
// filled.
bool FindTable(const std::string& font, const char* tag, Table* table) {
  if (font.size() < 12) return false;
  const uint16_t count = Read16(font, 4);
  for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const size_t record = 12 + 16 * i;
    if (std::memcmp(font.data() + record, tag, 4) != 0) continue;
    table->record = record;
    table->offset = Read32(font, record + 8);
    table->length = Read32(font, record + 12);
    return table->offset + table->length <= font.size();
  }
  return false;
}

// Adds big-endian 32-bit words modulo 2^32. A short last word is padded with zero bytes: a length
// of 5 gives two words, the fifth byte being the top byte of the second.
uint32_t Checksum(const std::string& font, size_t offset, size_t length) {
  uint32_t sum = 0;
  for (size_t at = offset; at < offset + length; at += 4) {
    uint32_t word = 0;
    for (size_t b = 0; b < 4; ++b) {
      word = (word << 8) | (at + b < offset + length ? static_cast<uint8_t>(font[at + b]) : 0u);
    }
    sum += word;
  }
  return sum;
}

// The fixture with its family renamed to suffix |number| and its one
// character beyond ASCII (the full block) moved to |c|; empty when the
// fixture is not laid out as expected.
std::string RenamedCopy(const std::string& fixture, int number, wchar_t c) {
  std::string font = fixture;
  Table name, cmap, os2, head;
  if (!FindTable(font, "name", &name) || !FindTable(font, "cmap", &cmap) ||
      !FindTable(font, "OS/2", &os2) || !FindTable(font, "head", &head)) {
    return std::string();
  }
  // Every "Sans" of the names (UTF-16, big-endian) ends in the number.
  const char16_t tail[] = {u'S', u'a', static_cast<char16_t>(u'0' + number / 10),
                           static_cast<char16_t>(u'0' + number % 10)};
  bool renamed = false;
  for (size_t at = name.offset; at + 8 <= name.offset + name.length; at += 2) {
    bool match = true;
    for (size_t k = 0; k < 4 && match; ++k) match = Read16(font, at + 2 * k) == kFamilyTail[k];
    if (!match) continue;
    for (size_t k = 0; k < 4; ++k) Write16(&font, at + 2 * k, tail[k]);
    renamed = true;
  }
  // The format-4 segment of the full block (start == end == U+2588) moves
  // to c, keeping its glyph.
  bool moved = false;
  const uint16_t subtables = Read16(font, cmap.offset + 2);
  for (size_t i = 0; i < subtables; ++i) {
    // Each 8-byte encoding record holds its subtable's offset in the last four bytes, counted from
    // the start of cmap and not of the file.
    const size_t sub = cmap.offset + Read32(font, cmap.offset + 4 + 8 * i + 4);
    if (Read16(font, sub) != 4) continue;
    const size_t segments = Read16(font, sub + 6) / 2;
    const size_t ends = sub + 14;
    // The extra 2 skips the reserved word between the end codes and the start codes.
    const size_t starts = ends + 2 * segments + 2;
    const size_t deltas = starts + 2 * segments;
    for (size_t s = 0; s < segments; ++s) {
      if (Read16(font, starts + 2 * s) != 0x2588 || Read16(font, ends + 2 * s) != 0x2588) continue;
      // Format 4 finds a glyph as code plus delta modulo 65536. With delta 0xDA7B, 0x2588 gives
      // glyph 3; moved to 0xE300, the delta becomes 0x1D03 and still gives 3.
      const uint16_t glyph = static_cast<uint16_t>(0x2588 + Read16(font, deltas + 2 * s));
      Write16(&font, starts + 2 * s, static_cast<uint16_t>(c));
      Write16(&font, ends + 2 * s, static_cast<uint16_t>(c));
      Write16(&font, deltas + 2 * s, static_cast<uint16_t>(glyph - static_cast<uint16_t>(c)));
      moved = true;
    }
  }
  if (!renamed || !moved) return std::string();
  Write16(&font, os2.offset + 66, static_cast<uint16_t>(c));  // usLastCharIndex
  for (const Table* table : {&name, &cmap, &os2}) {
    Write32(&font, table->record + 4, Checksum(font, table->offset, table->length));
  }
  // The adjustment must be zero while the whole file is summed, and the table checksums must
  // already be stored because the directory is part of that sum.
  Write32(&font, head.offset + 8, 0);
  Write32(&font, head.offset + 8, 0xB1B0AFBAu - Checksum(font, 0, font.size()));
  return font;
}

}  // namespace

InstalledTestFaces::InstalledTestFaces(const std::string& font, int count) {
  for (int i = 0; i < count && i < 100; ++i) {
    const std::string copy = RenamedCopy(font, i, OwnCharacter(i));
    // Stopping at the first failure, not skipping it, keeps mFiles[i] in step with Name(i) and
    // OwnCharacter(i).
    if (copy.empty()) break;
    const std::wstring file = L"face" + std::to_wstring(i) + L".ttf";
    mFolder.WriteFile(file, copy);
    const std::wstring path = mFolder.path() + file;
    if (::AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) == 0) break;
    mFiles.push_back(path);
  }
}

InstalledTestFaces::~InstalledTestFaces() {
  // The flags must match those of the AddFontResourceExW call. This body runs before mFolder is
  // destroyed, so the fonts are released while the folder object still exists.
  for (const std::wstring& path : mFiles) ::RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
}

std::wstring InstalledTestFaces::Name(int i) const {
  // Always two digits, as RenamedCopy writes them: 7 gives "07".
  return L"Vazedu Test Sa" + std::to_wstring(i / 10) + std::to_wstring(i % 10);
}

}  // namespace test
}  // namespace ui

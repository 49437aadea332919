#include "ui/core/font_cmap.h"

#include <algorithm>

namespace ui {
namespace {

uint32_t Read16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Unicode encodings that may carry a format 12 subtable: platform 0 (any),
// platform 3 encoding 10 (full repertoire).
bool IsFullUnicode(uint32_t platform, uint32_t encoding) {
  return platform == 0 || (platform == 3 && encoding == 10);
}

// Calls visit(first, last, firstGlyph) for each group of the first format
// 12 subtable for Unicode, within the table's bytes.
template <typename Visit>
void ForEachGroup(const uint8_t* data, size_t size, Visit visit) {
  if (!data || size < 4) return;
  const uint32_t tables = Read16(data + 2);
  for (uint32_t t = 0; t < tables; ++t) {
    const size_t record = 4 + static_cast<size_t>(t) * 8;
    if (record + 8 > size) return;
    if (!IsFullUnicode(Read16(data + record), Read16(data + record + 2))) continue;
    const size_t offset = Read32(data + record + 4);
    if (offset > size || size - offset < 16 || Read16(data + offset) != 12) continue;
    const uint32_t groups = std::min(Read32(data + offset + 12), kMaxCmapGroups);
    const size_t count = std::min<size_t>(groups, (size - offset - 16) / 12);
    for (size_t g = 0; g < count; ++g) {
      const uint8_t* group = data + offset + 16 + g * 12;
      visit(Read32(group), Read32(group + 4), Read32(group + 8));
    }
    return;  // one subtable is the font's whole map
  }
}

}  // namespace

CodePointRanges SupplementaryRangesOfCmap(const uint8_t* data, size_t size) {
  CodePointRanges ranges;
  ForEachGroup(data, size, [&ranges](uint32_t first, uint32_t last, uint32_t) {
    first = std::max<uint32_t>(first, 0x10000);
    last = std::min<uint32_t>(last, 0x10FFFF);
    if (first <= last) ranges.emplace_back(first, last);
  });
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

uint32_t SupplementaryGlyphOfCmap(const uint8_t* data, size_t size, char32_t c) {
  uint32_t glyph = 0;
  ForEachGroup(data, size, [&glyph, c](uint32_t first, uint32_t last, uint32_t firstGlyph) {
    if (glyph == 0 && c >= 0x10000 && c >= first && c <= last) glyph = firstGlyph + (c - first);
  });
  return glyph;
}

}  // namespace ui

// The code points beyond the Basic Multilingual Plane a font maps, read from
// its character map table ("cmap"): GDI's own list of a font's characters
// holds 16-bit ones only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ui {

using CodePointRanges = std::vector<std::pair<char32_t, char32_t>>;  // first, last

// The ranges of code points from U+10000 up of the table's segmented
// coverage subtables (format 12) for Unicode, sorted; empty when the table
// has none or is malformed. Reads only within |size| bytes and at most
// kMaxCmapGroups groups.
CodePointRanges SupplementaryRangesOfCmap(const uint8_t* data, size_t size);

// The glyph the same subtable maps code point |c| (U+10000 and up) to; 0
// (the missing glyph) when none.
uint32_t SupplementaryGlyphOfCmap(const uint8_t* data, size_t size, char32_t c);

constexpr uint32_t kMaxCmapGroups = 65536;

}  // namespace ui

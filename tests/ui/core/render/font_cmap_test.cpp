// The code points beyond the 16-bit plane read from a font's character map.
#include "ui/core/font_cmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ui {
namespace {

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// A map of one (platform, encoding) record whose subtable is format 12
// with the given groups; |claimed| groups are announced.
std::vector<uint8_t> Cmap(uint32_t platform, uint32_t encoding,
                          const std::vector<std::pair<uint32_t, uint32_t>>& groups, uint32_t claimed) {
  std::vector<uint8_t> t;
  Put16(&t, 0);
  Put16(&t, 1);
  Put16(&t, platform);
  Put16(&t, encoding);
  Put32(&t, 12);  // the subtable right after the record
  Put16(&t, 12);
  Put16(&t, 0);
  Put32(&t, 16 + 12 * static_cast<uint32_t>(groups.size()));
  Put32(&t, 0);
  Put32(&t, claimed);
  for (const auto& g : groups) {
    Put32(&t, g.first);
    Put32(&t, g.second);
    Put32(&t, 1);
  }
  return t;
}

TEST(FontCmap, ReadsTheRangesBeyondTheBasicPlane) {
  const auto table = Cmap(3, 10, {{0x41, 0x5A}, {0x1F4F0, 0x1F4F2}, {0xFFF0, 0x10010}}, 3);
  const CodePointRanges ranges = SupplementaryRangesOfCmap(table.data(), table.size());
  const CodePointRanges expected = {{0x10000, 0x10010}, {0x1F4F0, 0x1F4F2}};
  EXPECT_EQ(expected, ranges);
}

TEST(FontCmap, MalformedTablesGiveWhatLiesWithinThem) {
  const auto table = Cmap(0, 4, {{0x1F600, 0x1F64F}}, 1000);  // more groups claimed than there are
  EXPECT_EQ((CodePointRanges{{0x1F600, 0x1F64F}}), SupplementaryRangesOfCmap(table.data(), table.size()));
  for (size_t cut = 0; cut < table.size(); ++cut) {
    const CodePointRanges part = SupplementaryRangesOfCmap(table.data(), cut);
    EXPECT_TRUE(part.empty()) << cut;  // the one group is not whole before the end
  }
  const auto symbols = Cmap(3, 0, {{0x1F600, 0x1F64F}}, 1);  // not a Unicode map
  EXPECT_TRUE(SupplementaryRangesOfCmap(symbols.data(), symbols.size()).empty());
  const auto beyond = Cmap(3, 10, {{0x110000, 0x120000}, {0x10FFF0, 0x7FFFFFFF}}, 2);
  EXPECT_EQ((CodePointRanges{{0x10FFF0, 0x10FFFF}}), SupplementaryRangesOfCmap(beyond.data(), beyond.size()));
  EXPECT_TRUE(SupplementaryRangesOfCmap(nullptr, 100).empty());
}

}  // namespace
}  // namespace ui

// The kept text layouts: bounded however many texts come (names from the
// network), the texts used last kept.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/text_layout_cache.h"

namespace ui {
namespace {

TEST(TextLayoutCache, KeepsTheTextsUsedLastUpToItsBound) {
  TextLayoutCache& cache = TextLayoutCache::Get();
  cache.Clear();
  bool isNew = false;
  cache.Entry(L"font", L"kept", &isNew).lineSpacing = 7;
  ASSERT_TRUE(isNew);
  for (size_t i = 0; i < TextLayoutCache::kMaxTexts + 10; ++i) {
    cache.Entry(L"font", L"name " + std::to_wstring(i), &isNew);
    ASSERT_TRUE(isNew);
    cache.Entry(L"font", L"kept", &isNew);  // used again: stays
    ASSERT_FALSE(isNew);
  }
  EXPECT_EQ(cache.Entry(L"font", L"kept", &isNew).lineSpacing, 7);
  EXPECT_FALSE(isNew);
  // The oldest names went; the newest stay.
  cache.Entry(L"font", L"name " + std::to_wstring(TextLayoutCache::kMaxTexts + 9), &isNew);
  EXPECT_FALSE(isNew);
  cache.Entry(L"font", L"name 0", &isNew);
  EXPECT_TRUE(isNew);
  // The same text in another font is another layout.
  cache.Entry(L"other font", L"kept", &isNew);
  EXPECT_TRUE(isNew);
  cache.Clear();
}

}  // namespace
}  // namespace ui

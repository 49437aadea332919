// The program's own string table, as the executable carries it: the reverse
// window's titles must survive the resource compiler in every script.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/media/mirror_title.h"

namespace {

TEST(ProgramResources, ReverseWindowTitlesAreInTheStringTable) {
  const struct {
    int id;
    const wchar_t* text;
  } kTitles[] = {
      {kStrMirrorTitleChinese, L"\u53CD\u5411\u4F20\u5C4F"},
      {kStrMirrorTitleEnglish, L"TV-Mirror"},
      {kStrMirrorTitleHungarian, L"TV t\u00FCkr\u00F6z\u00E9s"},
      {kStrMirrorTitleJapanese, L"TV\u30DF\u30E9\u30FC"},
      {kStrMirrorTitleKorean, L"\uBC18\uC804 \uD654\uBA74"},
  };
  for (const auto& t : kTitles) {
    wchar_t buffer[64] = {};
    const int n = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(t.id), buffer, 64);
    EXPECT_EQ(std::wstring(t.text), std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0)) << t.id;
  }
}

}  // namespace

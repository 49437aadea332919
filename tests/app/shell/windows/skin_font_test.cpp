// The skin's own font, registered by the program's start-up from the skin
// archive the executable carries. The test machine has no CJK font, so
// Chinese, Japanese and Korean text can only come out of this one.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/ui_startup.h"
#include "base/app_config.h"
#include "base/string_util.h"
#include "ui/core/global_resources.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/render_context_gdiplus.h"

namespace {

// The face the skin's fonts name.
const wchar_t kSystemFace[] = L"Vazedu Sans";
const wchar_t kFontId[] = L"system_20";  // of global.xml
const wchar_t kMissing = L'\uE000';  // private use: no font has it

class SkinFontTest : public ::testing::Test {
 protected:
  // The test environment has configured the application (English).
  static void SetUpTestSuite() {
    StartUserInterface(GetModuleHandleW(nullptr));
    // The probes below ask GDI for the face directly, not through a font
    // lookup, which would wait for the start-up's font load itself.
    ui::GlobalResources::WaitForMemoryFonts();
  }
  static void TearDownTestSuite() { StopUserInterface(); }

  // The texts of a language file in the archive ("KEY = text" lines), by key.
  static std::vector<std::pair<std::string, std::wstring>> LanguageTexts(const wchar_t* folder) {
    std::vector<std::pair<std::string, std::wstring>> texts;
    HGLOBAL block = ui::GlobalResources::ReadZipData(AppConfig.resourceFolder + L"lang\\" +
                                                     folder + L"\\gdstrings.ini");
    if (!block) return texts;
    std::string content(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    size_t start = 0;
    while (start < content.size()) {
      size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(start, end - start);
      start = end + 1;
      const size_t equals = line.find('=');
      if (line.empty() || line[0] == ';' || equals == std::string::npos) continue;
      std::string key = line.substr(0, equals);
      std::string value = line.substr(equals + 1);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      texts.emplace_back(key, nbase::Utf8ToWide(value));
    }
    return texts;
  }

  // The pixels of text drawn in the skin font into a 32-bit surface.
  static std::vector<uint32_t> Draw(const std::wstring& text, int* painted) {
    ui::RenderContext_GdiPlus render;
    render.Resize(400, 40, true);
    render.DrawText(RECT{0, 0, 400, 40}, text, 0xFF000000u, kFontId, DT_SINGLELINE);
    const auto* bits = static_cast<const uint32_t*>(render.GetBits());
    std::vector<uint32_t> pixels(bits, bits + 400 * 40);
    *painted = 0;
    for (uint32_t p : pixels) *painted += (p >> 24) != 0 ? 1 : 0;
    return pixels;
  }
};

TEST_F(SkinFontTest, IsRegisteredUnderTheFaceTheSkinAsksFor) {
  ASSERT_EQ(1u, ui::GlobalResources::GetMemoryFonts().size());
  EXPECT_EQ(kSystemFace, ui::GlobalResources::GetMemoryFonts().back().familyName);
  EXPECT_EQ(1, g_privateFontMode);
  const ui::FontInfo* info = ui::GlobalResources::GetFontInfo(kFontId);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(kSystemFace, info->faceName);
  // Its licence travels with it.
  HGLOBAL licence = ui::GlobalResources::ReadZipData(L"resources_softV1\\fonts\\OFL.txt");
  ASSERT_NE(nullptr, licence);
  const std::string text(static_cast<const char*>(GlobalLock(licence)), GlobalSize(licence));
  GlobalUnlock(licence);
  GlobalFree(licence);
  EXPECT_NE(std::string::npos, text.find("SIL OPEN FONT LICENSE Version 1.1"));
}

// The face GDI picks for the skin's font (rich edits and other native
// controls draw with GDI), selected into a memory DC.
class GlyphProbe {
 public:
  GlyphProbe()
      : mDc(CreateCompatibleDC(nullptr)),
        mFont(CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                          DEFAULT_PITCH, kSystemFace)),
        mPrevious(SelectObject(mDc, mFont)) {}
  ~GlyphProbe() {
    SelectObject(mDc, mPrevious);
    DeleteObject(mFont);
    DeleteDC(mDc);
  }
  GlyphProbe(const GlyphProbe&) = delete;
  GlyphProbe& operator=(const GlyphProbe&) = delete;

  std::wstring Face() const {
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(mDc, LF_FACESIZE, face);
    return face;
  }
  // The characters of text that have no glyph in the face.
  std::wstring Missing(const std::wstring& text) const {
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(mDc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    std::wstring missing;
    for (size_t i = 0; i < text.size(); ++i) {
      if (glyphs[i] == 0xFFFF) missing += text[i];
    }
    return missing;
  }

 private:
  HDC mDc;
  HFONT mFont;
  HGDIOBJ mPrevious;
};

// A text added to one language is added to all of them: a missing one would
// show as nothing in that language.
TEST_F(SkinFontTest, EveryLanguageHasEveryText) {
  const wchar_t* const kFolders[] = {L"en_US", L"zh_CN", L"Japanese_Japan", L"Korean_Korea",
                                     L"Hungarian_Hungary"};
  std::vector<std::string> english;
  for (const auto& entry : LanguageTexts(kFolders[0])) english.push_back(entry.first);
  ASSERT_FALSE(english.empty());
  std::sort(english.begin(), english.end());
  for (const wchar_t* folder : kFolders) {
    SCOPED_TRACE(testing::Message() << folder);
    std::vector<std::string> keys;
    for (const auto& [key, value] : LanguageTexts(folder)) {
      EXPECT_FALSE(value.empty()) << key;
      keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(english, keys);
  }
}

TEST_F(SkinFontTest, EveryLanguageFileHasItsGlyphs) {
  const GlyphProbe probe;
  EXPECT_EQ(std::wstring(kSystemFace), probe.Face());
  for (const wchar_t* folder :
       {L"zh_CN", L"Japanese_Japan", L"Korean_Korea", L"Hungarian_Hungary", L"en_US"}) {
    const auto texts = LanguageTexts(folder);
    EXPECT_GT(texts.size(), 50u) << folder;
    for (const auto& [key, text] : texts) {
      EXPECT_EQ(L"", probe.Missing(text)) << nbase::WideToUtf8(folder) << " " << key;
    }
  }
}

// Names come from the room (receivers, other senders): the everyday
// characters of the three scripts are there too.
TEST_F(SkinFontTest, EverydayNamesHaveTheirGlyphs) {
  const GlyphProbe probe;
  EXPECT_EQ(std::wstring(kSystemFace), probe.Face());
  for (const wchar_t* name : {L"\u5f20\u4f1f\u7684\u7b14\u8bb0\u672c\u7535\u8111",  // zh
                              L"\u4f1a\u8b70\u5ba4\u306e\u7530\u4e2d\u3055\u3093",  // ja
                              L"\uae40\ucca0\uc218\uc758 \ub178\ud2b8\ubd81",       // ko
                              // GB 2312 level 2, JIS X 0208 level 2, joyo kanji outside
                              // JIS X 0208
                              L"\u4e8d\u5537\u7a39\u7fb2\u74a8 \u5f0c\u71f9\u968d \u5861\u525d\u9830",
                              // Latin with Extended-B and Additional, Greek, Cyrillic
                              L"Nguy\u1ec5n \u01cdsa \u0218tefan \u00d8ystein",
                              L"\u0386\u03bd\u03bd\u03b1 \u0393\u03b9\u03ce\u03c1\u03b3\u03bf\u03c2",
                              L"\u041e\u043b\u0435\u043a\u0441\u0456\u0439 \u0402\u043e\u0440\u0452\u0435 \u0490\u0491"}) {
    EXPECT_EQ(L"", probe.Missing(name)) << nbase::WideToUtf8(name);
  }
}

// In the languages written in Latin letters an opening quote stands apart
// from the word before it ("Accept or not“%s”" read as one word).
TEST_F(SkinFontTest, LatinTextsSetAnOpeningQuoteApartFromTheWordBefore) {
  for (const wchar_t* folder : {L"en_US", L"Hungarian_Hungary"}) {
    const auto texts = LanguageTexts(folder);
    ASSERT_GT(texts.size(), 50u) << nbase::WideToUtf8(folder);
    for (const auto& [key, text] : texts) {
      for (size_t i = 1; i < text.size(); ++i) {
        const bool opening = text[i] == L'\u201C' || text[i] == L'\u201E';
        EXPECT_FALSE(opening && iswalnum(text[i - 1])) << nbase::WideToUtf8(folder) << " " << key << ": "
                                                      << nbase::WideToUtf8(text);
      }
    }
  }
}

// Chinese and Japanese texts quote with the CJK face's full-width marks
// (the Latin ones touched the ideographs); English keeps the Latin ones.
TEST_F(SkinFontTest, ChineseAndJapaneseQuotesAreFullWidth) {
  const GlyphProbe probe;
  EXPECT_EQ(L"", probe.Missing(L"\uE018\uE019\uE01C\uE01D"));
  ui::RenderContext_GdiPlus render;
  render.Resize(100, 40, true);
  auto width = [&](const wchar_t* text) {
    const RECT r = render.MeasureText(text, kFontId, DT_SINGLELINE, -1);
    return r.right - r.left;
  };
  EXPECT_GE(width(L"\uE01C"), 16) << "not an em wide";
  EXPECT_LT(width(L"\u201C"), 12);
  const struct {
    int32_t language;
    const wchar_t* quote;
  } cases[] = {{2052, L"\uE01C"}, {1041, L"\uE01C"}, {1033, L"\u201C"}, {1038, L"\u201D"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    StopUserInterface();
    ConfigureApplication(c.language);
    StartUserInterface(GetModuleHandleW(nullptr));
    const std::wstring text = ui::LangStringTable::Instance().GetString(L"STRID_FILE_RECEIVE_NETTIP");
    EXPECT_NE(std::wstring::npos, text.find(c.quote)) << nbase::WideToUtf8(text);
  }
  StopUserInterface();
  ConfigureApplication(1033);
  StartUserInterface(GetModuleHandleW(nullptr));
  ui::GlobalResources::WaitForMemoryFonts();
}

// The text is drawn with GDI+ as glyphs: not empty, not the missing-glyph
// box, and different characters look different.
TEST_F(SkinFontTest, ChineseJapaneseAndKoreanTextsAreDrawn) {
  for (const wchar_t* folder : {L"zh_CN", L"Japanese_Japan", L"Korean_Korea"}) {
    std::wstring text;
    for (const auto& [key, value] : LanguageTexts(folder)) {
      if (key == "STRID_TIP_LOCKED") text = value;
    }
    ASSERT_GT(text.size(), 4u) << nbase::WideToUtf8(folder);
    int painted = 0;
    const std::vector<uint32_t> whole = Draw(text, &painted);
    EXPECT_GT(painted, 100) << nbase::WideToUtf8(folder);
    int missingPainted = 0;
    EXPECT_NE(whole, Draw(std::wstring(text.size(), kMissing), &missingPainted))
        << nbase::WideToUtf8(folder);

    int first = 0;
    int second = 0;
    const std::vector<uint32_t> one = Draw(text.substr(0, 1), &first);
    const std::vector<uint32_t> other = Draw(text.substr(1, 1), &second);
    const std::vector<uint32_t> box = Draw(std::wstring(1, kMissing), &missingPainted);
    EXPECT_GT(first, 10) << nbase::WideToUtf8(folder);
    EXPECT_GT(second, 10) << nbase::WideToUtf8(folder);
    EXPECT_NE(one, other) << nbase::WideToUtf8(folder);
    EXPECT_NE(one, box) << nbase::WideToUtf8(folder);
    EXPECT_NE(other, box) << nbase::WideToUtf8(folder);
  }
}

}  // namespace

// Text in the render context. Glyph metrics differ between Windows and Wine,
// so the checks are about presence, colour, alignment relations and line
// counts, never exact widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "tests/support/log_capture.h"
#include "tests/ui/core/render/gdiplus_call_count.h"
#include "tests/ui/core/render/installed_test_faces.h"
#include "tests/ui/core/render/render_test_support.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/font_fallback.h"
#include "ui/core/global_resources.h"
#include "ui/core/text_layout_cache.h"

namespace ui {
namespace {

using test::AlphaOf;
using test::CountPainted;
using test::MakeContext;
using test::PixelAt;

const wchar_t kFamily[] = L"Vazedu Test Sans";
const wchar_t kBlock[] = L"\u2588";  // a glyph that is one solid box

// The fixture font registered from memory once per process, and font ids
// made from it.
class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DpiScaler::Instance()->SetAdaptDpi(false);
    static const std::string font = test::FixtureBytes(L"TEST_SANS");
    ASSERT_FALSE(font.empty());
    bool registered = false;
    for (const MemoryFont& memoryFont : GlobalResources::GetMemoryFonts())
      registered = registered || memoryFont.familyName == kFamily;
    if (!registered) {
      ASSERT_EQ(GlobalResources::AddFontFromMemory(font.data(), font.size()), kMemoryFontOk);
    }
    GlobalResources::AddFont(L"text_test_20", kFamily, 20, false, false, false, true);
    GlobalResources::AddFont(L"text_test_missing_face", L"No Such Face At All", 20, false, false,
                             false, false);
  }
  void SetUp() override { g_privateFontMode = 1; }
  void TearDown() override { g_privateFontMode = 0; }

  // Bounds of the painted pixels of a context (empty when none).
  static RECT PaintedBounds(IRenderContext* render) {
    RECT bounds = {render->GetWidth(), render->GetHeight(), 0, 0};
    for (int y = 0; y < render->GetHeight(); ++y) {
      for (int x = 0; x < render->GetWidth(); ++x) {
        if (AlphaOf(PixelAt(render, x, y)) == 0) continue;
        bounds.left = std::min<LONG>(bounds.left, x);
        bounds.top = std::min<LONG>(bounds.top, y);
        bounds.right = std::max<LONG>(bounds.right, x + 1);
        bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
      }
    }
    return bounds;
  }

  // The pixels of a context the text was drawn into, row by row.
  static std::vector<uint32_t> Pixels(const std::wstring& text, UINT style, const std::wstring& fontId, int width,
                                      int height) {
    auto render = MakeContext(width, height);
    render->DrawText(RECT{0, 0, width, height}, text, 0xFF000000u, fontId, style);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(PixelAt(render.get(), x, y));
    return pixels;
  }

  static RECT Draw(const std::wstring& text, UINT style, const std::wstring& fontId = L"text_test_20",
                   int width = 200, int height = 60) {
    auto render = MakeContext(width, height);
    render->DrawText(RECT{0, 0, width, height}, text, 0xFF000000u, fontId, style);
    return PaintedBounds(render.get());
  }
};

TEST_F(TextTest, MemoryFontRegistersItsFamily) {
  ASSERT_FALSE(GlobalResources::GetMemoryFonts().empty());
  EXPECT_EQ(GlobalResources::GetMemoryFonts().back().familyName, kFamily);
  const std::string garbage(4096, 'x');
  EXPECT_EQ(GlobalResources::AddFontFromMemory(garbage.data(), garbage.size()),
            kMemoryFontGdiFailed);
  EXPECT_EQ(GlobalResources::AddFontFromMemory(nullptr, 0), kMemoryFontGdiFailed);
}

TEST_F(TextTest, AFontLoadedInTheBackgroundIsThereForTheFirstLookup) {
  static const std::string font = test::FixtureBytes(L"TEST_SANS");
  const size_t before = GlobalResources::GetMemoryFonts().size();
  std::atomic<DWORD> loaderThread{0};
  std::atomic<int> result{-1};
  GlobalResources::AddFontFromMemoryInBackground(font.data(), font.size(), [&](int r) {
    loaderThread = ::GetCurrentThreadId();
    result = r;
  });
  // No wait of the test's own: the lookup waits.
  ASSERT_EQ(GlobalResources::GetMemoryFonts().size(), before + 1);
  EXPECT_EQ(GlobalResources::GetMemoryFonts().back().familyName, kFamily);
  EXPECT_EQ(result.load(), kMemoryFontOk);
  EXPECT_NE(loaderThread.load(), ::GetCurrentThreadId());
}

TEST_F(TextTest, PrivateFontTextIsDrawnInItsColour) {
  auto render = MakeContext(80, 40);
  render->DrawText(RECT{0, 0, 80, 40}, L"Hello", 0xFFFF0000u, L"text_test_20", DT_SINGLELINE);
  EXPECT_GT(CountPainted(render.get(), RECT{0, 0, 80, 40}), 40);

  // Inside the solid block glyph: the colour at alpha 254 (a full 255 is
  // reserved), and at half fade alpha 128.
  auto block = MakeContext(60, 60);
  block->DrawText(RECT{0, 0, 60, 60}, kBlock, 0xFF0000FFu, L"text_test_20",
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const RECT painted = PaintedBounds(block.get());
  ASSERT_LT(painted.left, painted.right);
  const int cx = (painted.left + painted.right) / 2;
  const int cy = (painted.top + painted.bottom) / 2;
  EXPECT_EQ(AlphaOf(PixelAt(block.get(), cx, cy)), 254u);
  EXPECT_EQ(test::BlueOf(PixelAt(block.get(), cx, cy)), 254u);

  auto faded = MakeContext(60, 60);
  faded->DrawText(RECT{0, 0, 60, 60}, kBlock, 0xFF0000FFu, L"text_test_20",
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE, 128);
  EXPECT_EQ(AlphaOf(PixelAt(faded.get(), cx, cy)), 128u);
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
  const RECT bounds = Draw(L"", DT_SINGLELINE);
  EXPECT_GE(bounds.left, bounds.right);
}

TEST_F(TextTest, PrivateModeWithoutAMatchingMemoryFontFallsBackToTheGdiFont) {
  // A face the memory fonts do not have (as when the skin font failed to load).
  const RECT unknownFace = Draw(L"Hello", DT_SINGLELINE, L"text_test_missing_face");
  EXPECT_LT(unknownFace.left, unknownFace.right) << "text must not vanish";
  // An installed face outside the memory fonts.
  GlobalResources::AddFont(L"text_test_installed", L"DejaVu Sans", 20, false, false, false, false);
  const RECT installed = Draw(L"Hello", DT_SINGLELINE, L"text_test_installed");
  EXPECT_LT(installed.left, installed.right);
}

TEST_F(TextTest, PrivateModeWithNoMemoryFontAtAllStillDrawsText) {
  // The program switches the mode on even when its skin font failed to load.
  GlobalResources::RemoveAllMemoryFonts();
  GlobalResources::AddFont(L"text_test_gdi", L"DejaVu Sans", 20, false, false, false, false);
  const RECT bounds = Draw(L"Hello", DT_SINGLELINE, L"text_test_gdi");
  EXPECT_LT(bounds.left, bounds.right);
  SetUpTestSuite();  // the fixture font again, for the tests after this one
}

TEST_F(TextTest, UnknownFontIdDrawsInTheDefaultFont) {
  const RECT unknown = Draw(L"Hello", DT_SINGLELINE, L"no_such_font_id");
  const RECT byDefault = Draw(L"Hello", DT_SINGLELINE, L"");
  ASSERT_LT(unknown.left, unknown.right);
  EXPECT_TRUE(::EqualRect(&unknown, &byDefault));
}

TEST_F(TextTest, OutsidePrivateModeTheGdiFontIsUsed) {
  g_privateFontMode = 0;
  const RECT bounds = Draw(L"Hello", DT_SINGLELINE);
  EXPECT_LT(bounds.left, bounds.right);
}

TEST_F(TextTest, HorizontalAndVerticalAlignment) {
  const RECT left = Draw(L"Hi", DT_SINGLELINE);
  const RECT centre = Draw(L"Hi", DT_SINGLELINE | DT_CENTER);
  const RECT right = Draw(L"Hi", DT_SINGLELINE | DT_RIGHT);
  const RECT both = Draw(L"Hi", DT_SINGLELINE | DT_CENTER | DT_RIGHT);
  ASSERT_LT(left.left, left.right);
  EXPECT_LT(left.left, 10);
  EXPECT_GT(right.right, 190);
  EXPECT_NEAR((centre.left + centre.right) / 2, 100, 4);
  EXPECT_TRUE(::EqualRect(&centre, &both)) << "centre wins over right";

  const RECT top = Draw(L"Hi", DT_SINGLELINE);
  const RECT middle = Draw(L"Hi", DT_SINGLELINE | DT_VCENTER);
  const RECT bottom = Draw(L"Hi", DT_SINGLELINE | DT_BOTTOM);
  const RECT vboth = Draw(L"Hi", DT_SINGLELINE | DT_VCENTER | DT_BOTTOM);
  EXPECT_LT(top.top, middle.top);
  EXPECT_LT(middle.top, bottom.top);
  EXPECT_GT(bottom.bottom, 50);
  EXPECT_TRUE(::EqualRect(&middle, &vboth));
}

TEST_F(TextTest, WrappingAndSingleLine) {
  const std::wstring text = L"one two three four five six";
  const RECT wrapped = Draw(text, 0, L"text_test_20", 80, 200);
  const RECT single = Draw(text, DT_SINGLELINE, L"text_test_20", 80, 200);
  EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (single.bottom - single.top));
  // A label's many-line style: unclipped, with an ellipsis for what does not fit.
  const RECT label = Draw(text, DT_NOCLIP | DT_END_ELLIPSIS, L"text_test_20", 80, 200);
  EXPECT_GT(label.bottom - label.top, 2 * (single.bottom - single.top));
  EXPECT_LE(label.right, 80);
}

TEST_F(TextTest, MeasureSingleLineIsBoundedByOneLine) {
  auto render = MakeContext(10, 10);
  const std::wstring text = L"one two three four five six";
  const RECT unlimited = render->MeasureText(text, L"text_test_20", 0, -1);
  const RECT single = render->MeasureText(text, L"text_test_20", DT_SINGLELINE, 100);
  const RECT wrapped = render->MeasureText(text, L"text_test_20", 0, 100);
  const RECT line = render->MeasureText(L"Hi", L"text_test_20", DT_SINGLELINE, -1);

  EXPECT_GT(unlimited.right, 150) << "no width limit: one long line";
  EXPECT_LT(unlimited.bottom, 2 * (line.bottom - line.top));
  EXPECT_LE(single.bottom - single.top, line.bottom - line.top + 1);
  EXPECT_LE(single.right, 102);
  EXPECT_GT(wrapped.bottom, 3 * (line.bottom - line.top - 1)) << "wrapped into several lines";
  EXPECT_EQ(unlimited.left, 0);
  EXPECT_EQ(unlimited.top, 0);
}

// Font fallback: the fixture font has ASCII only; Cyrillic comes from a
// system face (every machine the tests run on has one, DejaVu Sans here).

std::wstring RunText(const std::wstring& text, const FontRun& run) { return text.substr(run.start, run.length); }

TEST_F(TextTest, CharactersTheFontLacksGoToASystemFaceThatHasThem) {
  auto render = MakeContext(10, 10);
  FontInfo* info = GlobalResources::GetFontInfo(L"text_test_20");
  ASSERT_NE(info, nullptr);
  const std::wstring text = L"Ab \u0436\u0437 c";
  const std::vector<FontRun> runs = FontFallback::SplitByCoverage(render->GetDC(), info->hFont, text);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].face, L"");
  EXPECT_EQ(RunText(text, runs[0]), L"Ab ");
  EXPECT_NE(runs[1].face, L"");
  EXPECT_NE(runs[1].face, kFamily);
  EXPECT_EQ(RunText(text, runs[1]), L"\u0436\u0437");
  EXPECT_EQ(runs[2].face, L"");
  EXPECT_EQ(RunText(text, runs[2]), L" c");

  // Covered texts are one run; a character no face has stays with the font.
  EXPECT_EQ(FontFallback::SplitByCoverage(render->GetDC(), info->hFont, L"plain").size(), 1u);
  const std::vector<FontRun> nowhere = FontFallback::SplitByCoverage(render->GetDC(), info->hFont, L"a\uE000");
  ASSERT_EQ(nowhere.size(), 1u);
  EXPECT_EQ(nowhere[0].face, L"");
}

TEST_F(TextTest, MissingCharactersAreDrawnNotBoxed) {
  // Without fallback the fixture font draws a lacking character as its
  // missing-glyph box, the same for every such character; with it each
  // letter is drawn in a face that has it, and the line keeps its order
  // and alignment.
  const RECT zhe = Draw(L"\u0436", DT_SINGLELINE);
  const RECT dotless = Draw(L"\u0438", DT_SINGLELINE);
  const RECT box = Draw(L"\uE000", DT_SINGLELINE);
  ASSERT_LT(zhe.left, zhe.right);
  auto image = [](const std::wstring& text) { return Pixels(text, DT_SINGLELINE, L"text_test_20", 60, 40); };
  EXPECT_NE(image(L"\u0436"), image(L"\uE000")) << "drawn as the missing-glyph box";
  EXPECT_NE(image(L"\u0436"), image(L"\u0438"));
  EXPECT_FALSE(::EqualRect(&zhe, &box) && ::EqualRect(&dotless, &box));

  const RECT mixed = Draw(L"AA\u0436\u0436AA", DT_SINGLELINE);
  const RECT ascii = Draw(L"AAAA", DT_SINGLELINE);
  EXPECT_GT(mixed.right - mixed.left, ascii.right - ascii.left + 10);
  const RECT centred = Draw(L"AA\u0436\u0436AA", DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  EXPECT_NEAR((centred.left + centred.right) / 2, 100, 4);
  EXPECT_NEAR((centred.top + centred.bottom) / 2, 30, 6);

  // Measured as drawn, and cut with an ellipsis where it does not fit.
  auto render = MakeContext(10, 10);
  const RECT measured = render->MeasureText(L"AA\u0436\u0436AA", L"text_test_20", DT_SINGLELINE, -1);
  EXPECT_NEAR(measured.right - measured.left, mixed.right - mixed.left, 6);
  const RECT cut = Draw(L"\u0436\u0436\u0436\u0436\u0436\u0436\u0436\u0436\u0436\u0436", DT_SINGLELINE | DT_END_ELLIPSIS,
                        L"text_test_20", 80, 40);
  EXPECT_LE(cut.right, 80);
}

TEST_F(TextTest, ASurrogatePairIsOneCharacterOfOneFace) {
  auto render = MakeContext(10, 10);
  FontInfo* info = GlobalResources::GetFontInfo(L"text_test_20");
  ASSERT_NE(info, nullptr);
  // A smiling face (U+1F600): DejaVu Sans has it here, the emoji face on Windows.
  const std::wstring text = L"a\U0001F600b";
  const std::vector<FontRun> runs = FontFallback::SplitByCoverage(render->GetDC(), info->hFont, text);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(RunText(text, runs[1]), L"\U0001F600");
  EXPECT_NE(runs[1].face, L"");
  // A lone half of a pair is no character: it stays with the font.
  const std::vector<FontRun> lone = FontFallback::SplitByCoverage(render->GetDC(), info->hFont, L"a\xD83D" L"b");
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].face, L"");

  // Drawn as a glyph of that face, not as the font's boxes for its halves:
  // boxes look the same for any character, glyphs do not.
  auto image = [](const std::wstring& line) { return Pixels(line, DT_SINGLELINE, L"text_test_20", 60, 40); };
  const std::vector<uint32_t> grin = image(L"\U0001F600");
  EXPECT_NE(grin, image(L"\U0001F601"));
  EXPECT_NE(grin, image(L"\uE000\uE000"));
  EXPECT_NE(grin, image(L"\uE000"));
  // An emoji's presentation selector goes with it and draws nothing itself.
  EXPECT_EQ(grin, image(L"\U0001F600\uFE0F"));
}

// However many faces a machine has, and in whatever order the system lists
// them, a character that only one of them has is found in that one. A
// search that reads faces says in the log what it found and cost.
TEST_F(TextTest, ACharacterOnlyOneOfManyInstalledFacesHasIsFoundInIt) {
  constexpr int kFaces = 40;
  ::test::LogCapture log;
  auto render = MakeContext(10, 10);
  FontInfo* info = GlobalResources::GetFontInfo(L"text_test_20");
  ASSERT_NE(info, nullptr);
  {
    const test::InstalledTestFaces faces(test::FixtureBytes(L"TEST_SANS"), kFaces);
    ASSERT_EQ(faces.Count(), kFaces) << "the system took only " << faces.Count() << " faces";
    FontFallback::Reset();  // the faces came after the fallback listed the system's
    for (int i = 0; i < kFaces; ++i) {
      const std::wstring text = std::wstring(L"a") + test::InstalledTestFaces::OwnCharacter(i);
      const std::vector<FontRun> runs = FontFallback::SplitByCoverage(render->GetDC(), info->hFont, text);
      ASSERT_EQ(runs.size(), 2u) << "the character of face " << i << " was found in no face";
      EXPECT_EQ(runs[1].face, faces.Name(i));
    }
  }
  FontFallback::Reset();
  EXPECT_TRUE(log.Contains("font fallback: U+E300 in Vazedu Test Sa00 (")) << log.Text();
  // Each search's line counts the faces installed, the test's among them,
  // the same in every line, and those the process has read so far: more
  // with each line, as a line is written only when faces were read.
  const std::string text = log.Text();
  size_t lines = 0;
  unsigned firstInstalled = 0;
  unsigned readBefore = 0;
  for (size_t at = 0; (at = text.find("font fallback: U+", at)) != std::string::npos; ++at) {
    const size_t open = text.find('(', at);
    ASSERT_NE(open, std::string::npos) << text.substr(at, 200);
    unsigned installed = 0;
    unsigned read = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + open, "(%u faces installed; so far %u faces read", &installed, &read), 2)
        << text.substr(at, 200);
    if (lines++ == 0) firstInstalled = installed;
    EXPECT_GE(installed, static_cast<unsigned>(kFaces)) << text.substr(at, 200);
    EXPECT_EQ(installed, firstInstalled) << text.substr(at, 200);
    EXPECT_GT(read, readBefore) << text.substr(at, 200);
    readBefore = read;
  }
  EXPECT_GE(lines, 1u);
}

// A character drawn by its glyph takes its whole width on the line: the
// next letter starts after it, not on it ("😎Anna" showed the A over the
// face).
TEST_F(TextTest, TheLetterAfterAGlyphDrawnCharacterStartsAfterIt) {
  auto draw = [](const std::wstring& line) {
    auto context = MakeContext(120, 40);
    context->DrawText(RECT{0, 0, 120, 40}, line, 0xFF000000u, L"text_test_20", DT_SINGLELINE);
    return context;
  };
  const auto face = draw(L"\U0001F60E");
  const RECT alone = PaintedBounds(face.get());
  ASSERT_GT(alone.right, alone.left) << "the face is drawn";
  const auto both = draw(L"\U0001F60EI");
  // The I's column: what the line paints right of the face alone.
  int from = -1;
  for (int x = 0; x < 120 && from < 0; ++x)
    for (int y = 0; y < 40; ++y)
      if (PixelAt(both.get(), x, y) != PixelAt(face.get(), x, y)) {
        from = x;
        break;
      }
  EXPECT_GE(from, alone.right - 1) << "the I starts inside the face, which ends at " << alone.right;
  auto render = MakeContext(10, 10);
  const RECT measured = render->MeasureText(L"\U0001F60E", L"text_test_20", DT_SINGLELINE, -1);
  EXPECT_GE(measured.right - measured.left, alone.right - 1) << "measured narrower than drawn";
}

TEST_F(TextTest, ALineThatDoesNotFitEndsWithAnEllipsisWithinItsBox) {
  // The labels' own style: single line, not clipped, ellipsis at the end.
  const UINT style = DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;
  const std::wstring text = L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  auto drawIn = [&](int width, UINT flags) {
    auto render = MakeContext(400, 40);
    render->DrawText(RECT{0, 0, width, 40}, text, 0xFF000000u, L"text_test_20", flags);
    return PaintedBounds(render.get());
  };
  const RECT whole = drawIn(400, style);
  ASSERT_GT(whole.right, 120) << "the text is wider than the box below";
  const RECT cut = drawIn(100, style);
  EXPECT_LE(cut.right, 100);
  EXPECT_GT(cut.right, 80) << "the box is used up to the ellipsis";
  // The ellipsis is there: the cut line is not the text clipped at a letter.
  auto render = MakeContext(400, 40);
  render->DrawText(RECT{0, 0, 100, 40}, text, 0xFF000000u, L"text_test_20", style);
  auto clipped = MakeContext(400, 40);
  clipped->DrawText(RECT{0, 0, 100, 40}, text, 0xFF000000u, L"text_test_20", DT_SINGLELINE);
  int differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 60; x < 100; ++x) differing += PixelAt(render.get(), x, y) != PixelAt(clipped.get(), x, y) ? 1 : 0;
  EXPECT_GT(differing, 10);
}

// A wrapped text with a character its font lacks is laid out run by run:
// that character comes from a system face, every other one stays in the
// text's font (the whole text used to switch to a face that had them all).
TEST_F(TextTest, ManyLinesWithAMissingCharacterKeepTheirFontForTheRest) {
  // "IIIIII" alone on the first line: the next word is too wide to join it.
  // Its modifier arrows are not in DejaVu Sans (the fixture font's letters)
  // but in DejaVu Serif, whose I is half as wide again.
  const std::wstring text = L"IIIIII \u02EF\u02EF\u02EF\u02EF\u02EF\u02EF\u02EF\u02EF two three four five";
  const RECT wrapped = Draw(text, 0, L"text_test_20", 80, 200);
  const RECT line = Draw(L"Hi", DT_SINGLELINE);
  EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (line.bottom - line.top)) << "still wrapped";
  EXPECT_LE(wrapped.right, 82);
  // The first line is "IIIIII" in the text's font: as wide as drawn alone.
  auto render = MakeContext(80, 200);
  render->DrawText(RECT{0, 0, 80, 200}, text, 0xFF000000u, L"text_test_20", 0);
  const RECT alone = Draw(L"IIIIII", DT_SINGLELINE);
  const int lineHeight = line.bottom - line.top;
  int firstRight = 0;
  for (int y = 0; y < lineHeight; ++y)
    for (int x = 0; x < 80; ++x)
      if (AlphaOf(PixelAt(render.get(), x, y)) != 0) firstRight = std::max(firstRight, x + 1);
  // (drawn by runs, a line may start a pixel or two off GDI+'s own; a face
  // of other letters differs by several pixels over four of them)
  EXPECT_NEAR(firstRight, alone.right, 3) << "the first line's letters changed face";
  // Measured as drawn: as many lines.
  const RECT measured = render->MeasureText(text, L"text_test_20", 0, 80);
  EXPECT_NEAR(measured.bottom - measured.top, wrapped.bottom, lineHeight);
  EXPECT_GE(measured.bottom - measured.top, wrapped.bottom - 2);
  // Drawn as letters, not as the font's missing-glyph boxes.
  auto image = [](const std::wstring& lines) { return Pixels(lines, 0, L"text_test_20", 80, 80); };
  EXPECT_NE(image(L"\u0436\u0436 \u0436\u0436"), image(L"\uE000\uE000 \uE000\uE000"));
}

// A wrapped text with a fallback run obeys the line limit and the ellipsis:
// only whole lines that fit, the last one cut with an ellipsis.
TEST_F(TextTest, AWrappedTextOfSeveralFacesKeepsToItsBox) {
  const std::wstring text = L"\u0436 one two three four five six seven eight nine ten";
  const RECT line = Draw(L"Hi", DT_SINGLELINE);
  const int lineHeight = line.bottom - line.top;
  auto render = MakeContext(100, 200);
  const int boxHeight = 2 * lineHeight + lineHeight / 2;
  render->DrawText(RECT{0, 0, 100, boxHeight}, text, 0xFF000000u, L"text_test_20", DT_END_ELLIPSIS, 255, true);
  const RECT painted = PaintedBounds(render.get());
  EXPECT_LE(painted.bottom, boxHeight) << "a line below the box";
  EXPECT_GT(painted.bottom, lineHeight) << "two lines drawn";
  EXPECT_LE(painted.right, 100);
}

// Texts with fallback are costly the first time a face or size is met:
// later paints reuse what was read, however many characters are cut off or
// unknown (names come from the network).
TEST_F(TextTest, FallbackWorkDoesNotGrowWithPaints) {
  const UINT style = DT_SINGLELINE | DT_END_ELLIPSIS;
  const std::wstring name = L"\U0001F60E Anna\u2019s iPhone \u0436\u0437 and a long tail of words";
  Draw(name, style, L"text_test_20", 90, 40);
  std::wstring unknown;
  for (wchar_t c = 0xE000; c < 0xE000 + 200; ++c) unknown += c;
  Draw(unknown, style, L"text_test_20", 90, 40);
  Draw(name + L" " + unknown, 0, L"text_test_20", 90, 200);
  const FontFallback::Work before = FontFallback::WorkDone();
  for (int width : {60, 90, 120, 400}) {
    Draw(name, style, L"text_test_20", width, 40);
    Draw(name, 0, L"text_test_20", width, 200);
  }
  std::wstring others;
  for (wchar_t c = 0xE100; c < 0xE100 + 500; ++c) others += c;
  Draw(others, style, L"text_test_20", 90, 40);
  const FontFallback::Work after = FontFallback::WorkDone();
  EXPECT_EQ(after.facesRead, before.facesRead);
  EXPECT_EQ(after.fontsMade, before.fontsMade);
  EXPECT_EQ(after.cmapsRead, before.cmapsRead);
}

// Measuring is the costly part of text: the first layout of a text in a
// font at a width measures each piece of it once, and a paint of what was
// laid out before (the next frame of a hover fade, the paint after the
// layout pass measured the label) measures nothing.
TEST_F(TextTest, ATextLaidOutBeforeIsPaintedWithoutMeasuring) {
  test::GdiplusCallCount calls;
  ASSERT_TRUE(calls.Hooked()) << "the executable imports no GdipMeasureString";
  // Eleven words in two faces: a measure per word, one for a space of each
  // face.
  const std::wstring words = L"one two \u0436\u0437\u0438 three four five \u0436\u0437 six seven eight";
  struct Case {
    const char* what;
    std::wstring text;
    UINT style;
    int width;
    int height;
    bool measuredBefore;  // by the layout pass, at the paint's width
    int firstAtMost;      // measures of the first paint
  };
  const Case cases[] = {
      {"wrapped in two faces", words, 0, 90, 200, false, 11 + 2},
      {"wrapped after the layout pass", words + L" nine", 0, 90, 200, true, 0},
      {"one line that fits", L"Meeting Room 2", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, 300, 24, false, 1},
      {"one line in two faces", L"Anna \u0436\u0437 iPhone", DT_SINGLELINE | DT_VCENTER, 300, 24, false, 3},
      // The line, the ellipsis, and a halving of the run cut (31 characters).
      {"one line cut", L"Meeting Room on the third floor", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, 90, 24,
       false, 1 + 1 + 5},
      // Twelve words and a space; the rest from the last line shown on one
      // line (at most a run per word), the ellipsis, a halving of a run.
      {"wrapped and cut", words + L" ten", DT_END_ELLIPSIS, 90, 50, false, 12 + 1 + 5 + 1 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.measuredBefore) MakeContext(10, 10)->MeasureText(c.text, L"text_test_20", c.style, c.width);
    calls.Restart();
    const RECT first = Draw(c.text, c.style, L"text_test_20", c.width, c.height);
    const int firstMeasures = calls.Measures();
    EXPECT_LE(firstMeasures, c.firstAtMost);
    calls.Restart();
    const RECT again = Draw(c.text, c.style, L"text_test_20", c.width, c.height);
    auto faded = MakeContext(c.width, c.height);
    faded->DrawText(RECT{0, 0, c.width, c.height}, c.text, 0xFF000000u, L"text_test_20", c.style, 128);
    EXPECT_EQ(calls.Measures(), 0);
    EXPECT_LE(calls.FormatCopies(), 2) << "a copy of the string format per paint at most";
    EXPECT_TRUE(::EqualRect(&first, &again)) << "painted differently from its kept layout";
  }
  // Kept by width and by font: the same text at another width, or in a
  // larger font, is laid out again.
  const RECT narrow = Draw(words, 0, L"text_test_20", 90, 200);
  const RECT wide = Draw(words, 0, L"text_test_20", 400, 200);
  EXPECT_LT(wide.bottom - wide.top, narrow.bottom - narrow.top);
  EXPECT_GT(wide.right, 90);
  GlobalResources::AddFont(L"text_test_30", kFamily, 30, false, false, false, false);
  const std::vector<uint32_t> afterTheSmallerFont = Pixels(words, 0, L"text_test_30", 90, 400);
  TextLayoutCache::Get().Clear();
  EXPECT_TRUE(afterTheSmallerFont == Pixels(words, 0, L"text_test_30", 90, 400))
      << "drawn with the layout of the text in another font";
}

}  // namespace
}  // namespace ui

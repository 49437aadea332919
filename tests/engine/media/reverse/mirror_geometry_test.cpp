/*
 * Checks the arithmetic and byte layouts that the mirror window depends on, without opening a
 * window or a connection. A stream size and a screen size give an even picture size; a mapping
 * built from stream and picture then turns window or finger positions into stream pixels, and the
 * payload tests fix how such points and keys are encoded. Most cases sit in tables, so a new one
 * is a new row. The title tests share process-wide hooks, so each test that depends on them sets
 * them first.
 */
#include "engine/media/mirror_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/media/mirror_input.h"
#include "engine/media/mirror_title.h"
#include "engine/net/message_type.h"

namespace {

// One row: stream and screen sizes in, picture size out. A wanted size of 0 x 0 means that there
// is nothing to show.
struct SizeCase {
  int streamW, streamH, screenW, screenH;
  int wantW, wantH;
};

class PictureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizes, FollowTheScreen) {
  const SizeCase& c = GetParam();
  const MirrorSize size = ComputeMirrorPictureSize(c.streamW, c.streamH, c.screenW, c.screenH);
  EXPECT_EQ(c.wantW, size.width);
  EXPECT_EQ(c.wantH, size.height);
  if (size.width > 0) {
    EXPECT_EQ(0, size.width % 2);
    EXPECT_EQ(0, size.height % 2);
  }
}

// The rows also fix the direction of rounding. 990 * 1080 / 1920 = 556.875 is expected as 556,
// while 1440 * 1080 / 2560 = 607.5 is expected as 608, so a change to either rounding shows here.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureSizes,
    ::testing::Values(
        // Landscape: three quarters of the screen width.
        SizeCase{1920, 1080, 1920, 1080, 1440, 810},
        SizeCase{1280, 720, 1920, 1080, 1440, 810},
        SizeCase{1920, 1080, 1366, 768, 1024, 576},
        // Portrait: 11/12 of a tall screen, the width following.
        SizeCase{1080, 1920, 1920, 1080, 556, 990},
        // Portrait on a screen of 900 lines: 7/8 of it, 787.5 made even.
        SizeCase{1080, 1920, 1600, 900, 442, 788},
        SizeCase{720, 1280, 1600, 900, 442, 788},
        // A picture wider than the screen's shape keeps its own shape.
        SizeCase{2560, 1080, 1920, 1080, 1440, 608},
        // A square one counts as portrait.
        SizeCase{1000, 1000, 1920, 1080, 990, 990},
        // Extreme shapes never give a side below 2.
        SizeCase{100000, 1, 1920, 1080, 1440, 2},
        SizeCase{1, 100000, 1920, 1080, 2, 990},
        // Nothing to show.
        SizeCase{0, 720, 1920, 1080, 0, 0}, SizeCase{1280, -1, 1920, 1080, 0, 0},
        SizeCase{1280, 720, 0, 1080, 0, 0}));

// Starts from a 1920 x 1080 stream shown at 1440 x 810, then overrides the destination size the
// way a resized window would.
MirrorMapping Window1440(int destW, int destH) {
  MirrorMapping m = MakeMirrorMapping({1920, 1080}, {1440, 810});
  m.destWidth = destW;
  m.destHeight = destH;
  return m;
}

// The position is in window pixels, the wanted point in stream pixels.
struct PointCase {
  int destW, destH, x, y;
  uint32_t wantX, wantY;
};

class MousePoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(MousePoints, ReachTheReceiversPixels) {
  const PointCase& c = GetParam();
  MirrorPoint p;
  ASSERT_TRUE(MapMousePoint(Window1440(c.destW, c.destH), c.x, c.y, &p));
  EXPECT_EQ(c.wantX, p.x);
  EXPECT_EQ(c.wantY, p.y);
}

// Scaling is position * stream / window: 480 * 1920 / 960 = 960. Clamping stops at the last window
// pixel, so 5000 becomes 1439 and 1439 * 1920 / 1440 gives 1918, not 1919. The extreme int values
// would overflow a 32-bit product if they were scaled before being clamped.
INSTANTIATE_TEST_SUITE_P(
    Table, MousePoints,
    ::testing::Values(PointCase{1440, 810, 720, 405, 960, 540},
                      // After the user made the window 960 x 540.
                      PointCase{960, 540, 480, 270, 960, 540},
                      PointCase{1440, 810, 0, 0, 0, 0},
                      // Outside the window (the mouse is captured while
                      // pressed): clamped to the picture's edge.
                      PointCase{1440, 810, -50, -7, 0, 0},
                      PointCase{1440, 810, 5000, 9000, 1918, 1078},
                      PointCase{1440, 810, std::numeric_limits<int>::max(),
                                std::numeric_limits<int>::min(), 1918, 0}));

TEST(MirrorMapping, NothingIsSentForAWindowWithoutArea) {
  MirrorPoint p;
  EXPECT_FALSE(MapMousePoint(Window1440(0, 810), 10, 10, &p));
  EXPECT_FALSE(MapMousePoint(Window1440(1440, 0), 10, 10, &p));
  EXPECT_FALSE(MapMousePoint(Window1440(-3, -3), 10, 10, &p));
  // Here the empty area comes from the picture size given to the mapping, not from a later resize.
  EXPECT_FALSE(MapMousePoint(MakeMirrorMapping({1920, 1080}, {0, 0}), 1, 1, &p));
  EXPECT_FALSE(MapFingerPoint(MakeMirrorMapping({1920, 1080}, {0, 0}), 0.5f, 0.5f, &p));
}

TEST(MirrorMapping, FingerPointsAreFractionsOfThePicture) {
  const MirrorMapping m = Window1440(1440, 810);
  MirrorPoint p;
  ASSERT_TRUE(MapFingerPoint(m, 0.5f, 0.5f, &p));
  EXPECT_EQ(960u, p.x);
  EXPECT_EQ(540u, p.y);
  ASSERT_TRUE(MapFingerPoint(m, 0.25f, 0.75f, &p));
  EXPECT_EQ(480u, p.x);
  EXPECT_EQ(810u, p.y);
  // Fractions outside 0 to 1 are clamped to the stream itself, so the last row, 1079, can be
  // reached, unlike with the mouse.
  ASSERT_TRUE(MapFingerPoint(m, -1.0f, 7.0f, &p));
  EXPECT_EQ(0u, p.x);
  EXPECT_EQ(1079u, p.y);
  // NaN fails every ordered comparison, so a plain range check can let it through, and converting
  // it to an integer is undefined. It has to come out as 0.
  ASSERT_TRUE(MapFingerPoint(m, std::nanf(""), 0.0f, &p));
  EXPECT_EQ(0u, p.x);
}

TEST(MirrorInput, PointerMessagesFollowTheAnnotationMode) {
  EXPECT_EQ(static_cast<uint32_t>(MSG_TOUCH_SCREEN_DOWN), PointerMessageType(PointerPhase::kDown, false));
  EXPECT_EQ(static_cast<uint32_t>(MSG_TOUCH_SCREEN_MOVE), PointerMessageType(PointerPhase::kMove, false));
  EXPECT_EQ(static_cast<uint32_t>(MSG_TOUCH_SCREEN_UP), PointerMessageType(PointerPhase::kUp, false));
  EXPECT_EQ(28674u, PointerMessageType(PointerPhase::kDown, true));
  EXPECT_EQ(28675u, PointerMessageType(PointerPhase::kMove, true));
  EXPECT_EQ(28676u, PointerMessageType(PointerPhase::kUp, true));
  // Pins the number behind the named constant too, since the receiver sees the value and not the
  // name.
  EXPECT_EQ(16392u, PointerMessageType(PointerPhase::kDown, false));
}

TEST(MirrorInput, PayloadBytes) {
  // Big-endian words: 960 is 0x03C0 and 540 is 0x021C, followed by eight zero bytes.
  const auto pointer = PointerPayload({960, 540});
  const std::array<uint8_t, 16> wantPointer = {0, 0, 0x03, 0xC0, 0, 0, 0x02, 0x1C,
                                               0, 0, 0, 0,    0, 0, 0, 0};
  EXPECT_EQ(wantPointer, pointer);
  const std::array<uint8_t, 4> wantKey = {0x04, 0, 0, 0};  // SDL_SCANCODE_A, little-endian
  EXPECT_EQ(wantKey, KeyPayload(4));
  // -1 travels as two's complement, four 0xFF bytes in the second word.
  const std::array<uint8_t, 8> wantWheel = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(wantWheel, WheelPayload(0, -1));
  // 63236 is 0xF704, big-endian, unlike the key payload above.
  const std::array<uint8_t, 4> wantHome = {0x00, 0x00, 0xF7, 0x04};
  EXPECT_EQ(wantHome, Be32Payload(63236));
}

struct TitleCase {
  int language;
  int id;
  const wchar_t* text;
};

class Titles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Titles, ByLanguage) {
  // Clears hooks another test may have left, so the built-in texts are compared.
  SetMirrorTitleHooks({});
  const TitleCase& c = GetParam();
  EXPECT_EQ(c.id, MirrorTitleStringId(c.language));
  EXPECT_EQ(std::wstring(c.text), MirrorTitleText(c.language));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Titles,
    ::testing::Values(TitleCase{2052, 137, L"\u53CD\u5411\u4F20\u5C4F"},
                      TitleCase{1038, 182, L"TV t\u00FCkr\u00F6z\u00E9s"},
                      TitleCase{1041, 183, L"TV\u30DF\u30E9\u30FC"},
                      TitleCase{1042, 184, L"\uBC18\uC804 \uD654\uBA74"},
                      TitleCase{1033, 181, L"TV-Mirror"}, TitleCase{0, 181, L"TV-Mirror"}));

TEST(MirrorTitle, JapaneseInUtf8) {
  SetMirrorTitleHooks({});
  EXPECT_EQ(std::string("TV\xE3\x83\x9F\xE3\x83\xA9\xE3\x83\xBC"),
            MirrorTitleUtf8(MirrorTitleText(1041)));
}

TEST(MirrorTitle, LanguageTextsComeFirstAndAreCut) {
  MirrorTitleHooks hooks;
  hooks.uiLanguageId = [] { return 1041; };
  // Answers for 183 alone, the id of language 1041; any other id reports failure and so exercises
  // the fallback.
  hooks.findLangText = [](int id, std::wstring* text) {
    if (id != 183) return false;
    *text = std::wstring(40, L'\u30DF');  // 40 characters of 3 UTF-8 bytes
    return true;
  };
  SetMirrorTitleHooks(hooks);
  EXPECT_EQ(1041, MirrorUiLanguageId());
  const std::wstring title = MirrorTitleText(MirrorUiLanguageId());
  EXPECT_EQ(kMirrorTitleMaxChars, title.size());
  // 63 bytes hold 21 whole characters; none is cut in half.
  const std::string utf8 = MirrorTitleUtf8(title);
  EXPECT_EQ(63u, utf8.size());
  // The 21st character starts at byte 20 * 3 = 60, so the tail must be one complete character.
  EXPECT_EQ(std::string("\xE3\x83\x9F"), utf8.substr(60));
  // A language the texts lack falls back to the program's own.
  EXPECT_EQ(L"TV-Mirror", MirrorTitleText(1033));
  // The hooks outlive this test, so they are removed for the ones that follow.
  SetMirrorTitleHooks({});
}

TEST(MirrorTitle, SurrogatePairsStayWhole) {
  // With 16-bit wchar_t the emoji takes two units but four UTF-8 bytes: 15 + 4 leaves room for 44
  // of the 50 letters, 63 bytes in total.
  std::wstring text = std::wstring(15, L'a') + L"\U0001F600" + std::wstring(50, L'b');
  std::string utf8 = MirrorTitleUtf8(text);
  EXPECT_EQ(63u, utf8.size());
  EXPECT_EQ(std::string("\xF0\x9F\x98\x80"), utf8.substr(15, 4));
  // 61 bytes of 'a' then a four-byte character: it does not fit, it is left out.
  text = std::wstring(61, L'a') + L"\U0001F600";
  EXPECT_EQ(61u, MirrorTitleUtf8(text).size());
}

}  // namespace

// Progress bars and rings: range repair, fill geometry, attributes, the
// painted fill and arc, and the indicator image.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/progress.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"

namespace ui {
namespace {

using test::CountColoured;
using test::MakeContext;
using test::PixelAt;

TEST(ProgressTest, Defaults) {
  Progress progress;
  EXPECT_EQ(progress.GetTextStyle(), static_cast<UINT>(DT_CENTER | DT_SINGLELINE));
  EXPECT_EQ(progress.GetFixedHeight(), 12);
  EXPECT_EQ(progress.GetMinValue(), 0);
  EXPECT_EQ(progress.GetMaxValue(), 100);
  EXPECT_TRUE(progress.IsHorizontal());
  EXPECT_TRUE(progress.IsStretchForeImage());
  test::ScopedDpiScale scale(150);
  Progress scaled;
  // The default height of 12 is scaled when the bar is constructed: 12 x 150 / 100 = 18. The scale
  // must therefore be set before the object is made.
  EXPECT_EQ(scaled.GetFixedHeight(), 18);
}

TEST(ProgressTest, FillGeometry) {
  struct Case {
    bool horizontal;
    int width, height, min, max;
    double value;
    RECT expected;
  };
  // The fill is size x (value - min) / (max - min), cut to whole pixels: 200 x 1 / 3 gives 66. A
  // range without width is widened by one unit, so 5..5 becomes 5..6 and the value 7 is clamped to
  // 6, which is full; with 4..4 the value 4 is the minimum and the bar is empty. In 9..2 the value
  // 0 is below the minimum. Vertical bars grow from the bottom, so 30 of 100 starts at 70.
  const Case cases[] = {
      {true, 200, 12, 0, 100, 25, {0, 0, 50, 12}},
      {true, 200, 12, 0, 100, 0, {0, 0, 0, 12}},
      {true, 200, 12, 0, 100, 100, {0, 0, 200, 12}},
      {true, 200, 12, 0, 3, 1, {0, 0, 66, 12}},        // truncated
      {true, 200, 12, -50, 50, 0, {0, 0, 100, 12}},
      {true, 200, 12, 0, 100, 150, {0, 0, 200, 12}},   // above the range
      {true, 200, 12, 0, 100, -10, {0, 0, 0, 12}},     // below it
      {true, 200, 12, 5, 5, 7, {0, 0, 200, 12}},       // empty range: one unit, full
      {true, 200, 12, 9, 2, 0, {0, 0, 0, 12}},         // reversed range
      {false, 20, 100, 0, 100, 30, {0, 70, 20, 100}},
      {false, 20, 100, 0, 100, 100, {0, 0, 20, 100}},
      {false, 20, 100, 4, 4, 4, {0, 100, 20, 100}},
  };
  for (const Case& c : cases) {
    Progress progress;
    progress.SetHorizontal(c.horizontal);
    progress.SetMinValue(c.min);
    progress.SetMaxValue(c.max);
    progress.SetValue(c.value);
    // The bar is placed at (10, 20) while the expected rectangles start at 0, which shows that
    // GetProgressPos is relative to the bar.
    progress.SetPos(RECT{10, 20, 10 + c.width, 20 + c.height});
    EXPECT_EQ(progress.GetProgressPos(), c.expected)
        << c.min << ".." << c.max << " value " << c.value << (c.horizontal ? " hor" : " ver");
  }
}

TEST(ProgressTest, PaintRepairsTheRangeInTheFields) {
  Progress progress;
  progress.SetMinValue(5);
  progress.SetMaxValue(5);
  progress.SetValue(7);
  progress.SetPos(RECT{0, 0, 40, 12});
  auto render = MakeContext(40, 12);
  // Painting stores the repaired values in the object: the maximum goes from 5 to 6 and the value
  // from 7 down to 6. Code that reads them after a paint sees the changed numbers.
  progress.AlphaPaint(render.get(), RECT{0, 0, 40, 12});
  EXPECT_EQ(progress.GetMaxValue(), 6);
  EXPECT_EQ(progress.GetValue(), 6);
  EXPECT_EQ(progress.GetProgressPos(), (RECT{0, 0, 40, 12}));
}

TEST(ProgressTest, Attributes) {
  Progress progress;
  progress.SetAttribute(L"hor", L"false");
  progress.SetAttribute(L"min", L"10");
  progress.SetAttribute(L"max", L"90");
  progress.SetAttribute(L"value", L"40");
  progress.SetAttribute(L"isstretchfore", L"false");
  // Leading blanks and tabs are dropped. The bar keeps the colour's name, not its value.
  progress.SetAttribute(L"progresscolor", L" \t controls_test_red");
  progress.SetAttribute(L"progressimage", L"file='fill.png' corner='1,1,1,1'");
  EXPECT_FALSE(progress.IsHorizontal());
  EXPECT_EQ(progress.GetMinValue(), 10);
  EXPECT_EQ(progress.GetMaxValue(), 90);
  EXPECT_EQ(progress.GetValue(), 40);
  EXPECT_FALSE(progress.IsStretchForeImage());
  EXPECT_EQ(progress.GetProgressColor(), L"controls_test_red");
  EXPECT_EQ(progress.GetProgressImage(), L"file='fill.png' corner='1,1,1,1'");
  // The button's and label's attributes still arrive.
  progress.SetAttribute(L"text", L"40 %");
  EXPECT_EQ(progress.GetText(), L"40 %");
}

TEST(ProgressTest, ColourFillCoversTheFilledPartOnly) {
  Progress progress;
  progress.SetProgressColor(test::kRedName);
  progress.SetValue(25);
  progress.SetPos(RECT{0, 0, 200, 12});
  auto render = MakeContext(200, 12);
  progress.AlphaPaint(render.get(), RECT{0, 0, 200, 12});
  // 25 of 100 on 200 pixels fills 50 columns. The count is exact, so each pixel of the part must
  // have the colour and the rest must stay untouched.
  EXPECT_EQ(CountColoured(render.get(), RECT{0, 0, 50, 12}, test::kRed), 50 * 12);
  EXPECT_EQ(test::CountPainted(render.get(), RECT{50, 0, 200, 12}), 0);

  Progress vertical;
  vertical.SetHorizontal(false);
  vertical.SetProgressColor(test::kGreenName);
  vertical.SetValue(30);
  vertical.SetPos(RECT{0, 0, 20, 100});
  auto tall = MakeContext(20, 100);
  vertical.AlphaPaint(tall.get(), RECT{0, 0, 20, 100});
  EXPECT_EQ(test::CountPainted(tall.get(), RECT{0, 0, 20, 70}), 0);
  EXPECT_EQ(CountColoured(tall.get(), RECT{0, 70, 20, 100}, test::kGreen), 20 * 30);
}

TEST(ProgressTest, UnknownColourPaintsNothing) {
  Progress progress;
  progress.SetProgressColor(L"controls_test_no_such_colour");
  // A full bar would cover the whole rectangle, so finding no painted pixel cannot be put down to
  // an empty fill.
  progress.SetValue(100);
  progress.SetPos(RECT{0, 0, 50, 12});
  auto render = MakeContext(50, 12);
  progress.AlphaPaint(render.get(), RECT{0, 0, 50, 12});
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 0, 50, 12}), 0);
}

// Pixels of rect whose colour channels are exactly rgb.
int CountRgb(IRenderContext* render, const RECT& rect, uint32_t rgb) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      // The alpha byte is masked off, so an untouched, all-zero pixel counts as black. A search
      // for 0 therefore finds unpainted pixels too.
      if ((PixelAt(render, x, y) & 0xFFFFFFu) == rgb) ++count;
    }
  }
  return count;
}

// A 200 x 12 picture in the image cache: blue on the left half, red on the
// right half.
class ProgressImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bitmap = test::MakeBitmap(200, 12, 0xFF0000FFu);
    for (int y = 0; y < 12; ++y) {
      for (int x = 100; x < 200; ++x) bitmap->pixels[y * 200 + x] = 0xFFFF0000u;
    }
    // The picture is registered under a made-up path, and the bar's image string names the same
    // path. It is found in the cache, so no file has to exist.
    mImage = std::shared_ptr<ImageInfo>(
        ImageInfo::LoadImageFromBitmap(bitmap->bitmap, L"D:\\controls_test_fill").release());
    ASSERT_TRUE(mImage);
    GlobalResources::CacheImage(mImage);
    mProgress.SetProgressImage(L"file='D:\\controls_test_fill'");
    mProgress.SetValue(75);
    mProgress.SetPos(RECT{0, 0, 200, 12});
  }
  // The cache is global and outlives the test, so the entry has to be taken out again.
  void TearDown() override { GlobalResources::UncacheImage(mImage->mPath); }

  std::unique_ptr<IRenderContext> Paint() {
    auto render = MakeContext(200, 12);
    mProgress.AlphaPaint(render.get(), RECT{0, 0, 200, 12});
    return render;
  }

  std::shared_ptr<ImageInfo> mImage;
  Progress mProgress;
};

TEST_F(ProgressImageTest, StretchedImageFillsThePart) {
  auto render = Paint();
  // 75 of 100 on 200 pixels gives the width 150. No source part is named, so the whole picture is
  // squeezed into it.
  EXPECT_EQ(mProgress.GetProgressImageModify(), L"destscale='false' dest='0,0,150,12'");
  // The whole picture squeezed into 150 pixels: blue then red, nothing after.
  // (A scaled copy of an opaque picture may lose its alpha under Wine: the
  // colours are compared alone.)
  EXPECT_EQ(CountRgb(render.get(), RECT{0, 0, 70, 12}, 0x0000FF), 70 * 12);
  // Scaling 200 down to 150 moves the colour border from 100 to 75. The two strips stop at 70 and
  // start at 80 to stay clear of pixels blended around it.
  EXPECT_EQ(CountRgb(render.get(), RECT{80, 0, 150, 12}, 0xFF0000), 70 * 12);
  // Nothing is drawn past the fill, and untouched pixels read as 0.
  EXPECT_EQ(CountRgb(render.get(), RECT{150, 0, 200, 12}, 0), 50 * 12);
}

TEST_F(ProgressImageTest, UnstretchedImageIsRevealed) {
  // Source and destination now have the same size, so pixels are copied one to one and the border
  // stays exactly at 100.
  mProgress.SetStretchForeImage(false);
  auto render = Paint();
  EXPECT_EQ(mProgress.GetProgressImageModify(),
            L"destscale='false' dest='0,0,150,12' source='0,0,150,12'");
  // Cut, not scaled: blue up to 100, red from 100 to 150.
  EXPECT_EQ(CountColoured(render.get(), RECT{0, 0, 100, 12}, test::kBlue), 100 * 12);
  EXPECT_EQ(CountColoured(render.get(), RECT{100, 0, 150, 12}, test::kRed), 50 * 12);
  EXPECT_EQ(test::CountPainted(render.get(), RECT{150, 0, 200, 12}), 0);
}

TEST(CircleProgressTest, RingGeometry) {
  CircleProgress ring;
  ring.SetAttribute(L"circlewidth", L"10");
  ring.SetPos(RECT{100, 50, 130, 80});
  // The inset is half the pen width plus one pixel, 10 / 2 + 1 = 6, so the arc starts at 100 + 6.
  // It is taken off on both sides, which leaves 30 - 12 = 18.
  const CircleProgress::RingGeometry geometry = ring.GetRingGeometry();
  EXPECT_EQ(geometry.centerX, 115);
  EXPECT_EQ(geometry.centerY, 65);
  EXPECT_EQ(geometry.diameter, 30);
  EXPECT_FLOAT_EQ(geometry.arcX, 106.0f);  // x0 + 6
  EXPECT_FLOAT_EQ(geometry.arcY, 56.0f);
  EXPECT_FLOAT_EQ(geometry.arcSize, 18.0f);

  // A wide rectangle: the ring is centred on the smaller side.
  ring.SetPos(RECT{0, 0, 60, 20});
  // The ring takes the smaller side, 20, and starts at (60 - 20) / 2 = 20 horizontally, before the
  // inset of 6.
  const CircleProgress::RingGeometry wide = ring.GetRingGeometry();
  EXPECT_EQ(wide.diameter, 20);
  EXPECT_FLOAT_EQ(wide.arcX, 20.0f + 6.0f);
}

TEST(CircleProgressTest, SweepFollowsTheValueAndTheDirection) {
  struct Case {
    int min, max;
    double value;
    bool clockwise;
    float sweep;
  };
  // The sweep is 360 x (value - min) / (max - min), negative when counter-clockwise: a quarter of
  // the range gives 90 or -90. The value 200 is clamped to 100 and gives a full turn. The range
  // 3..3 is widened to 3..4, so the value 3 sits at its start and gives 0.
  const Case cases[] = {
      {0, 100, 25, true, 90.0f},   {0, 100, 25, false, -90.0f}, {1, 10, 10, true, 360.0f},
      {1, 10, 1, true, 0.0f},      {3, 3, 3, true, 0.0f},       {0, 100, 200, true, 360.0f},
  };
  for (const Case& c : cases) {
    CircleProgress ring;
    ring.SetMinValue(c.min);
    ring.SetMaxValue(c.max);
    ring.SetValue(c.value);
    ring.SetClockwise(c.clockwise);
    ring.SetPos(RECT{0, 0, 30, 30});
    EXPECT_FLOAT_EQ(ring.GetRingGeometry().sweep, c.sweep) << c.min << ".." << c.max << " "
                                                           << c.value;
  }
}

TEST(CircleProgressTest, ColourAttributesResolveAtOnce) {
  CircleProgress ring;
  ring.SetAttribute(L"bgcolor", L"  controls_test_blue");
  ring.SetAttribute(L"fgcolor", L"controls_test_red");
  ring.SetAttribute(L"gradientcolor", L"controls_test_green");
  // Unlike the bar's progress colour, these getters return colour values and not names, so a name
  // must be known by the time its attribute is set.
  EXPECT_EQ(ring.GetBackgroundColor(), test::kBlue);
  EXPECT_EQ(ring.GetForegroundColor(), test::kRed);
  EXPECT_EQ(ring.GetGradientColor(), test::kGreen);
  ring.SetAttribute(L"circular", L"false");
  EXPECT_FALSE(ring.IsCircular());
  ring.SetAttribute(L"clockwise", L"false");
  EXPECT_FALSE(ring.IsClockwise());
  ring.SetAttribute(L"max", L"10");  // the bar's attributes still arrive
  EXPECT_EQ(ring.GetMaxValue(), 10);
}

// A 60 x 60 ring of width 10, half full: the arc covers the right half when
// clockwise, the left half otherwise.
TEST(CircleProgressTest, ArcPixels) {
  for (bool clockwise : {true, false}) {
    CircleProgress ring;
    ring.SetAttribute(L"circlewidth", L"10");
    ring.SetAttribute(L"bgcolor", test::kBlueName);
    ring.SetAttribute(L"fgcolor", test::kRedName);
    ring.SetClockwise(clockwise);
    ring.SetValue(50);
    ring.SetPos(RECT{0, 0, 60, 60});
    auto render = MakeContext(60, 60);
    ring.AlphaPaint(render.get(), RECT{0, 0, 60, 60});
    // Arc square (6, 6, 48): the pen runs along radius 24 around (30, 30).
    const RECT right = {52, 26, 56, 34};
    // A pen of 10 along radius 24 covers the radii 19 to 29, so x from 49 to 59 on the right and
    // from 1 to 11 on the left. Both probes lie well inside that band, away from its smoothed
    // edges, and hold 4 x 8 pixels each.
    const RECT left = {4, 26, 8, 34};
    const RECT& arcSide = clockwise ? right : left;
    const RECT& ringSide = clockwise ? left : right;
    EXPECT_EQ(CountColoured(render.get(), arcSide, test::kRed), 4 * 8) << clockwise;
    EXPECT_EQ(CountColoured(render.get(), ringSide, test::kBlue), 4 * 8) << clockwise;
    // The corners of this square are about 8.5 pixels from the centre, far inside the inner radius
    // of 19.
    EXPECT_EQ(test::CountPainted(render.get(), RECT{24, 24, 36, 36}), 0) << "hole";
  }
}

TEST(CircleProgressTest, NotCircularPaintsOnlyTheBar) {
  CircleProgress ring;
  ring.SetAttribute(L"circlewidth", L"10");
  ring.SetAttribute(L"bgcolor", test::kBlueName);
  ring.SetAttribute(L"circular", L"false");
  ring.SetPos(RECT{0, 0, 60, 60});
  auto render = MakeContext(60, 60);
  ring.AlphaPaint(render.get(), RECT{0, 0, 60, 60});
  // The ring's background is skipped in this mode, and no progress colour or image was set, so the
  // bar has nothing to paint either.
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 0, 60, 60}), 0);
}

TEST(CircleProgressTest, IndicatorLoadsOnceAndTurnsWithTheDirection) {
  CircleProgress ring;
  EXPECT_FALSE(ring.HasIndicatorImage());
  ring.SetIndicator(L"refresh.png");
  ASSERT_TRUE(ring.HasIndicatorImage());
  EXPECT_EQ(ring.GetIndicatorLoadCount(), 1);
  // A clockwise ring shows the picture turned by one quarter, which swaps its width and height.
  EXPECT_EQ(ring.GetIndicatorQuarterTurns(), 1);
  // The 8 x 6 resource turned by a quarter.
  EXPECT_EQ(ring.GetIndicatorSize().cx, 6);
  EXPECT_EQ(ring.GetIndicatorSize().cy, 8);
  ring.SetIndicator(L"refresh.png");
  EXPECT_EQ(ring.GetIndicatorLoadCount(), 1) << "same name: nothing";

  ring.SetClockwise(false);  // half a turn more
  // One quarter plus the half turn makes three. The picture already loaded is turned; the load
  // count reaches 2 only with the new name below.
  EXPECT_EQ(ring.GetIndicatorQuarterTurns(), 3);
  ring.SetIndicator(L"other.png");  // loaded again, turned for the direction
  EXPECT_EQ(ring.GetIndicatorLoadCount(), 2);
  EXPECT_EQ(ring.GetIndicatorQuarterTurns(), 3);

  // The image's half width insets the arc.
  ring.SetPos(RECT{0, 0, 30, 30});
  // Three quarter turns also leave the picture 6 wide, so the inset is 6 / 2 + 1 = 4. With an
  // indicator its width decides the inset in place of the pen's.
  EXPECT_FLOAT_EQ(ring.GetRingGeometry().arcX, 0 + 3.0f + 1);
  auto render = MakeContext(30, 30);
  ring.AlphaPaint(render.get(), RECT{0, 0, 30, 30});
  // The red indicator sits on the top of the ring.
  EXPECT_GT(CountColoured(render.get(), RECT{10, 0, 20, 10}, test::kRed), 10);

  // An indicator as wide as the ring leaves no room for the arcs: it is
  // still drawn, and nothing else.
  ring.SetAttribute(L"circlewidth", L"2");
  ring.SetAttribute(L"bgcolor", test::kBlueName);
  ring.SetPos(RECT{0, 0, 8, 8});
  // The inset of 4 on both sides uses up the whole diameter of 8, so the arc size is 0 and the
  // arcs must be skipped.
  ASSERT_LE(ring.GetRingGeometry().arcSize, 0.0f);
  auto small = MakeContext(8, 8);
  ring.AlphaPaint(small.get(), RECT{0, 0, 8, 8});
  EXPECT_GT(CountColoured(small.get(), RECT{0, 0, 8, 8}, test::kRed), 10);
  EXPECT_EQ(CountColoured(small.get(), RECT{0, 0, 8, 8}, test::kBlue), 0);

  // Drops the picture but keeps its name. SetIndicator compares names first, so the same name does
  // not bring the picture back.
  ring.ClearImageCache();
  EXPECT_FALSE(ring.HasIndicatorImage());
  ring.SetIndicator(L"other.png");
  EXPECT_FALSE(ring.HasIndicatorImage()) << "the name stays, so nothing is loaded";
}

}  // namespace
}  // namespace ui

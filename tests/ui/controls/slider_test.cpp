// Sliders: thumb and fill geometry, values from points, dragging, clicks on
// the track, the wheel, attributes and the painted fill and thumb.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/slider.h"

namespace ui {
namespace {

using test::Deliver;
using test::EventLog;
using test::FakeHost;

// A horizontal slider 110 x 20 at x 100 with a 10 x 10 thumb, range 0..100.
class SliderTest : public ::testing::Test {
 protected:
  // The slider gets its host, then its place, and the log watches value changes on this slider
  // alone, so each test starts with an empty count.
  void SetUp() override {
    test::TestClock().Reset();
    mHost.mRoot = &mSlider;
    mSlider.SetWindow(&mHost, nullptr, false);
    mSlider.SetPos(RECT{100, 50, 210, 70});
    mLog.Watch(&mSlider, kEventValueChange);
  }
  // Lets go of the host while it still exists. The slider is the last member declared, so it is
  // also destroyed before the log and the host.
  void TearDown() override { mSlider.SetWindow(nullptr, nullptr, false); }
  // A window point dx pixels right of the slider's left edge, halfway down its 50..70 height, so
  // it meets the thumb's band at 55..65.
  POINT At(int dx) const { return POINT{100 + dx, 60}; }

  FakeHost mHost;
  EventLog mLog;
  Slider mSlider;
};

TEST_F(SliderTest, Defaults) {
  EXPECT_EQ(mSlider.GetChangeStep(), 1);
  EXPECT_EQ(mSlider.GetThumbSize().cx, 10);
  EXPECT_EQ(mSlider.GetThumbSize().cy, 10);
  EXPECT_EQ(mSlider.GetTextStyle(), static_cast<UINT>(DT_CENTER | DT_SINGLELINE));
}

// The thumb's 10 pixels leave a track of 110 - 10 = 100 for the range 0..100, so one unit moves it
// one pixel. For 33 the thumb starts at 100 + 33 = 133 and the fill ends at its centre, 33 + 5 =
// 38. The thumb is in window coordinates, while the fill counts from the slider's own corner.
TEST_F(SliderTest, ThumbAndFillFollowTheValue) {
  struct Case {
    double value;
    RECT thumb;
    LONG fillRight;
  };
  const Case cases[] = {
      {0, {100, 55, 110, 65}, 5},
      {50, {150, 55, 160, 65}, 55},
      {100, {200, 55, 210, 65}, 105},
      {33, {133, 55, 143, 65}, 38},
  };
  for (const Case& c : cases) {
    mSlider.SetValue(c.value);
    EXPECT_EQ(mSlider.GetThumbRect(), c.thumb) << c.value;
    EXPECT_EQ(mSlider.GetProgressPos(), (RECT{0, 0, c.fillRight, 20})) << c.value;
  }
}

// The inverse of the thumb geometry: a point counts as the thumb's centre, so half a thumb comes
// off first and 55 gives 55 - 5 = 50. The outer 5 pixels at each end, and points beyond the
// slider, are held to 0 or 100.
TEST_F(SliderTest, ValuesFromPoints) {
  struct Case {
    int dx;
    double value;
  };
  const Case cases[] = {{0, 0},     {5, 0},   {6, 1},     {55, 50},  {104, 99},
                        {105, 100}, {110, 100}, {-20, 0}, {300, 100}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(At(c.dx)), c.value) << c.dx;
  }
}

// At value 0 the thumb covers 0..10, so a press at 80 misses it and starts no drag. The release
// decides: 55 gives 50, where the press point would have given 75.
TEST_F(SliderTest, ClickOnTheTrackSetsTheValueAtTheRelease) {
  Deliver(&mSlider, kEventButtonDown, 0, At(80));
  EXPECT_EQ(mSlider.GetValue(), 0) << "the press alone changes nothing";
  EXPECT_FALSE(mSlider.IsDragging());
  Deliver(&mSlider, kEventButtonUp, 0, At(55));
  EXPECT_EQ(mSlider.GetValue(), 50);
  EXPECT_EQ(mLog.Count(kEventValueChange, &mSlider), 1);
}

TEST_F(SliderTest, DraggingReportsOnlyTheRelease) {
  // Puts the thumb's centre at 55, where the press below lands. A value set from code is not
  // reported either, as the count is still 0 after the moves.
  mSlider.SetValue(50);
  Deliver(&mSlider, kEventButtonDown, 0, At(55));  // on the thumb
  EXPECT_TRUE(mSlider.IsDragging());
  Deliver(&mSlider, kEventMouseMove, 0, At(75));
  EXPECT_EQ(mSlider.GetValue(), 70);
  // Far outside the slider the drag goes on, with the value held at the maximum.
  Deliver(&mSlider, kEventMouseMove, 0, At(500));
  EXPECT_EQ(mSlider.GetValue(), 100);
  EXPECT_EQ(mLog.Count(kEventValueChange), 0);
  // The value is read once more from the release point, 25 - 5 = 20, so the last move's 100 does
  // not stay. The single event comes here.
  Deliver(&mSlider, kEventButtonUp, 0, At(25));
  EXPECT_FALSE(mSlider.IsDragging());
  EXPECT_EQ(mSlider.GetValue(), 20);
  EXPECT_EQ(mLog.Count(kEventValueChange), 1);
  Deliver(&mSlider, kEventMouseMove, 0, At(90));
  EXPECT_EQ(mSlider.GetValue(), 20) << "no drag after the release";
}

TEST_F(SliderTest, DisabledSliderIgnoresTheMouse) {
  mSlider.SetEnabled(false);
  // This point is on the thumb at value 0, so an enabled slider would start a drag here and end at
  // 50.
  Deliver(&mSlider, kEventButtonDown, 0, At(5));
  Deliver(&mSlider, kEventButtonUp, 0, At(55));
  EXPECT_EQ(mSlider.GetValue(), 0);
  EXPECT_EQ(mLog.Count(kEventValueChange), 0);
}

TEST_F(SliderTest, WheelStepsWithinTheRange) {
  mSlider.SetAttribute(L"step", L"30");
  mSlider.SetValue(80);
  // 80 + 30 would be 110, so the step stops at 100. The next notch counts from there, 100 - 30 =
  // 70, and each notch reports one change.
  Deliver(&mSlider, kEventScrollWheel, static_cast<WPARAM>(120));
  EXPECT_EQ(mSlider.GetValue(), 100);
  Deliver(&mSlider, kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_EQ(mSlider.GetValue(), 70);
  EXPECT_EQ(mLog.Count(kEventValueChange), 2);
}

// The axis runs upwards: y 105 is 55 above the bottom edge, less half a thumb makes 50. The fill
// lies below the thumb's centre, from 105 - 50 = 55 down to the slider's height of 110.
TEST_F(SliderTest, VerticalSliderHasItsMaximumAtTheTop) {
  mSlider.SetHorizontal(false);
  mSlider.SetPos(RECT{100, 50, 120, 160});
  EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(POINT{110, 50}), 100);
  EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(POINT{110, 160}), 0);
  EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(POINT{110, 105}), 50);
  mSlider.SetValue(50);
  EXPECT_EQ(mSlider.GetThumbRect(), (RECT{105, 100, 115, 110}));
  EXPECT_EQ(mSlider.GetProgressPos(), (RECT{0, 55, 20, 110}));
}

TEST_F(SliderTest, EmptyRangeAndThumbWiderThanTheSlider) {
  mSlider.SetMinValue(5);
  mSlider.SetMaxValue(5);
  mSlider.SetValue(5);
  EXPECT_EQ(mSlider.GetThumbRect().left, 100);
  // The point is halfway along the track, and 5.5 is the minimum plus half of a span of 1, so
  // equal limits still give a finite number.
  EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(At(55)), 5.5);
  // The minimum is still 5, so the two ends below are 5 and 100.
  mSlider.SetMaxValue(100);
  // A thumb wider than the slider leaves no track: each point is an end.
  mSlider.SetThumbSize(SIZE{200, 10}, false);
  EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(At(55)), 100);
  EXPECT_DOUBLE_EQ(mSlider.ValueFromPoint(At(-50)), 5);
}

// At 150 percent, lengths grow by half: 10,20 becomes 15,30 and a padding of 2,4 becomes 3,6.
// Image strings and range limits come back as given.
TEST_F(SliderTest, AttributesScaleForDpi) {
  test::ScopedDpiScale scale(150);
  mSlider.SetAttribute(L"thumbsize", L"10,20");
  mSlider.SetAttribute(L"progressbarpadding", L"2,4,2,4");
  mSlider.SetAttribute(L"thumbpushedimage", L"file='thumb.png'");
  EXPECT_EQ(mSlider.GetThumbSize().cx, 15);
  EXPECT_EQ(mSlider.GetThumbSize().cy, 30);
  EXPECT_EQ(mSlider.GetProgressBarPadding(), (RECT{3, 6, 3, 6}));
  EXPECT_EQ(mSlider.GetThumbStateImage(kControlStatePushed), L"file='thumb.png'");
  mSlider.SetAttribute(L"max", L"10");  // the bar's attributes still arrive
  EXPECT_EQ(mSlider.GetMaxValue(), 10);
  // Short values read only what is there.
  mSlider.SetAttribute(L"thumbsize", L"8");
  // 8 scales to 12, and the missing height becomes 0 instead of keeping the earlier 30. The
  // padding's missing sides below behave the same way.
  EXPECT_EQ(mSlider.GetThumbSize().cx, 12);
  EXPECT_EQ(mSlider.GetThumbSize().cy, 0);
  mSlider.SetAttribute(L"progressbarpadding", L"2,");
  EXPECT_EQ(mSlider.GetProgressBarPadding(), (RECT{3, 0, 0, 0}));
}

TEST_F(SliderTest, PaintsTheFillInsideThePaddingAndTheThumb) {
  test::CachedImage thumb(L"D:\\controls_test_slider_thumb", 10, 10, 0xFF0000FFu);
  ASSERT_TRUE(thumb.IsValid());
  mSlider.SetAttribute(L"thumbnormalimage", thumb.ImageString());
  mSlider.SetAttribute(L"progresscolor", test::kRedName);
  mSlider.SetAttribute(L"progressbarpadding", L"0,8,0,8");
  // Moves the slider to the origin so that its coordinates match those of the bitmap.
  mSlider.SetPos(RECT{0, 0, 110, 20});
  mSlider.SetValue(50);
  auto render = test::MakeContext(110, 20);
  // At value 50 the thumb covers 50..60, so the fill is counted up to 50, not 55, where the thumb
  // hides it. Padding of 8 above and below leaves rows 8..12 of the 20, hence 50 * 4 pixels.
  mSlider.AlphaPaint(render.get(), RECT{0, 0, 110, 20});
  // The fill: the padded band up to the thumb's centre (55).
  EXPECT_EQ(test::CountColoured(render.get(), RECT{0, 8, 50, 12}, test::kRed), 50 * 4);
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 0, 50, 5}), 0) << "above the band";
  EXPECT_EQ(test::CountPainted(render.get(), RECT{60, 8, 110, 12}), 0) << "after the fill";
  // The thumb over it at 50..60.
  EXPECT_EQ(test::CountColoured(render.get(), RECT{50, 5, 60, 15}, test::kBlue), 100);
}

}  // namespace
}  // namespace ui

// Scroll bars: button, track and thumb geometry, range and position clamping,
// presses, held buttons and thumb drags on the manual clock, attributes and
// the painted thumb.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/scroll_bar.h"
#include "ui/controls/scrollable_box.h"
#include "ui/core/vlayout.h"

namespace ui {
namespace {

using test::Deliver;
using test::FakeHost;
using test::TestClock;

// Length and Start measure along the bar's own axis, so one table of cases serves both directions.
int Length(const RECT& r, bool horizontal) {
  return horizontal ? r.right - r.left : r.bottom - r.top;
}
int Start(const RECT& r, bool horizontal) {
  return horizontal ? r.left : r.top;
}

// The expected numbers follow one formula. The track is the length less both buttons, the thumb is
// length x track / (range + length) but at least 30, and it starts at button + (track - thumb) x
// position / range. In the last row the track is 300 - 32 = 268, the thumb 300 x 268 / 600 = 134,
// and the start 16 + 134 x 150 / 300 = 83.
TEST(ScrollBarGeometryTest, ButtonsTrackAndThumb) {
  struct Case {
    bool horizontal;
    int length;       // along the bar
    int thickness;
    bool buttons;
    int64_t range, position;
    int button1, button2;        // lengths
    int thumbStart, thumbLength;  // relative to the bar's start; length 0: none
  };
  const Case cases[] = {
      // 200 long, no buttons, range 600: 200 x 200 / 800 = 50; at 300 it
      // starts 150 x 300 / 600 = 75 down.
      {false, 200, 14, false, 600, 300, 0, 0, 75, 50},
      {false, 200, 14, false, 600, 0, 0, 0, 0, 50},
      {false, 200, 14, false, 600, 600, 0, 0, 150, 50},
      // 200 x 200 / 10200 = 3, raised to the minimum of 30.
      {false, 200, 14, false, 10000, 0, 0, 0, 0, 30},
      {false, 200, 14, false, 10000, 10000, 0, 0, 170, 30},
      // Range 0: the thumb fills the track.
      {false, 200, 14, true, 0, 0, 14, 14, 14, 172},
      // With buttons: track 172, thumb 200 x 172 / 800 = 43.
      {false, 200, 14, true, 600, 600, 14, 14, 14 + 129, 43},
      // 20 long with buttons of 14: no thumb, each button half.
      {false, 20, 14, true, 600, 0, 10, 10, 0, 0},
      {true, 20, 14, true, 600, 0, 10, 10, 0, 0},
      {true, 300, 16, true, 300, 150, 16, 16, 16 + (268 - 134) * 150 / 300, 134},
  };
  for (const Case& c : cases) {
    ScrollBar bar;
    bar.SetHorizontal(c.horizontal);
    // Only the thickness is fixed; the length along the bar comes from SetPos. A button is as long
    // as the bar is thick, unless the two do not fit.
    if (c.horizontal) {
      bar.SetFixedHeight(c.thickness);
    } else {
      bar.SetFixedWidth(c.thickness);
    }
    bar.SetShowButton1(c.buttons);
    bar.SetShowButton2(c.buttons);
    // The range goes first because the position is clamped to it. With the default range of 100, a
    // position of 300 set earlier would be cut to 100.
    bar.SetScrollRange(c.range);
    bar.SetScrollPos(c.position);
    // The bar is placed away from the origin, so geometry that forgets to add the bar's own
    // position fails.
    const RECT rect = c.horizontal ? RECT{10, 50, 10 + c.length, 50 + c.thickness}
                                   : RECT{50, 10, 50 + c.thickness, 10 + c.length};
    bar.SetPos(rect);
    const int origin = Start(rect, c.horizontal);
    EXPECT_EQ(Length(bar.GetButton1Rect(), c.horizontal), c.button1) << c.length << "/" << c.range;
    EXPECT_EQ(Length(bar.GetButton2Rect(), c.horizontal), c.button2) << c.length << "/" << c.range;
    const RECT thumb = bar.GetThumbRect();
    EXPECT_EQ(Length(thumb, c.horizontal), c.thumbLength) << c.length << "/" << c.range;
    // A bar too short for its buttons has no thumb, so there is no start to compare.
    if (c.thumbLength > 0) {
      EXPECT_EQ(Start(thumb, c.horizontal) - origin, c.thumbStart)
          << c.length << "/" << c.range << " at " << c.position;
      // Across the bar the thumb has the bar's thickness.
      EXPECT_EQ(c.horizontal ? thumb.bottom - thumb.top : thumb.right - thumb.left, c.thickness);
    }
  }
}

// One bar goes through the steps in turn, each relying on the state the last one left: -3 becomes
// 0, 700 becomes 600, lowering the range to 200 pulls the position along, and a range of -5 counts
// as 0.
TEST(ScrollBarGeometryTest, RangeAndPositionClamping) {
  ScrollBar bar;
  bar.SetScrollRange(600);
  bar.SetScrollPos(-3);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  bar.SetScrollPos(700);
  EXPECT_EQ(bar.GetScrollPos(), 600);
  bar.SetScrollRange(200);
  EXPECT_EQ(bar.GetScrollPos(), 200) << "lowered with the range";
  bar.SetScrollRange(-5);
  EXPECT_EQ(bar.GetScrollRange(), 0);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  EXPECT_FALSE(bar.IsVisible()) << "range 0 hides the bar";
  // A bar that does not hide itself shows again with a range.
  bar.SetAutoHideScroll(false);
  bar.SetScrollRange(50);
  EXPECT_TRUE(bar.IsVisible());
}

TEST(ScrollBarGeometryTest, SameValueRepaintsNothing) {
  FakeHost host;
  ScrollBar bar;
  host.mRoot = &bar;
  bar.SetWindow(&host, nullptr, false);
  bar.SetVisible(true);
  bar.SetScrollRange(600);
  bar.SetVisible(true);
  bar.SetPos(RECT{0, 0, 16, 200});
  // The set-up calls can ask for repaints too, so the record is emptied right before the call
  // under test.
  host.mInvalidated.clear();
  bar.SetScrollPos(300);
  EXPECT_FALSE(host.mInvalidated.empty()) << "the thumb moved";
  host.mInvalidated.clear();
  bar.SetScrollPos(300);
  EXPECT_TRUE(host.mInvalidated.empty());
  // Detaches the bar while the host it points to still exists.
  bar.SetWindow(nullptr, nullptr, false);
}

TEST(ScrollBarGeometryTest, DefaultsAndDirection) {
  ScrollBar bar;
  EXPECT_EQ(bar.GetFixedWidth(), 16);
  EXPECT_EQ(bar.GetFixedHeight(), 0);
  EXPECT_TRUE(bar.IsFloat());
  EXPECT_TRUE(bar.IsButtonUpOnFocusLoss());
  EXPECT_EQ(bar.GetScrollRange(), 100);
  EXPECT_EQ(bar.GetLineSize(), 8);
  EXPECT_EQ(bar.GetThumbMinLength(), 30);
  // Changing the direction swaps the fixed sizes: the thickness of 16 moves from width to height
  // and the other becomes 0, meaning not fixed. Going back restores the first pair.
  bar.SetAttribute(L"hor", L"true");
  EXPECT_TRUE(bar.IsHorizontal());
  EXPECT_EQ(bar.GetFixedWidth(), 0);
  EXPECT_EQ(bar.GetFixedHeight(), 16);
  bar.SetAttribute(L"hor", L"false");
  EXPECT_EQ(bar.GetFixedWidth(), 16);
  EXPECT_EQ(bar.GetFixedHeight(), 0);
}

// At 150 per cent the lengths are scaled, 10 to 15 and 20 to 30, but range and value are plain
// numbers and stay 400 and 120.
TEST(ScrollBarGeometryTest, Attributes) {
  test::ScopedDpiScale scale(150);
  ScrollBar bar;
  bar.SetAttribute(L"linesize", L"10");
  bar.SetAttribute(L"thumbminlength", L"20");
  // Has to come before the value: under the default range of 100, a value of 120 would be clamped.
  bar.SetAttribute(L"range", L"400");
  bar.SetAttribute(L"value", L"120");
  bar.SetAttribute(L"showbutton1", L"false");
  bar.SetAttribute(L"showbutton2", L"true");
  bar.SetAttribute(L"autohidescroll", L"false");
  bar.SetAttribute(L"thumbhotimage", L"file='thumb_hot.png'");
  EXPECT_EQ(bar.GetLineSize(), 15);
  EXPECT_EQ(bar.GetThumbMinLength(), 30);
  EXPECT_EQ(bar.GetScrollRange(), 400);
  EXPECT_EQ(bar.GetScrollPos(), 120);
  EXPECT_FALSE(bar.IsShowButton1());
  EXPECT_TRUE(bar.IsShowButton2());
  EXPECT_FALSE(bar.IsAutoHideScroll());
  EXPECT_EQ(bar.GetThumbStateImage(kControlStateHot), L"file='thumb_hot.png'");
  bar.SetAttribute(L"name", L"bar");  // the control's attributes still arrive
  EXPECT_EQ(bar.GetName(), L"bar");
}

// A bar alone, 16 x 200 with buttons of 16, range 600, at the origin.
class StandaloneBarTest : public ::testing::Test {
 protected:
  // The clock is shared by the tests, so it is reset before the bar can start a timer. With
  // auto-hide off, the bar stays visible without an owner or a mouse over it.
  void SetUp() override {
    TestClock().Reset();
    mHost.mRoot = &mBar;
    mBar.SetWindow(&mHost, nullptr, false);
    mBar.SetAutoHideScroll(false);
    mBar.SetScrollRange(600);
    mBar.SetPos(RECT{0, 0, 16, 200});
  }
  void TearDown() override { mBar.SetWindow(nullptr, nullptr, false); }
  int64_t Pos() const { return mBar.GetScrollPos(); }
  // 300 ms is one period of the timer that drives both repeats and drags. Advancing only moves the
  // clock; RunTimers then makes the due calls.
  void Tick() {
    TestClock().AdvanceMs(300);
    TestClock().RunTimers();
  }

  FakeHost mHost;
  ScrollBar mBar;
};

TEST_F(StandaloneBarTest, ButtonsStepByTheLineSizeAndRepeatFromTheSixthTick) {
  // Button 2 covers 184 to 200. A bar without an owner steps by its own line size of 8, and the
  // press itself makes the first step before any tick.
  Deliver(&mBar, kEventButtonDown, 0, POINT{8, 195});  // button 2
  EXPECT_EQ(mBar.GetButton2State(), kControlStatePushed);
  EXPECT_EQ(Pos(), 8);
  for (int tick = 1; tick <= 5; ++tick) Tick();
  EXPECT_EQ(Pos(), 8) << "no repeat during the first 1500 ms";
  Tick();
  EXPECT_EQ(Pos(), 16) << "the sixth tick (1800 ms) repeats";
  Tick();
  EXPECT_EQ(Pos(), 24);
  Deliver(&mBar, kEventButtonUp, 0, POINT{8, 195});
  EXPECT_EQ(mBar.GetButton2State(), kControlStateNormal);
  Tick();
  EXPECT_EQ(Pos(), 24) << "the release cancels the repeat";

  // Button 1 covers 0 to 16, so this steps back from 24 to 16.
  Deliver(&mBar, kEventButtonDown, 0, POINT{8, 5});  // button 1
  EXPECT_EQ(Pos(), 16);
  Deliver(&mBar, kEventButtonUp, 0, POINT{8, 5});
  EXPECT_EQ(mBar.GetButton1State(), kControlStateNormal);
}

// A page is the bar's length of 200. At 300 the thumb covers 79 to 121, so the press at 126 goes
// to 500; there the thumb starts at 121, and the press at 116 goes back to 300.
TEST_F(StandaloneBarTest, TrackPressesPageByTheBarLength) {
  mBar.SetScrollPos(300);
  const RECT thumb = mBar.GetThumbRect();
  Deliver(&mBar, kEventButtonDown, 0, POINT{8, thumb.bottom + 5});
  EXPECT_EQ(Pos(), 500);
  Deliver(&mBar, kEventButtonUp, 0, POINT{8, thumb.bottom + 5});
  const RECT moved = mBar.GetThumbRect();
  Deliver(&mBar, kEventButtonDown, 0, POINT{8, moved.top - 5});
  EXPECT_EQ(Pos(), 300);
  // Held before the thumb: from the sixth tick the page repeats while the
  // pointer stays before the thumb.
  mHost.mLastMouse = POINT{8, 17};
  // The pointer at 17 is just past button 1. After the page to 100 the thumb starts at 16 + 126 x
  // 100 / 600 = 37, still beyond the pointer, so the press stays a press before the thumb.
  for (int tick = 1; tick <= 6; ++tick) Tick();
  EXPECT_EQ(Pos(), 100);
  Deliver(&mBar, kEventButtonUp, 0, POINT{8, 17});
}

// A move only records the pointer; the tick turns the distance from the press point into a
// position. Of several moves between two ticks, the last one therefore counts.
TEST_F(StandaloneBarTest, ThumbDragFollowsThePointerAtEachTick) {
  const RECT thumb = mBar.GetThumbRect();  // 16..(16 + 200 x 168 / 800 = 42)
  ASSERT_EQ(thumb.bottom - thumb.top, 42);
  const POINT press = {8, thumb.top + 10};
  Deliver(&mBar, kEventButtonDown, 0, press);
  EXPECT_EQ(mBar.GetThumbState(), kControlStatePushed);
  EXPECT_TRUE(mBar.IsMouseFocused());
  // track = 200 - 42 - 2 x 16 = 126; 63 pixels ask for 63 x 600 / 126 = 300.
  Deliver(&mBar, kEventMouseMove, 0, POINT{8, press.y + 63});
  EXPECT_EQ(Pos(), 0) << "nothing moves before the tick";
  Tick();
  EXPECT_EQ(Pos(), 300);
  // 500 pixels ask for about 2380, which is clamped to the range of 600.
  Deliver(&mBar, kEventMouseMove, 0, POINT{8, press.y + 500});
  Tick();
  EXPECT_EQ(Pos(), 600);
  Deliver(&mBar, kEventButtonUp, 0, POINT{8, 100});
  EXPECT_FALSE(mBar.IsMouseFocused());
  // At 600 the thumb covers 142 to 184, so the release at 100 is on the track. The thumb turns hot
  // all the same, because the pointer is over the bar.
  EXPECT_EQ(mBar.GetThumbState(), kControlStateHot) << "released on the bar";
  EXPECT_EQ(mBar.GetState(), kControlStateHot);
}

TEST_F(StandaloneBarTest, DisabledBarIgnoresPressesAndGreysItsParts) {
  mBar.SetEnabled(false);
  EXPECT_EQ(mBar.GetThumbState(), kControlStateDisabled);
  EXPECT_EQ(mBar.GetButton1State(), kControlStateDisabled);
  // The point lies on button 2, which would step to 8 on an enabled bar.
  Deliver(&mBar, kEventButtonDown, 0, POINT{8, 195});
  EXPECT_EQ(Pos(), 0);
  mBar.SetEnabled(true);
  EXPECT_EQ(mBar.GetThumbState(), kControlStateNormal);
  EXPECT_EQ(mBar.GetState(), kControlStateNormal);
}

TEST_F(StandaloneBarTest, PaintsTheThumbImage) {
  // A small image of one colour is stretched over the thumb, so every pixel of the thumb must come
  // out red, and none outside it.
  test::CachedImage thumbImage(L"D:\\controls_test_thumb", 4, 4, 0xFFFF0000u);
  ASSERT_TRUE(thumbImage.IsValid());
  mBar.SetAttribute(L"thumbnormalimage", thumbImage.ImageString());
  mBar.SetScrollPos(300);
  auto render = test::MakeContext(16, 200);
  mBar.AlphaPaint(render.get(), RECT{0, 0, 16, 200});
  const RECT thumb = mBar.GetThumbRect();
  int red = 0;
  int elsewhere = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The mask drops the alpha byte, leaving only the colour to compare.
      const bool colour = (test::PixelAt(render.get(), x, y) & 0xFFFFFFu) == 0xFF0000u;
      const bool inThumb = y >= thumb.top && y < thumb.bottom;
      if (colour && inThumb) ++red;
      if (colour && !inThumb) ++elsewhere;
    }
  }
  // The thumb is 42 long, so 16 x 42 = 672 pixels.
  EXPECT_EQ(red, 16 * (thumb.bottom - thumb.top));
  EXPECT_EQ(elsewhere, 0);
}

// A box's bar: steps go through the box.
class OwnedBarTest : public ::testing::Test {
 protected:
  // Ten children of 100 in a box 300 high give a range of 700. The bar is switched to show its
  // buttons before the layout, so its parts are placed with them.
  void SetUp() override {
    TestClock().Reset();
    mBox = std::make_unique<ScrollableBox>(new VLayout());
    mHost.mRoot = mBox.get();
    mBox->SetWindow(&mHost, nullptr, false);
    mBox->SetAttribute(L"vscrollbarstyle", L"showbutton1=\"true\" showbutton2=\"true\"");
    for (int i = 0; i < 10; ++i) {
      auto* child = new Control();
      child->SetFixedHeight(100);
      mBox->Add(child);
    }
    mBox->SetPos(RECT{0, 0, 200, 300});
    // The bar belongs to the box, so this pointer is valid only while mBox lives.
    mBar = mBox->GetVerticalScrollBar();
  }
  void TearDown() override { mBox.reset(); }
  int Y() const { return mBox->GetScrollPos().cy; }
  void Tick() {
    TestClock().AdvanceMs(300);
    TestClock().RunTimers();
  }

  FakeHost mHost;
  std::unique_ptr<ScrollableBox> mBox;
  ScrollBar* mBar = nullptr;
};

// The step is the box's scroll unit of 30, not the bar's line size of 8, and it is animated. That
// is why the target is checked right after the press and the position only after a tick.
TEST_F(OwnedBarTest, ButtonTwoScrollsOneLineAndRepeatsWhenHeld) {
  ASSERT_EQ(mBar->GetPos(), (RECT{184, 0, 200, 300}));
  // Button 2 covers 284 to 300 here.
  Deliver(mBar, kEventButtonDown, 0, POINT{192, 295});
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 30);
  Tick();
  EXPECT_EQ(Y(), 30) << "one line at once (57 ms of animation)";
  for (int tick = 2; tick <= 5; ++tick) Tick();
  EXPECT_EQ(Y(), 30);
  Tick();  // the sixth
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 60);
  Tick();  // the sixth tick's line arrives, the seventh starts the next
  EXPECT_EQ(Y(), 60);
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 90);
  Deliver(mBar, kEventButtonUp, 0, POINT{192, 295});
  // The release stops further steps, but the line already under way still runs to its target of
  // 90.
  Tick();
  Tick();
  EXPECT_EQ(Y(), 90);
}

// The thumb covers 16 to 96, so 106 is on the track behind it. Paging is not animated: the box
// stands at 300 without a tick.
TEST_F(OwnedBarTest, TrackPressPagesTheBox) {
  const RECT thumb = mBar->GetThumbRect();
  Deliver(mBar, kEventButtonDown, 0, POINT{192, thumb.bottom + 10});
  EXPECT_EQ(Y(), 300);
  Deliver(mBar, kEventButtonUp, 0, POINT{192, thumb.bottom + 10});
}

TEST_F(OwnedBarTest, ThumbDragScrollsTheBox) {
  const RECT thumb = mBar->GetThumbRect();  // 300 x 268 / 1000 = 80
  ASSERT_EQ(thumb.bottom - thumb.top, 80);
  const POINT press = {192, thumb.top + 5};
  Deliver(mBar, kEventButtonDown, 0, press);
  // track = 300 - 80 - 32 = 188; 94 pixels ask for 94 x 700 / 188 = 350.
  Deliver(mBar, kEventMouseMove, 0, POINT{192, press.y + 94});
  Tick();
  EXPECT_EQ(Y(), 350);
  Deliver(mBar, kEventButtonUp, 0, press);
}

TEST_F(OwnedBarTest, WheelAndKeysOverTheBarReachTheBox) {
  // The cast through INT_PTR extends the sign, so the handler can read the delta back as -120; a
  // negative delta scrolls down.
  Deliver(mBar, kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 30);
  test::PressKey(mBar, VK_NEXT);
  // No time has passed since the wheel, so the box is still at 0 when the page is added. The
  // result is 300 and not 330.
  EXPECT_EQ(Y(), 300);
}

// While the thumb is held the bar has to stay, even with the pointer elsewhere, so the release
// decides whether it is hidden. It looks at the box and not at the bar: 400, 400 is outside the
// 200 x 300 box, while 100, 100 is beside the bar but inside the box.
TEST_F(OwnedBarTest, ReleaseOutsideTheBoxHidesAnAutoHideBar) {
  Deliver(mBox.get(), kEventMouseEnter);
  ASSERT_TRUE(mBar->IsVisible());
  const RECT thumb = mBar->GetThumbRect();
  Deliver(mBar, kEventButtonDown, 0, POINT{192, thumb.top + 5});
  Deliver(mBar, kEventButtonUp, 0, POINT{400, 400});
  EXPECT_FALSE(mBar->IsVisible());
  EXPECT_EQ(mBar->GetThumbState(), kControlStateNormal);

  // Released inside the box, it stays.
  Deliver(mBox.get(), kEventMouseLeave);
  Deliver(mBox.get(), kEventMouseEnter);
  ASSERT_TRUE(mBar->IsVisible());
  Deliver(mBar, kEventButtonDown, 0, POINT{192, thumb.top + 5});
  Deliver(mBar, kEventButtonUp, 0, POINT{100, 100});
  EXPECT_TRUE(mBar->IsVisible());
}

TEST_F(OwnedBarTest, MouseEnterMakesThePartsHot) {
  // The bar hides itself until the mouse enters the box, and this test sends the events to the bar
  // alone.
  mBar->SetVisible(true);
  Deliver(mBar, kEventMouseEnter);
  EXPECT_EQ(mBar->GetButton1State(), kControlStateHot);
  EXPECT_EQ(mBar->GetThumbState(), kControlStateHot);
  Deliver(mBar, kEventMouseLeave);
  EXPECT_EQ(mBar->GetButton2State(), kControlStateNormal);
  EXPECT_EQ(mBar->GetThumbState(), kControlStateNormal);
}

// The press leaves a repeat timer running when the box and its bar are destroyed. Eight ticks go
// past the sixth, where the first repeat would be due, so a timer left behind would call into the
// destroyed bar.
TEST_F(OwnedBarTest, DestroyingTheBoxDuringAHeldPressIsSafe) {
  Deliver(mBar, kEventButtonDown, 0, POINT{192, 295});
  mBox.reset();
  mBar = nullptr;
  for (int tick = 0; tick < 8; ++tick) Tick();
  SUCCEED() << "the repeat timer died with the bar";
  EXPECT_TRUE(TestClock().LiveIntervals().empty());
}

}  // namespace
}  // namespace ui

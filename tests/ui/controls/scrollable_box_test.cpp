// Scrollable boxes: ranges from the content, clamping, line, page, wheel,
// key and touch steps with their animations on the manual clock, hold-end,
// floating bars, hit-testing and painting through the scroll position.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/scrollable_box.h"
#include "ui/core/hlayout.h"
#include "ui/core/vlayout.h"

namespace ui {
namespace {

using test::Deliver;
using test::EventLog;
using test::FakeHost;
using test::TestClock;

// A child that records what the image-cache pass asks of it.
class CacheProbe : public Control {
 public:
  // Both calls are replaced by a mark, so no image is needed. The value keeps the last request,
  // and -1 tells a child the pass skipped from one it asked to unload.
  void LoadImageCache() override { mLoaded = 1; }
  void UnLoadImageCache() override { mLoaded = 0; }
  int mLoaded = -1;  // -1: never asked
};

// A vertical scrollable box of 200 x 300 at the origin, root of a fake
// window, holding `count` children of the given height.
class ScrollBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { TestClock().Reset(); }
  // The box is destroyed while the host it is attached to still exists, and only then is the
  // host's deferred work run.
  void TearDown() override {
    mBox.reset();
    mHost.FlushDeferred();
  }

  // Builds the box in the order the tests depend on: window, bar, extra attributes, children,
  // event watch, and layout last. A second call in the same test replaces the box, but the events
  // recorded in mScrolls are kept.
  ScrollableBox* Make(int count, int childHeight, const wchar_t* extra = nullptr) {
    mBox = std::make_unique<ScrollableBox>(new VLayout());
    mHost.mRoot = mBox.get();
    mBox->SetWindow(&mHost, nullptr, false);
    mBox->SetAttribute(L"vscrollbar", L"true");
    if (extra) mBox->ApplyAttributeList(extra);
    for (int i = 0; i < count; ++i) AddChild(childHeight);
    mScrolls.Watch(mBox.get(), kEventScrollChange);
    Arrange();
    return mBox.get();
  }
  // Takes a ready child or makes a plain one. Adding does not lay out the box: call Arrange before
  // reading ranges or positions.
  Control* AddChild(int height, Control* child = nullptr) {
    if (!child) child = new Control();
    child->SetFixedHeight(height);
    mBox->Add(child);
    return child;
  }
  void Arrange() { mBox->SetPos(mRect); }
  int Y() const { return mBox->GetScrollPos().cy; }
  int RangeY() const { return mBox->GetScrollRange().cy; }
  // Lets the animations run for ms milliseconds.
  void Run(double ms) {
    // Moves the clock and runs the timers once, so the animations are seen at the end of the step,
    // not at points within it.
    TestClock().AdvanceMs(ms);
    TestClock().RunTimers();
  }

  FakeHost mHost;
  EventLog mScrolls;
  RECT mRect = {0, 0, 200, 300};
  std::unique_ptr<ScrollableBox> mBox;
};

// The range is 10 x 100 - 300 = 700. Positions beyond either end are clamped, and both calls
// really move the box, hence two events.
TEST_F(ScrollBoxTest, RangeFromTheContentAndClamping) {
  Make(10, 100);
  EXPECT_EQ(RangeY(), 700);
  EXPECT_EQ(Y(), 0);
  mBox->SetScrollPos(SIZE{0, 900});
  EXPECT_EQ(Y(), 700);
  mBox->SetScrollPos(SIZE{0, -5});
  EXPECT_EQ(Y(), 0);
  EXPECT_EQ(mBox->GetScrollRange().cx, 0);
  EXPECT_EQ(mScrolls.Count(kEventScrollChange, mBox.get()), 2);
}

// The padding leaves a view of 300 - 20 - 30 = 250, so the range grows to 1000 - 250 = 750.
TEST_F(ScrollBoxTest, LayoutPaddingShrinksTheView) {
  Make(10, 100, L"padding=\"10,20,10,30\"");
  EXPECT_EQ(RangeY(), 750);
  // The first child starts below the top padding.
  EXPECT_EQ(mBox->GetItemAt(0)->GetPos().top, 20);
}

// The 200 pixels of content are less than the view. A request for 50 is clamped to 0, which is no
// change, so no event is sent.
TEST_F(ScrollBoxTest, ContentThatFitsHasNoRange) {
  Make(2, 100);
  EXPECT_EQ(RangeY(), 0);
  EXPECT_FALSE(mBox->HasVerticalScrollRange());
  mBox->SetScrollPos(SIZE{0, 50});
  EXPECT_EQ(Y(), 0);
  EXPECT_EQ(mScrolls.Count(kEventScrollChange), 0);
}

// Two children leave 200 pixels of content and no range, so the position of 500 has to go as well.
// It is not remembered for when the content grows again.
TEST_F(ScrollBoxTest, ShrinkingContentResetsPositionAndRange) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 500});
  while (mBox->GetCount() > 2) mBox->RemoveAt(mBox->GetCount() - 1);
  Arrange();
  EXPECT_EQ(RangeY(), 0);
  EXPECT_EQ(Y(), 0);
  // Growing again gives the range back, from position 0.
  for (int i = 0; i < 8; ++i) AddChild(100);
  Arrange();
  EXPECT_EQ(RangeY(), 700);
  EXPECT_EQ(Y(), 0);
}

TEST_F(ScrollBoxTest, SamePositionSendsNoEvent) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 100});
  mBox->SetScrollPos(SIZE{0, 100});
  mBox->SetScrollPosY(100);
  EXPECT_EQ(mScrolls.Count(kEventScrollChange), 1);
}

// A delta of -1 means a whole unit, and a positive one is a limit: the step is the smaller of
// delta and unit, so 10 gives 10 but 50 gives 30. A unit of 0 falls back to 20. The last rows stop
// at the ends, 20 - 30 at 0 and 690 + 30 at 700.
TEST_F(ScrollBoxTest, LineStepsWithoutAnimation) {
  struct Case {
    const wchar_t* unit;
    int delta;
    int start;
    bool down;
    int expected;
  };
  const Case cases[] = {
      {L"30", -1, 0, true, 30},    {L"30", 10, 0, true, 10},     {L"30", 50, 0, true, 30},
      {L"0", -1, 0, true, 20},     {L"30", -1, 100, false, 70},  {L"30", -1, 20, false, 0},
      {L"30", -1, 690, true, 700},
  };
  for (const Case& c : cases) {
    // The joined string is a temporary that lives until Make returns, which is long enough because
    // its attributes are applied inside the call.
    Make(10, 100, (std::wstring(L"vscrollunit=\"") + c.unit + L"\"").c_str());
    mBox->SetScrollPos(SIZE{0, c.start});
    if (c.down) {
      mBox->LineDown(c.delta, false);
    } else {
      mBox->LineUp(c.delta, false);
    }
    EXPECT_EQ(Y(), c.expected) << "unit " << c.unit << " delta " << c.delta << " from "
                               << c.start;
  }
}

TEST_F(ScrollBoxTest, LineStepsAtTheEndsDoNothing) {
  Make(10, 100);
  mBox->LineUp(-1, true);
  EXPECT_FALSE(mBox->IsScrollAnimating());
  mBox->SetScrollPos(SIZE{0, 700});
  // Moving to the end has recorded an event of its own, so the list is emptied before the steps
  // that must send none.
  mScrolls.entries.clear();
  mBox->LineDown(-1, true);
  mBox->LineDown(-1, false);
  EXPECT_FALSE(mBox->IsScrollAnimating());
  EXPECT_EQ(Y(), 700);
  EXPECT_TRUE(mScrolls.entries.empty());
}

// The three runs add up to 20 + 20 + 7 = 47 ms, the full length of the animation. After 40 ms the
// box must still be short of its target.
TEST_F(ScrollBoxTest, WheelNotchScrollsOneUnitAnimated) {
  Make(10, 100, L"vscrollunit=\"20\"");
  Deliver(mBox.get(), kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_TRUE(mBox->IsScrollAnimating());
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 20);
  // floor(sqrt(20 / 0.009)) = 47 ms: constant speed, then slowing to rest.
  Run(20);
  EXPECT_GT(Y(), 0);
  EXPECT_LT(Y(), 20);
  Run(20);
  EXPECT_LT(Y(), 20);
  Run(7);
  EXPECT_EQ(Y(), 20);
  EXPECT_FALSE(mBox->IsScrollAnimating());
}

// The notches are 5 ms apart, well within the 47 ms one of them takes. Each adds to the target of
// the running animation, giving 200 - 4 x 20 = 120; counted from the position reached so far, the
// box would stop short of it.
TEST_F(ScrollBoxTest, QuickNotchesAddUp) {
  Make(10, 100, L"vscrollunit=\"20\"");
  mBox->SetScrollPos(SIZE{0, 200});
  for (int i = 0; i < 4; ++i) {
    Deliver(mBox.get(), kEventScrollWheel, static_cast<WPARAM>(120));
    Run(5);
  }
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 120);
  Run(200);
  EXPECT_EQ(Y(), 120);
}

TEST_F(ScrollBoxTest, AnimationAskedBeyondTheRangeStopsAtTheEnd) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 690});
  mBox->LineDown(-1, true);  // towards 720
  Run(100);
  EXPECT_EQ(Y(), 700);
  EXPECT_FALSE(mBox->IsScrollAnimating()) << "a position outside the range stops the player";
}

// Without the stop, the line animation towards 30 would go on at its next timer call and pull the
// box away from 700. The run at the end of the test would show that.
TEST_F(ScrollBoxTest, SetScrollPosOutsideTheRangeStopsALineAnimation) {
  Make(10, 100);
  mBox->LineDown(-1, true);
  ASSERT_TRUE(mBox->IsScrollAnimating());
  mBox->SetScrollPos(SIZE{0, 900});
  EXPECT_FALSE(mBox->IsScrollAnimating());
  EXPECT_EQ(Y(), 700);
  Run(100);
  EXPECT_EQ(Y(), 700);
}

// Pages and Home take effect at once, so they are checked without running the clock, while the
// arrow keys are animated and need a Run. The third page would reach 900 and is clamped to 700;
// the page back gives 400.
TEST_F(ScrollBoxTest, PagesHomeAndKeys) {
  Make(10, 100);
  test::PressKey(mBox.get(), VK_NEXT);
  EXPECT_EQ(Y(), 300);
  test::PressKey(mBox.get(), VK_NEXT);
  test::PressKey(mBox.get(), VK_NEXT);
  EXPECT_EQ(Y(), 700);
  test::PressKey(mBox.get(), VK_PRIOR);
  EXPECT_EQ(Y(), 400);
  test::PressKey(mBox.get(), VK_HOME);
  EXPECT_EQ(Y(), 0);
  test::PressKey(mBox.get(), VK_DOWN);
  EXPECT_EQ(mBox->GetScrollAnimationTarget(), 30);
  Run(100);
  EXPECT_EQ(Y(), 30);
  test::PressKey(mBox.get(), VK_UP);
  Run(100);
  EXPECT_EQ(Y(), 0);
}

// The scroll position jumps to the end at once. Only the render offset is animated, from minus the
// distance travelled up to 0, so code that reads the position during the slide already gets the
// final value.
TEST_F(ScrollBoxTest, EndSlidesTheContentIntoPlace) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 600});
  test::PressKey(mBox.get(), VK_END);
  EXPECT_EQ(Y(), 700);
  // floor(sqrt(100 / 0.0009)) = 333 ms from -100 to 0.
  EXPECT_EQ(mBox->GetRenderOffset().y, -100);
  Run(150);
  EXPECT_LT(mBox->GetRenderOffset().y, 0);
  EXPECT_GT(mBox->GetRenderOffset().y, -100);
  // 150 + 184 = 334 ms, just past the 333 ms of the slide.
  Run(184);
  EXPECT_EQ(mBox->GetRenderOffset().y, 0);

  // A long way is capped at 650 ms.
  mBox->HomeUp();
  mBox->EndDown(false, true);
  // From the top the way is 700, for which the formula would give 881 ms. The cap shows in the two
  // runs that follow: not yet at rest after 649 ms, at rest after 650.
  EXPECT_EQ(mBox->GetRenderOffset().y, -700);
  Run(649);
  EXPECT_LT(mBox->GetRenderOffset().y, 0);
  Run(1);
  EXPECT_EQ(mBox->GetRenderOffset().y, 0);

  // Without animation the offset stays.
  mBox->HomeUp();
  mBox->EndDown(true, false);
  EXPECT_EQ(Y(), 700);
  EXPECT_EQ(mBox->GetRenderOffset().y, 0);
}

// The content follows the finger: from 100, moving 40 up gives 140, and coming back 10 gives 130.
// Pointer moves count just like touch moves while the touch is down.
TEST_F(ScrollBoxTest, TouchDragFollowsTheFinger) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 100});
  Deliver(mBox.get(), kEventTouchDown, 0, POINT{50, 100});
  // The box takes the mouse focus for the length of the drag and gives it up with the release.
  EXPECT_TRUE(mBox->IsMouseFocused());
  Deliver(mBox.get(), kEventTouchMove, 0, POINT{50, 60});  // finger up: content up
  EXPECT_EQ(Y(), 140);
  Deliver(mBox.get(), kEventPointerMove, 0, POINT{50, 70});
  EXPECT_EQ(Y(), 130);
  Deliver(mBox.get(), kEventTouchMove, 0, POINT{50, 70});  // no movement
  EXPECT_EQ(Y(), 130);
  Deliver(mBox.get(), kEventTouchUp, 0, POINT{50, 70});
  EXPECT_FALSE(mBox->IsMouseFocused());
  Deliver(mBox.get(), kEventTouchMove, 0, POINT{50, 0});
  EXPECT_EQ(Y(), 130) << "no drag after the release";
}

// Whether the box follows growing content depends on where it stood. At the end it moves from 700
// to the new end of 800; at 300 it stays there while the range grows to 900.
TEST_F(ScrollBoxTest, HoldEndKeepsTheBottom) {
  Make(10, 100, L"holdend=\"true\"");
  mBox->EndDown(false, false);
  AddChild(100);
  Arrange();
  EXPECT_EQ(RangeY(), 800);
  EXPECT_EQ(Y(), 800);
  mBox->SetScrollPos(SIZE{0, 300});
  AddChild(100);
  Arrange();
  EXPECT_EQ(RangeY(), 900);
  EXPECT_EQ(Y(), 300);
}

// The bar lies in the same place in both modes. Only the width left for the children differs: the
// full 200 under a floating bar, 200 - 14 = 186 beside a fixed one.
TEST_F(ScrollBoxTest, FloatingBarsTakeNoRoomFromTheContent) {
  for (bool isFloat : {true, false}) {
    Make(10, 100, isFloat ? nullptr : L"scrollbarfloat=\"false\"");
    mBox->GetVerticalScrollBar()->SetFixedWidth(14);
    // The new bar width takes effect only with the next layout.
    Arrange();
    ASSERT_EQ(RangeY(), 700);
    EXPECT_EQ(mBox->GetItemAt(0)->GetPos().right, isFloat ? 200 : 186) << isFloat;
    EXPECT_EQ(mBox->GetVerticalScrollBar()->GetPos(), (RECT{186, 0, 200, 300}));
  }
}

// The four numbers are left, top, right and bottom. A bar of 16 therefore spans 181 to 197 across
// and 5 to 293 down.
TEST_F(ScrollBoxTest, ScrollBarPaddingPlacesTheBar) {
  Make(10, 100, L"scrollbarpadding=\"0,5,3,7\"");
  EXPECT_EQ(mBox->GetVerticalScrollBar()->GetPos(), (RECT{200 - 3 - 16, 5, 197, 293}));
  // Values shorter than four numbers read only what is there.
  struct Case {
    const wchar_t* value;
    RECT padding;
  };
  const Case cases[] = {{L"4", {4, 0, 0, 0}}, {L"4,", {4, 0, 0, 0}}, {L"", {0, 0, 0, 0}},
                        {L"1,2,3", {1, 2, 3, 0}}};
  for (const Case& c : cases) {
    mBox->SetAttribute(L"scrollbarpadding", c.value);
    EXPECT_EQ(mBox->GetScrollBarPadding(), c.padding) << c.value;
  }
  mBox->SetAttribute(L"vscrollunit", L"");
  EXPECT_EQ(mBox->GetVerticalScrollUnit(), 0);
  mBox->LineDown(-1, false);
  // A unit of 0 does not freeze the box: a line step then uses the fixed kZeroUnitStep.
  EXPECT_EQ(Y(), ScrollableBox::kZeroUnitStep);
}

// The arithmetic at four display scales: content of ten 100-pixel children
// (scaled with their height) in a 300-pixel box.
TEST_F(ScrollBoxTest, ArithmeticAtDpiScales) {
  struct Case {
    int scale;
    int range, unit, barWidth, thumb, halfwayThumbTop;
  };
  // At 125 per cent the children are 125 high, so the range is 1250 - 300 = 950. The unit of 37.5
  // rounds to 38 and the bar width of 17.5 to 18. The thumb is 300 x 300 / 1250 = 72, and halfway
  // it starts at (300 - 72) / 2 = 114. At 80 per cent the thumb of 112.5 is cut to 112.
  const Case cases[] = {
      {100, 700, 30, 14, 90, 105},
      {125, 950, 38, 18, 72, 114},
      {150, 1200, 45, 21, 60, 120},
      {80, 500, 24, 11, 112, 94},
  };
  for (const Case& c : cases) {
    // The scale has to be set before the box is built, because attributes are scaled when they are
    // applied.
    test::ScopedDpiScale scale(c.scale);
    mBox = std::make_unique<ScrollableBox>(new VLayout());
    mHost.mRoot = mBox.get();
    mBox->SetWindow(&mHost, nullptr, false);
    mBox->SetAttribute(L"vscrollunit", L"30");
    mBox->SetAttribute(L"vscrollbarstyle",
                       L"width=\"14\" thumbminlength=\"30\" showbutton1=\"false\" "
                       L"showbutton2=\"false\"");
    for (int i = 0; i < 10; ++i) {
      auto* child = new Control();
      // Set as an attribute so that the height is scaled like the other lengths.
      child->SetAttribute(L"height", L"100");
      mBox->Add(child);
    }
    Arrange();
    EXPECT_EQ(RangeY(), c.range) << c.scale;
    mBox->LineDown(-1, false);
    EXPECT_EQ(Y(), c.unit) << c.scale;
    ScrollBar* bar = mBox->GetVerticalScrollBar();
    EXPECT_EQ(bar->GetFixedWidth(), c.barWidth) << c.scale;
    EXPECT_EQ(bar->GetPos(), (RECT{200 - c.barWidth, 0, 200, 300})) << c.scale;
    mBox->SetScrollPos(SIZE{0, c.range / 2});
    const RECT thumb = bar->GetThumbRect();
    EXPECT_EQ(thumb.bottom - thumb.top, c.thumb) << c.scale;
    EXPECT_EQ(thumb.top, c.halfwayThumbTop) << c.scale;
    // Destroys the box before the scale it was built under ends.
    mBox.reset();
  }
}

// With only a horizontal range, the vertical keys and the wheel move the box sideways. These steps
// are not animated, so no clock runs between the checks. A page is the width of 200: 50 + 200 =
// 250.
TEST_F(ScrollBoxTest, HorizontalBoxScrollsWithKeysAndWheel) {
  mBox = std::make_unique<ScrollableBox>(new HLayout());
  mHost.mRoot = mBox.get();
  mBox->SetWindow(&mHost, nullptr, false);
  mBox->SetAttribute(L"hscrollbar", L"true");
  mBox->SetAttribute(L"hscrollunit", L"25");
  for (int i = 0; i < 5; ++i) {
    auto* child = new Control();
    child->SetFixedWidth(100);
    mBox->Add(child);
  }
  Arrange();
  // Five children of 100 in a box 200 wide leave 300 to scroll.
  ASSERT_EQ(mBox->GetScrollRange().cx, 300);
  EXPECT_EQ(mBox->GetHorizontalScrollBar()->GetFixedHeight(), 16);
  EXPECT_EQ(mBox->GetHorizontalScrollBar()->GetPos(), (RECT{0, 284, 200, 300}));
  test::PressKey(mBox.get(), VK_DOWN);
  EXPECT_EQ(mBox->GetScrollPos().cx, 25);
  Deliver(mBox.get(), kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_EQ(mBox->GetScrollPos().cx, 50);
  test::PressKey(mBox.get(), VK_NEXT);
  EXPECT_EQ(mBox->GetScrollPos().cx, 250);
  test::PressKey(mBox.get(), VK_END);
  EXPECT_EQ(mBox->GetScrollPos().cx, 300);
  test::PressKey(mBox.get(), VK_UP);
  EXPECT_EQ(mBox->GetScrollPos().cx, 275);
  test::PressKey(mBox.get(), VK_HOME);
  EXPECT_EQ(mBox->GetScrollPos().cx, 0);
  EXPECT_EQ(mBox->GetScrollPos().cy, 0);
}

TEST_F(ScrollBoxTest, HitTestingThroughTheScrollPosition) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 450});
  POINT point = {50, 20};  // content y 470: the fifth child
  // Accepts the first control offered, so the result shows the order and the hit-testing of the
  // search itself.
  auto visitor = [](Control* control, LPVOID) -> Control* { return control; };
  Control* found = mBox->FindControl(visitor, &point, kFindVisible | kFindHitTest | kFindTopFirst);
  EXPECT_EQ(found, mBox->GetItemAt(4));
  // The bar lies over the content and is found first.
  mBox->GetVerticalScrollBar()->SetVisible(true);
  // x 195 lies in the bar's strip from 184 to 200, where the children lie too because the bar
  // floats.
  POINT onBar = {195, 20};
  EXPECT_EQ(mBox->FindControl(visitor, &onBar, kFindVisible | kFindHitTest | kFindTopFirst),
            mBox->GetVerticalScrollBar());
  POINT outside = {250, 20};
  EXPECT_EQ(mBox->FindControl(visitor, &outside, kFindVisible | kFindHitTest), nullptr);
}

// A child moves with the content and reports the box's position. The bar keeps its place in the
// window and must report 0, or it would be treated as if it scrolled away with the content.
TEST_F(ScrollBoxTest, ChildrenFindTheirScrollOffset) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 250});
  const POINT offset = mBox->GetItemAt(3)->GetScrollOffset();
  EXPECT_EQ(offset.y, 250);
  EXPECT_EQ(mBox->GetVerticalScrollBar()->GetScrollOffset().y, 0) << "the bar floats";
}

TEST_F(ScrollBoxTest, PaintsTheChildrenShiftedAndClipped) {
  Make(10, 100);
  for (int i = 0; i < 10; ++i) {
    // Neighbouring children differ in colour, so a wrong shift shows up as the wrong colour.
    mBox->GetItemAt(i)->SetAttribute(L"bkcolor", i % 2 ? test::kBlueName : test::kRedName);
  }
  mBox->SetAttribute(L"padding", L"0,20,0,0");
  Arrange();
  mBox->SetScrollPos(SIZE{0, 150});
  // The surface is 40 pixels higher than the box, so anything painted below the box can be
  // counted.
  auto render = test::MakeContext(200, 340);
  mBox->AlphaPaint(render.get(), RECT{0, 0, 200, 340});
  // Content y = window y - 20 + 150: window 40 -> content 170 (child 1, blue);
  // window 150 -> 280 (child 2, red).
  EXPECT_EQ(test::CountColoured(render.get(), RECT{0, 40, 150, 60}, test::kBlue), 150 * 20);
  EXPECT_EQ(test::CountColoured(render.get(), RECT{0, 140, 150, 160}, test::kRed), 150 * 20);
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 0, 200, 20}), 0) << "padding clipped";
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 300, 200, 340}), 0) << "below the box";
}

TEST_F(ScrollBoxTest, ImageCachePassFollowsTheView) {
  mBox = std::make_unique<ScrollableBox>(new VLayout());
  mHost.mRoot = mBox.get();
  mBox->SetWindow(&mHost, nullptr, false);
  mBox->SetAttribute(L"vscrollbar", L"true");
  std::vector<CacheProbe*> probes;
  for (int i = 0; i < 40; ++i) {
    probes.push_back(new CacheProbe());
    AddChild(100, probes.back());
  }
  Arrange();
  mBox->SetScrollPos(SIZE{0, 2000});
  // Visible 2000..2300, kept 1270..3030: children 12 to 30.
  for (int i = 0; i < 40; ++i) {
    // A child is kept if any part of it lies in the kept span: child 12 covers 1200 to 1300 and
    // child 30 covers 3000 to 3100. The others must be 0 and not -1, so the pass has to ask every
    // child, including those far away.
    const int expected = (i >= 12 && i <= 30) ? 1 : 0;
    EXPECT_EQ(probes[i]->mLoaded, expected) << "child " << i;
  }
}

// The box shows and hides a bar on mouse enter and leave only while the bar is set to hide itself.
// Otherwise its visibility is left alone, which here means it stays hidden.
TEST_F(ScrollBoxTest, BarsFollowTheMouseWhenAutoHidden) {
  Make(10, 100);
  ScrollBar* bar = mBox->GetVerticalScrollBar();
  EXPECT_FALSE(bar->IsVisible());
  Deliver(mBox.get(), kEventMouseEnter);
  EXPECT_TRUE(bar->IsVisible());
  Deliver(mBox.get(), kEventMouseLeave);
  EXPECT_FALSE(bar->IsVisible());
  bar->SetAutoHideScroll(false);
  Deliver(mBox.get(), kEventMouseEnter);
  EXPECT_FALSE(bar->IsVisible()) << "not auto-hidden: the box does not show it";
}

TEST_F(ScrollBoxTest, RemovingTheBarsDropsTheRanges) {
  Make(10, 100);
  mBox->SetScrollPos(SIZE{0, 300});
  // Switching the attribute off removes the bar and, with it, the position and range.
  mBox->SetAttribute(L"vscrollbar", L"false");
  EXPECT_EQ(mBox->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(Y(), 0);
  EXPECT_EQ(RangeY(), 0);
  // Steps, pages and End are still called without a bar, so each must cope with a null bar and
  // leave the position at 0.
  mBox->LineDown(-1, false);
  mBox->PageDown();
  mBox->EndDown(true, true);
  EXPECT_EQ(Y(), 0);
}

}  // namespace
}  // namespace ui

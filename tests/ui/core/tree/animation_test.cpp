// Animation curves stepped with a manual clock: values at exact times, end
// values at the stated times, and timers that die with their owner.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/core/tree/manual_clock.h"
#include "ui/core/animation_manager.h"
#include "ui/core/animation_player.h"
#include "ui/core/control.h"

namespace ui {
namespace {

using test::TestClock;

// GoogleTest builds a new fixture for each test, so mNowMs begins at 0 again, while the manual
// clock is shared and has to be set back in SetUp. Both must start from zero together, because
// StepTo works out its advance from mNowMs.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { TestClock().Reset(); }

  // Advances the clock to an absolute time since the start and runs the due
  // step timers.
  void StepTo(double ms) {
    // The clock takes a difference, so StepTo(75) after StepTo(50) advances it by 25 ms. Times
    // within a test must not go down, and a direct AdvanceMs call would leave mNowMs behind.
    TestClock().AdvanceMs(ms - mNowMs);
    mNowMs = ms;
    // A due step timer runs once here however long the gap was: the linear test below gets exactly
    // one value for each StepTo.
    TestClock().RunTimers();
  }

  double mNowMs = 0;
};

TEST_F(AnimationTest, HotFadeFollowsItsCurveAndEndsAt250Ms) {
  Control control;
  AnimationPlayer* hot = control.GetAnimationManager().SetFadeHot(true);
  ASSERT_NE(nullptr, hot);
  hot->Continue();
  EXPECT_TRUE(hot->IsPlaying());
  // Continue arms the timer but takes no step, so alpha still has the start value until the clock
  // moves.
  EXPECT_EQ(0, control.GetHotAlpha());

  const struct {
    double ms;
    // The curve is not a straight line, which would give 51 at 50 ms instead of 34. The point at
    // 249 ms makes sure that 255 does not arrive early.
    int alpha;
  } curve[] = {{50, 34}, {75, 76}, {100, 123}, {150, 196}, {200, 240}, {249, 254}};
  for (const auto& point : curve) {
    StepTo(point.ms);
    EXPECT_EQ(point.alpha, control.GetHotAlpha()) << point.ms << " ms";
    EXPECT_TRUE(hot->IsPlaying());
  }
  StepTo(250);
  EXPECT_EQ(255, control.GetHotAlpha());
  EXPECT_FALSE(hot->IsPlaying());
  EXPECT_TRUE(TestClock().LiveIntervals().empty());
}

TEST_F(AnimationTest, ReverseContinueTurnsBackFromTheMirroredTime) {
  Control control;
  AnimationPlayer* hot = control.GetAnimationManager().SetFadeHot(true);
  hot->Continue();
  StepTo(100);
  EXPECT_EQ(123, control.GetHotAlpha());

  hot->ReverseContinue();
  // The time is mirrored, not the value: 250 - 100 = 150 ms count as elapsed. Alpha is then 255
  // minus the curve at 150 ms, so it jumps from 123 to 59 instead of going on from 123.
  EXPECT_DOUBLE_EQ(150.0, hot->GetElapsedMillSeconds());
  EXPECT_EQ(255 - 196, control.GetHotAlpha());
  // 99 ms after the turn the elapsed time is 249 ms, one short of the end, so alpha must be low
  // but not yet 0.
  StepTo(199);
  EXPECT_LT(control.GetHotAlpha(), 59);
  EXPECT_GT(control.GetHotAlpha(), 0);
  StepTo(200);  // the reversed run had 100 ms left
  EXPECT_EQ(0, control.GetHotAlpha());
  EXPECT_FALSE(hot->IsPlaying());
}

TEST_F(AnimationTest, FirstReverseContinuePlaysTheWholeWayBack) {
  Control control;
  AnimationPlayer* hot = control.GetAnimationManager().SetFadeHot(true);
  hot->ReverseContinue();
  // Nothing has played yet, so there is no time to mirror: the run starts at 0 ms and takes the
  // full 250 ms from 255 down to 0.
  EXPECT_DOUBLE_EQ(0.0, hot->GetElapsedMillSeconds());
  StepTo(50);
  EXPECT_EQ(255 - 34, control.GetHotAlpha());
  StepTo(250);
  EXPECT_EQ(0, control.GetHotAlpha());

  // StartPlayer on the reversed player runs from the swapped start again.
  hot->StartPlayer();
  EXPECT_FALSE(hot->IsReversed());
  EXPECT_EQ(255, hot->GetStartValue());
  // The restart happened at 250 ms, so this is 50 ms into the new run.
  StepTo(300);
  EXPECT_EQ(255 - 34, control.GetHotAlpha());
}

TEST_F(AnimationTest, FadeAlphaAppearsAndDisappears) {
  Control control;
  control.GetAnimationManager().SetFadeAlpha(true);
  // Turning the fade on already makes the control transparent, so that the first appearance can
  // start from 0.
  EXPECT_EQ(0, control.GetAlpha());

  control.SetFadeVisible(true);
  EXPECT_TRUE(control.IsVisible());
  StepTo(249);
  EXPECT_LT(control.GetAlpha(), 255);
  StepTo(250);
  EXPECT_EQ(255, control.GetAlpha());

  control.SetFadeVisible(false);
  EXPECT_TRUE(control.IsVisible());  // hidden only when the fade ends
  // The fade out began at 250 ms, so this is 150 ms into it and 100 ms remain.
  StepTo(400);
  EXPECT_TRUE(control.IsVisible());
  StepTo(500);
  EXPECT_EQ(0, control.GetAlpha());
  EXPECT_FALSE(control.IsVisible());

  control.GetAnimationManager().SetFadeAlpha(false);
  // The fade out left alpha at 0. Switching the fade off has to restore 255, or the control would
  // stay transparent when shown again.
  EXPECT_EQ(255, control.GetAlpha());
}

TEST_F(AnimationTest, DisappearWithoutFadesHidesAtOnce) {
  Control control;
  control.GetAnimationManager().SetFadeHot(true);  // never part of Disappear
  control.SetFadeVisible(false);
  EXPECT_FALSE(control.IsVisible());
}

TEST_F(AnimationTest, SizeFadeAndSlideDurationsFollowTheirFactors) {
  Control control;
  control.SetFixedWidth(200);
  control.SetFixedHeight(200);
  AnimationPlayer* width = control.GetAnimationManager().SetFadeWidth(true);
  width->Continue();
  EXPECT_EQ(890, width->GetTotalMillSeconds());
  EXPECT_EQ(4, width->GetTimerInterval());
  EXPECT_EQ(std::vector<int>{4}, TestClock().LiveIntervals());
  StepTo(889);
  EXPECT_LT(control.GetFixedWidth(), 200);
  StepTo(890);
  EXPECT_EQ(200, control.GetFixedWidth());

  AnimationPlayer* slide = control.GetAnimationManager().SetFadeInoutY(true, false);
  EXPECT_EQ(200, slide->GetStartValue());
  slide->Continue();
  EXPECT_EQ(333, slide->GetTotalMillSeconds());
  // StepTo takes absolute times and the slide started at 890 ms, so its end is the sum of both
  // durations.
  StepTo(890 + 333);
  EXPECT_EQ(0, control.GetRenderOffset().y);
}

TEST_F(AnimationTest, SlideOfAControlWithoutWidthStartsAtMinus100) {
  Control control;
  control.SetFixedWidth(0);
  AnimationPlayer* slide = control.GetAnimationManager().SetFadeInoutX(true, true);
  // The second argument chooses the side: true starts at the negative distance, false at the
  // positive one. Here the width is 0, so 100 stands in for the distance.
  EXPECT_EQ(-100, slide->GetStartValue());
  EXPECT_EQ(0, slide->GetEndValue());
  slide = control.GetAnimationManager().SetFadeInoutX(true, false);
  EXPECT_EQ(100, slide->GetStartValue());
}

TEST_F(AnimationTest, ZeroTotalTimeJumpsToTheEnd) {
  AnimationPlayer player;
  std::vector<int> values;
  int completions = 0;
  player.SetStartValue(10);
  player.SetEndValue(90);
  player.SetTotalMillSeconds(0);
  player.SetSpeedUpRatio(0.3);
  player.SetSpeedDownRatio(0.7);
  player.SetCallback([&](int value) { values.push_back(value); });
  player.SetCompleteCallback([&]() { ++completions; });
  player.Continue();
  // Without a duration, Continue itself delivers the end value and the completion, before a timer
  // can run. The start value 10 is not reported.
  EXPECT_EQ(std::vector<int>{90}, values);
  EXPECT_EQ(1, completions);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(TestClock().LiveIntervals().empty());

  // A linear player without a total time has no duration either.
  AnimationPlayer linear;
  // Both players append to the same vector, so the 90 of the first one has to go.
  values.clear();
  linear.SetStartValue(0);
  linear.SetEndValue(5);
  linear.SetCallback([&](int value) { values.push_back(value); });
  linear.Continue();
  EXPECT_EQ(std::vector<int>{5}, values);
}

TEST_F(AnimationTest, LinearPlayerWithATotalTime) {
  AnimationPlayer player;
  std::vector<int> values;
  player.SetStartValue(0);
  player.SetEndValue(100);
  player.SetTotalMillSeconds(200);
  player.SetCallback([&](int value) { values.push_back(value); });
  player.Continue();
  StepTo(50);
  StepTo(100);
  StepTo(200);
  // 50 of 200 ms give 25 of 100. There is no leading 0, because Continue does not report the start
  // value.
  EXPECT_EQ((std::vector<int>{25, 50, 100}), values);
}

TEST_F(AnimationTest, EqualStartAndEndCompletesWithoutAStep) {
  AnimationPlayer player;
  int steps = 0;
  int completions = 0;
  player.SetStartValue(7);
  player.SetEndValue(7);
  player.SetTotalMillSeconds(100);
  player.SetCallback([&](int) { ++steps; });
  player.SetCompleteCallback([&]() { ++completions; });
  player.Continue();
  EXPECT_EQ(0, steps);
  // No value changes, so the step callback is skipped, but completion must still be reported to
  // code that waits for the end.
  EXPECT_EQ(1, completions);
}

TEST_F(AnimationTest, StepTimersDieWithTheirControl) {
  auto control = std::make_unique<Control>();
  control->GetAnimationManager().SetFadeHot(true)->Continue();
  ASSERT_EQ(1u, TestClock().LiveIntervals().size());
  control.reset();
  EXPECT_TRUE(TestClock().LiveIntervals().empty());
  StepTo(100);  // nothing left to run on the destroyed control
  EXPECT_EQ(0, TestClock().RunTimers());
}

TEST_F(AnimationTest, MouseEnterAndLeaveDriveTheHotFade) {
  Control control;
  control.SetStateColor(kControlStateHot, L"tree_test_hot");
  // Setting a hot colour is enough to create the hot player; the mouse events below only start and
  // reverse it.
  ASSERT_NE(nullptr, control.GetAnimationManager().GetAnimationPlayer(kAnimationHot));
  control.SendEvent(kEventMouseEnter);
  StepTo(250);
  EXPECT_EQ(255, control.GetHotAlpha());
  control.SendEvent(kEventMouseLeave);
  StepTo(500);
  EXPECT_EQ(0, control.GetHotAlpha());
  EXPECT_EQ(kControlStateNormal, control.GetState());
}

}  // namespace
}  // namespace ui

/*
 * Moves an integer along a curve of real elapsed time. StartPlayer, Continue and ReverseContinue
 * set direction and elapsed time, then enter StartTimer, which first derives the curve in
 * InitFactor, plays one step and registers a repeating clock timer. Each tick adds the measured
 * time, turns it into a value and hands a changed value to the step callback; reaching the end
 * runs Complete. Callbacks may destroy the player, so weak flags are checked before members are
 * touched again.
 */
#include "ui/core/animation_player.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "ui/core/animation_clock.h"

namespace ui {

AnimationPlayerBase::AnimationPlayerBase() = default;

AnimationPlayerBase::~AnimationPlayerBase() {
  mTimerFlag.Cancel();
}

// Resets values, timing and direction, but leaves the callbacks, mFirstRun and a registered timer
// as they are.
void AnimationPlayerBase::Init() {
  mStartValue = 0;
  mEndValue = 0;
  mCurrentValue = 0;
  mTotalMillSeconds = -1;
  mElapsedMillSeconds = 0;
  mTimerInterval = 0;
  mLastCounter = 0;
  mFrequency = 0;
  mPlaying = false;
  mReversed = false;
}

void AnimationPlayerBase::StartPlayer() {
  mTimerFlag.Cancel();
  mElapsedMillSeconds = 0;
  mReversed = false;
  StartTimer();
}

void AnimationPlayerBase::StopPlayer() {
  mTimerFlag.Cancel();
}

// Keeps the position while the direction flips. On a linear run from 0 to 100 in 200 ms, turning
// at 50 ms (value 25) gives start 100, end 0 and elapsed 150, which is again 25, with 50 ms left
// to play.
void AnimationPlayerBase::TurnAround() {
  std::swap(mStartValue, mEndValue);
  mCurrentValue = mStartValue;
  mElapsedMillSeconds = mTotalMillSeconds - mElapsedMillSeconds;
  // A total still at -1 would give a negative time here, so it is clamped to the start.
  if (mElapsedMillSeconds < 0) mElapsedMillSeconds = 0;
}

void AnimationPlayerBase::Continue() {
  mTimerFlag.Cancel();
  if (mReversed) TurnAround();
  mReversed = false;
  mFirstRun = false;
  StartTimer();
}

void AnimationPlayerBase::ReverseContinue() {
  mTimerFlag.Cancel();
  // Turns only when not already reversed, so a second call in a row goes on backward instead of
  // flipping forward again.
  if (!mReversed) TurnAround();
  // A player that never ran plays its whole way back.
  if (mFirstRun) mElapsedMillSeconds = 0;
  mReversed = true;
  mFirstRun = false;
  StartTimer();
}

void AnimationPlayerBase::StartTimer() {
  AnimationClock* clock = AnimationClock::Get();
  mFrequency = clock->GetFrequency();
  // Taken afresh at each start, so time spent stopped does not count as played.
  mLastCounter = clock->GetCounter();
  mPlaying = true;
  // With no distance to cover, only the completion callback runs; no step is delivered. This also
  // keeps the interval division below from dividing by zero.
  if (mEndValue == mStartValue) {
    Complete();
    return;
  }
  if (mTotalMillSeconds == 0) {
    // No time to play: deliver the end value at once instead of dividing by
    // a zero duration.
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    const int end = mEndValue;
    if (mPlayCallback) mPlayCallback(end);
    if (alive.expired()) return;
    mCurrentValue = end;
    Complete();
    return;
  }
  // Aims at about one tick per unit of change: 300 ms over 100 units gives 3 ms. The division is
  // integral, so 100 ms over 255 units gives 0 and is raised to 1.
  mTimerInterval = mTotalMillSeconds / std::abs(mEndValue - mStartValue);
  if (mTimerInterval <= 0) mTimerInterval = 1;

  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  Play();
  if (alive.expired() || !mPlaying) return;  // done (or gone) in the first step
  // Bound to mTimerFlag, which StartPlayer, Continue and ReverseContinue cancel before they get
  // here, so an earlier timer does not step alongside this one.
  clock->AddRepeatingTimer(mTimerFlag.ObtainWeakFlag(), ToWeakCallback([this]() { Play(); }),
                           mTimerInterval);
}

void AnimationPlayerBase::Play() {
  AnimationClock* clock = AnimationClock::Get();
  const int64_t now = clock->GetCounter();
  if (mFrequency > 0) {
    // Counter ticks become milliseconds: 50000 ticks at 10000000 per second add 5 ms. A late tick
    // simply adds more, so the duration holds even when timers lag.
    mElapsedMillSeconds += static_cast<double>(now - mLastCounter) * 1000.0 / mFrequency;
  }
  mLastCounter = clock->GetCounter();

  const int value = GetCurrentValue();
  if (mPlayCallback) {
    const bool reached = (mEndValue > mStartValue && value >= mEndValue) ||
                         (mEndValue < mStartValue && value <= mEndValue);
    // A step callback may destroy the control that owns this player.
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    if (reached) {
      const int end = mEndValue;
      mPlayCallback(end);
      if (alive.expired()) return;
      Complete();
      if (alive.expired()) return;
      mCurrentValue = end;
      return;
    }
    // Neighbouring ticks often truncate to the same integer; the callback is spared those repeats.
    if (value != mCurrentValue) {
      mPlayCallback(value);
      if (alive.expired()) return;
    }
  }
  mCurrentValue = value;
}

// The playing mark is cleared before the callback runs, so StartTimer can tell after its first
// step that no timer is needed.
void AnimationPlayerBase::Complete() {
  mTimerFlag.Cancel();
  mPlaying = false;
  if (mCompleteCallback) {
    // Run a copy: the callback may replace itself or destroy this player.
    AnimationCompleteCallback callback = mCompleteCallback;
    callback();
  }
}

AnimationPlayer::AnimationPlayer() = default;

void AnimationPlayer::Init() {
  AnimationPlayerBase::Init();
  mSpeedUpRatio = 0;
  mSpeedDownRatio = 0;
  mSpeedUpMillSeconds = 0;
  mLinearSpeed = 0;
  mLinearMillSeconds = 0;
  mSpeedDownMillSeconds = 0;
  mSpeedUpFactor = 0;
  mSpeedDownFactor = 0;
  mSpeedDownStartSpeed = 0;
  mMaxTotalMillSeconds = 1000000;
}

void AnimationPlayer::SetSpeedUpFactor(double factor) {
  mSpeedUpFactor = factor;
}

void AnimationPlayer::SetSpeedDownFactor(double factor) {
  mSpeedDownFactor = factor;
}

// InitFactor must come first: it settles mTotalMillSeconds, which the base uses for its zero test
// and its interval.
void AnimationPlayer::StartTimer() {
  InitFactor();
  AnimationPlayerBase::StartTimer();
}

// The ratios a and d are shares of the total time. For distance 100, total 200 and a = d = 0.25,
// the factor is 100 / (0.375 * 40000), about 0.00667. Speeding up covers 16.7 in 50 ms, the linear
// part 66.7 in 100 ms and slowing down 16.7 in 50 ms.
void AnimationPlayer::InitFactor() {
  const double distance = std::fabs(static_cast<double>(mEndValue) - mStartValue);
  const double a = mSpeedUpRatio;
  const double d = mSpeedDownRatio;
  mSpeedUpMillSeconds = 0;
  mSpeedDownMillSeconds = 0;

  if (a == 0 && d == 0) {
    // Linear. Without a total time (nothing sets a linear speed) the player
    // has no duration: it jumps to its end.
    if (mTotalMillSeconds < 0) mTotalMillSeconds = 0;
    mLinearSpeed = mTotalMillSeconds > 0 ? distance / mTotalMillSeconds : 0;
    mLinearMillSeconds = mTotalMillSeconds;
    return;
  }

  for (;;) {
    const double total = mTotalMillSeconds;
    if (mTotalMillSeconds > 0) {
      if (a != 0) {
        mSpeedUpFactor = distance / ((2 * a * (1 - a - d) + a * a + a * d) * total * total);
      } else if (d != 0) {
        mSpeedDownFactor = -distance / ((2 * d * (1 - a - d) + d * d + a * d) * total * total);
      }
    }
    double k = 0;
    // k ties the phases together: 2 * k * total is the speed at the end of the speed-up, through
    // the linear part and at the start of the slow-down. The factor -k / d brings that speed to
    // exactly zero at the end.
    if (mSpeedUpFactor != 0 && a != 0) {
      k = mSpeedUpFactor * a;
      if (d != 0) mSpeedDownFactor = -k / d;
    } else if (mSpeedDownFactor != 0 && d != 0) {
      k = -mSpeedDownFactor * d;
      if (a != 0) mSpeedUpFactor = k / a;
    }
    if (mTotalMillSeconds == -1) {
      const double denominator =
          mSpeedUpFactor * a * a + 2 * (1 - a - d) * k - mSpeedDownFactor * d * d;
      // Solves the distance formula for time. Distance 100, factor 0.01 and a = d = 0.25 give
      // sqrt(100 / 0.00375), so 163 ms. The result is stored, so later starts keep a positive
      // duration and refit the factors to it.
      const double computed = std::sqrt(distance / denominator);
      // No factor (or no distance) gives no usable duration: take the maximum.
      if (!std::isfinite(computed) || computed > mMaxTotalMillSeconds) {
        mTotalMillSeconds = mMaxTotalMillSeconds;
        // The next pass finds a total set and computes factors that fit it.
        continue;
      }
      mTotalMillSeconds = static_cast<int>(computed);
    }
    const double t = mTotalMillSeconds;
    mLinearSpeed = 2 * k * t;
    mSpeedDownStartSpeed = 2 * k * t;
    mSpeedUpMillSeconds = t * a;
    mSpeedDownMillSeconds = t * d;
    mLinearMillSeconds = t - t * a - t * d;
    return;
  }
}

// Picks the phase by elapsed time and adds the distance of the finished phases to that of the
// current one. Once the total has passed, it returns the end value itself, so rounding in the
// curve cannot miss it.
int AnimationPlayer::GetCurrentValue() {
  const double t = mElapsedMillSeconds;
  if (t >= mTotalMillSeconds) return mEndValue;
  const double ta = mSpeedUpMillSeconds;
  const double tl = mLinearMillSeconds;
  double x = 0;
  if (t <= ta) {
    x = mSpeedUpFactor * t * t;
  } else if (t <= ta + tl) {
    x = mSpeedUpFactor * ta * ta + mLinearSpeed * (t - ta);
  } else {
    const double u = t - ta - tl;
    x = mSpeedUpFactor * ta * ta + mLinearSpeed * tl + mSpeedDownFactor * u * u +
        mSpeedDownStartSpeed * u;
  }
  // The distance is truncated before the direction is applied: 33.7 moved from 100 towards 0 gives
  // 67.
  const int moved = static_cast<int>(x);
  return mEndValue > mStartValue ? mStartValue + moved : mStartValue - moved;
}

}  // namespace ui

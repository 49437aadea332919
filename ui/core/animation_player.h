#pragma once

#include <cstdint>
#include <functional>

#include "base/weak_callback.h"

namespace ui {

enum AnimationType {
  kAnimationAlpha = 1,
  kAnimationHeight = 2,
  kAnimationWidth = 3,
  kAnimationHot = 4,
  kAnimationInoutXFromLeft = 5,
  kAnimationInoutXFromRight = 6,
  kAnimationInoutYFromTop = 7,
  kAnimationInoutYFromBottom = 8,
};

using AnimationStepCallback = std::function<void(int value)>;
using AnimationCompleteCallback = std::function<void()>;

// Moves an integer from a start value to an end value over time, calling a
// step callback with every new value and a completion callback at the end.
// Time comes from the performance counter (through AnimationClock), so the
// curve follows real time, not the number of timer ticks. UI thread only.
class AnimationPlayerBase : public virtual nbase::SupportWeakCallback {
 public:
  AnimationPlayerBase();
  AnimationPlayerBase(const AnimationPlayerBase&) = delete;
  AnimationPlayerBase& operator=(const AnimationPlayerBase&) = delete;

  // The order of these operations is part of the contract.
  ~AnimationPlayerBase() override;
  virtual void Init();
  // Plays from the start again (elapsed 0, not reversed).
  virtual void StartPlayer();
  // Freezes the player: the timer stops; values and the playing mark stay.
  virtual void StopPlayer();
  // Plays toward the configured end from where the player is.
  virtual void Continue();
  // Plays back toward the configured start from where the player is.
  virtual void ReverseContinue();
  virtual void StartTimer();
  virtual int GetCurrentValue() = 0;

  // One step: advance the elapsed time and deliver the value.
  void Play();
  void Complete();

  void SetStartValue(int value) { mStartValue = value; }
  int GetStartValue() const { return mStartValue; }
  void SetEndValue(int value) { mEndValue = value; }
  int GetEndValue() const { return mEndValue; }
  int GetCurrentValueCached() const { return mCurrentValue; }
  // Milliseconds; -1: computed from the speed-up factor.
  void SetTotalMillSeconds(int ms) { mTotalMillSeconds = ms; }
  int GetTotalMillSeconds() const { return mTotalMillSeconds; }
  double GetElapsedMillSeconds() const { return mElapsedMillSeconds; }
  int GetTimerInterval() const { return mTimerInterval; }
  bool IsPlaying() const { return mPlaying; }
  bool IsReversed() const { return mReversed; }
  bool IsFirstRun() const { return mFirstRun; }
  void SetCallback(const AnimationStepCallback& callback) { mPlayCallback = callback; }
  void SetCompleteCallback(const AnimationCompleteCallback& callback) {
    mCompleteCallback = callback;
  }

 protected:
  // Swaps start and end and mirrors the elapsed time on the timeline.
  void TurnAround();

  int mStartValue = 0;
  int mEndValue = 0;
  int mCurrentValue = 0;
  int mTotalMillSeconds = -1;
  double mElapsedMillSeconds = 0;
  int mTimerInterval = 0;
  bool mFirstRun = true;
  bool mPlaying = false;
  bool mReversed = false;
  AnimationStepCallback mPlayCallback;
  AnimationCompleteCallback mCompleteCallback;
  int64_t mLastCounter = 0;
  int64_t mFrequency = 0;
  nbase::WeakCallbackFlag mTimerFlag;  // the step timer
};

// The curve of the library: accelerate for the speed-up share of the time,
// move linearly, decelerate to rest for the speed-down share.
class AnimationPlayer : public AnimationPlayerBase {
 public:
  AnimationPlayer();

  void Init() override;
  void StartTimer() override;
  int GetCurrentValue() override;
  virtual void SetSpeedUpFactor(double factor);
  virtual void SetSpeedDownFactor(double factor);

  // Derives the missing one of total time and factors, and the phase times.
  void InitFactor();

  void SetSpeedUpRatio(double ratio) { mSpeedUpRatio = ratio; }
  void SetSpeedDownRatio(double ratio) { mSpeedDownRatio = ratio; }
  void SetMaxTotalMillSeconds(int ms) { mMaxTotalMillSeconds = ms; }

 private:
  double mSpeedUpRatio = 0;
  double mSpeedDownRatio = 0;
  double mSpeedUpMillSeconds = 0;
  double mLinearSpeed = 0;
  double mLinearMillSeconds = 0;
  double mSpeedDownMillSeconds = 0;
  double mSpeedUpFactor = 0;
  double mSpeedDownFactor = 0;
  double mSpeedDownStartSpeed = 0;
  int mMaxTotalMillSeconds = 1000000;
};

}  // namespace ui

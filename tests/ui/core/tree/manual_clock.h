// A clock the tests step by hand: animation curves are read at exact times
// and timers run only when the test says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/core/animation_clock.h"

namespace ui::test {

class ManualClock : public AnimationClock {
 public:
  static constexpr int64_t kFrequency = 1000000;  // microsecond ticks

  int64_t GetCounter() override { return mNow; }
  int64_t GetFrequency() override { return kFrequency; }
  void AddRepeatingTimer(const std::weak_ptr<nbase::WeakFlag>& flag,
                         const std::function<void()>& callback, int intervalMs) override {
    mTimers.push_back(Timer{flag, callback, intervalMs});
  }

  void AdvanceMs(double ms) { mNow += static_cast<int64_t>(ms * 1000.0); }

  // Runs every live timer once, in the order added; drops dead ones.
  // Returns how many ran.
  int RunTimers() {
    std::vector<Timer> timers;
    timers.swap(mTimers);
    int ran = 0;
    for (Timer& timer : timers) {
      if (timer.flag.expired()) continue;
      timer.callback();
      ++ran;
      if (!timer.flag.expired()) mTimers.push_back(timer);
    }
    return ran;
  }

  // Intervals of the live timers.
  std::vector<int> LiveIntervals() const {
    std::vector<int> intervals;
    for (const Timer& timer : mTimers) {
      if (!timer.flag.expired()) intervals.push_back(timer.intervalMs);
    }
    return intervals;
  }

  void Reset() {
    mTimers.clear();
    mNow = 1000000;
  }

 private:
  struct Timer {
    std::weak_ptr<nbase::WeakFlag> flag;
    std::function<void()> callback;
    int intervalMs;
  };
  int64_t mNow = 1000000;
  std::vector<Timer> mTimers;
};

// The clock every test of this executable runs under (installed for the
// whole run, reset before each test that asks for it).
ManualClock& TestClock();

}  // namespace ui::test

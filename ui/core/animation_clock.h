#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/weak_callback.h"

namespace ui {

// Where animations read time and schedule their steps: the performance
// counter and the UI timer service. Tests install a manual clock to step
// curves at exact times.
class AnimationClock {
 public:
  virtual ~AnimationClock() = default;

  virtual int64_t GetCounter() = 0;
  virtual int64_t GetFrequency() = 0;
  // A timer repeating every intervalMs until the flag expires.
  virtual void AddRepeatingTimer(const std::weak_ptr<nbase::WeakFlag>& flag,
                                 const std::function<void()>& callback, int intervalMs) = 0;

  // The installed clock, or the system one.
  static AnimationClock* Get();
  // Installs a clock (not owned); null restores the system clock.
  static void Set(AnimationClock* clock);
};

}  // namespace ui

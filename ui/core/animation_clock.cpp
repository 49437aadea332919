/*
 * Supplies animations with counter ticks, the tick rate and repeating timers, from the system
 * unless another clock is installed. Ticks divided by the frequency give seconds.
 */
#include "ui/core/animation_clock.h"

#include <windows.h>

#include "ui/core/timer_service.h"

namespace ui {

namespace {

// The performance counter and the UI timer service.
class SystemAnimationClock : public AnimationClock {
 public:
  int64_t GetCounter() override {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }
  int64_t GetFrequency() override {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }
  void AddRepeatingTimer(const std::weak_ptr<nbase::WeakFlag>& flag,
                         const std::function<void()>& callback, int intervalMs) override {
    TimerService::Instance()->AddTimer(flag, callback, intervalMs, -1);
  }
};

AnimationClock* g_installedClock = nullptr;

}  // namespace

AnimationClock* AnimationClock::Get() {
  static SystemAnimationClock systemClock;
  return g_installedClock ? g_installedClock : &systemClock;
}

void AnimationClock::Set(AnimationClock* clock) {
  // The pointer is stored as it is, so the clock must outlive its installation. Pointers obtained
  // from Get earlier still refer to the previous clock.
  g_installedClock = clock;
}

}  // namespace ui

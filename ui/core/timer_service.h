// Timed callbacks of UI objects, run on the UI thread.
//
// A multimedia timer ticks every 16 ms while a timer is near (and slower when
// the next one is a second or more away); each tick posts a message to a
// hidden message-only window on the UI thread, whose procedure runs the due
// timers. Every timer is bound to its owner's weak flag: once the flag has
// expired the timer is dropped, unrun, when it comes due. That is the only
// way to cancel one. UI thread only (the first Instance() call included);
// no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/weak_callback.h"

namespace ui {

class TimerService {
 public:
  using Callback = std::function<void()>;

  // Time in performance-counter ticks.
  class Clock {
   public:
    virtual ~Clock() = default;
    virtual int64_t Now() = 0;
    virtual int64_t Frequency() = 0;  // ticks per second
  };

  // A periodic tick that ends in Poll on the UI thread. Start replaces any
  // running tick; false when no tick runs.
  class Ticker {
   public:
    virtual ~Ticker() = default;
    virtual bool Start(uint32_t periodMs) = 0;
    virtual void Stop() = 0;
  };

  static constexpr uint32_t kFastPeriodMs = 16;
  // The longest tick: multimedia timers refuse longer periods on some
  // systems (65535 ms is a common limit); a farther timer is waited for in
  // several ticks.
  static constexpr uint32_t kMaxPeriodMs = 60000;
  static constexpr int kRepeatForever = -1;

  // The process's service over the performance counter and a multimedia
  // timer; created by the first call, which must come from the UI thread.
  static TimerService* Instance();
  // The system's clock: the performance counter.
  static std::unique_ptr<Clock> SystemClock();

  // A service over the given clock and tick (tests drive Poll themselves).
  TimerService(std::unique_ptr<Clock> clock, std::unique_ptr<Ticker> ticker);
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Runs callback every intervalMs milliseconds, repeatCount times in all
  // (kRepeatForever for no limit; 0 or 1 runs once), while flag lives. An
  // interval below 1 ms counts as 1 ms. False only for an empty callback.
  bool AddTimer(const std::weak_ptr<nbase::WeakFlag>& flag, const Callback& callback,
                int intervalMs, int repeatCount);

  // Runs every due timer; called on each tick.
  void Poll();

  // Reads time from another clock from now on and returns the one it read
  // before. A queued timer keeps the time it had left.
  std::unique_ptr<Clock> SwapClock(std::unique_ptr<Clock> clock);

  size_t GetQueuedCount() const { return mQueue.size(); }
  // Period of the running tick in milliseconds; 0 when none runs.
  uint32_t GetTickPeriod() const { return mTickPeriod; }

 private:
  struct TimerInfo {
    Callback callback;
    int64_t interval;  // counter ticks
    int repeatCount;   // runs still wanted; -1: no limit
    int64_t due;       // counter value
    std::weak_ptr<nbase::WeakFlag> flag;
  };

  void Push(TimerInfo info);
  TimerInfo PopTop();
  void StartTick(uint32_t periodMs);
  void StopTick();

  std::unique_ptr<Clock> mClock;
  std::unique_ptr<Ticker> mTicker;
  int64_t mFrequency;
  std::vector<TimerInfo> mQueue;  // heap, top = earliest due
  bool mFast = true;
  uint32_t mTickPeriod = 0;
};

}  // namespace ui

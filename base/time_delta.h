// Intervals and the two clocks used for scheduling, all in microseconds.
#pragma once

#include <cstdint>
#include <functional>

#include "base/lock.h"

namespace nbase {

// A signed 64-bit count of microseconds.
class TimeDelta {
 public:
  constexpr TimeDelta() = default;

  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * 1000); }
  static constexpr TimeDelta FromSeconds(int64_t s) { return TimeDelta(s * 1000000); }

  constexpr int64_t ToMicroseconds() const { return mMicroseconds; }
  // Truncates towards zero.
  constexpr int64_t ToMilliseconds() const { return mMicroseconds / 1000; }

  constexpr TimeDelta operator+(TimeDelta other) const {
    return TimeDelta(mMicroseconds + other.mMicroseconds);
  }
  constexpr TimeDelta operator-(TimeDelta other) const {
    return TimeDelta(mMicroseconds - other.mMicroseconds);
  }
  constexpr bool operator==(TimeDelta other) const { return mMicroseconds == other.mMicroseconds; }
  constexpr bool operator!=(TimeDelta other) const { return mMicroseconds != other.mMicroseconds; }
  constexpr bool operator<(TimeDelta other) const { return mMicroseconds < other.mMicroseconds; }
  constexpr bool operator<=(TimeDelta other) const { return mMicroseconds <= other.mMicroseconds; }
  constexpr bool operator>(TimeDelta other) const { return mMicroseconds > other.mMicroseconds; }
  constexpr bool operator>=(TimeDelta other) const { return mMicroseconds >= other.mMicroseconds; }

 private:
  constexpr explicit TimeDelta(int64_t us) : mMicroseconds(us) {}
  int64_t mMicroseconds = 0;
};

// Wall clock: microseconds since 1601-01-01 UTC.
class Time {
 public:
  static int64_t Now();
};

// Extends a 32-bit millisecond counter to a monotonic 64-bit microsecond
// clock. The source is injectable so the wrap of the counter can be tested.
class TickClock {
 public:
  using Source = std::function<uint32_t()>;
  explicit TickClock(Source source);

  // Microseconds; keeps rising across a wrap of the source (2^32 ms).
  int64_t Now();

 private:
  Source mSource;
  Lock mLock;
  uint32_t mLast = 0;
  int64_t mAccumulator = 0;  // milliseconds added by past wraps
};

// Monotonic clock of the process (timeGetTime, extended to 64 bits).
class TickTime {
 public:
  static int64_t Now();
};

}  // namespace nbase

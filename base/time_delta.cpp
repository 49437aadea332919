/*
 * Reads the wall clock and widens the 32-bit tick counter.
 */
#include "base/time_delta.h"

#include <windows.h>
#include <mmsystem.h>

#include <utility>

namespace nbase {

int64_t Time::Now() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER value;
  value.LowPart = ft.dwLowDateTime;
  value.HighPart = ft.dwHighDateTime;
  // FILETIME counts 100 ns units, ten to a microsecond.
  return static_cast<int64_t>(value.QuadPart) / 10;
}

TickClock::TickClock(Source source) : mSource(std::move(source)) {}

int64_t TickClock::Now() {
  AutoLock guard(mLock);
  // Read under the lock: a tick overtaken by another thread's later one would look like a wrap.
  uint32_t tick = mSource();
  // Readings 4294967290 then 5 add 2^32, giving 4294967301, 11 ms later.
  if (tick < mLast) mAccumulator += int64_t{1} << 32;
  mLast = tick;
  return (static_cast<int64_t>(tick) + mAccumulator) * 1000;
}

int64_t TickTime::Now() {
  // Built on first use, so any global constructor may read the clock.
  static TickClock clock([] { return static_cast<uint32_t>(::timeGetTime()); });
  return clock.Now();
}

}  // namespace nbase

#include "base/time_delta.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "base/sync_event.h"

namespace {

TEST(TimeDelta, Conversions) {
  EXPECT_EQ(5000, nbase::TimeDelta::FromMilliseconds(5).ToMicroseconds());
  EXPECT_EQ(3000000, nbase::TimeDelta::FromSeconds(3).ToMicroseconds());
  EXPECT_EQ(1, nbase::TimeDelta::FromMicroseconds(1999).ToMilliseconds());
  EXPECT_EQ(int64_t{1} << 40,
            nbase::TimeDelta::FromMicroseconds(int64_t{1} << 40).ToMicroseconds());
}

TEST(TickClock, KeepsRisingAcrossTheCounterWrap) {
  uint32_t tick = 0xFFFFFF00u;
  nbase::TickClock clock([&tick]() { return tick; });
  const int64_t before = clock.Now();
  EXPECT_EQ(int64_t{0xFFFFFF00u} * 1000, before);
  tick = 0x10;  // 0x110 ms later, after the wrap
  EXPECT_EQ(before + int64_t{0x110} * 1000, clock.Now());
  tick = 0x20;
  EXPECT_EQ(before + int64_t{0x120} * 1000, clock.Now());
  tick = 0xFFFFFFF0u;  // later within the same lap
  EXPECT_EQ(((int64_t{1} << 32) + 0xFFFFFFF0u) * 1000, clock.Now());
  tick = 0x5;  // second wrap
  EXPECT_EQ(((int64_t{2} << 32) + 5) * 1000, clock.Now());
}

TEST(TickClock, UnchangedTickGivesTheSameTime) {
  uint32_t tick = 42;
  nbase::TickClock clock([&tick]() { return tick; });
  EXPECT_EQ(42000, clock.Now());
  EXPECT_EQ(42000, clock.Now());
}

TEST(TickTime, IsMonotonic) {
  int64_t last = nbase::TickTime::Now();
  for (int i = 0; i < 1000; ++i) {
    int64_t now = nbase::TickTime::Now();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Time, CountsMicrosecondsSince1601) {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  int64_t fileTime = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  int64_t now = nbase::Time::Now();
  EXPECT_GE(now, fileTime / 10);
  // 2020-01-01 is 13,222,310,400 s after 1601-01-01.
  EXPECT_GT(now, int64_t{13222310400} * 1000000);
}

struct WaitCase {
  int64_t microseconds;
  DWORD milliseconds;
};

TEST(SyncEvent, TimedWaitRoundsUpToWholeMilliseconds) {
  const WaitCase cases[] = {
      {-1000000, 0},  // a negative delay does not become an endless wait
      {-1, 0},
      {0, 0},
      {1, 1},
      {999, 1},
      {1000, 1},
      {1001, 2},
      {int64_t{0xFFFFFFFF} * 1000, 0xFFFFFFFEu},  // stays below INFINITE
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.microseconds);
    EXPECT_EQ(c.milliseconds,
              nbase::SyncEvent::WaitMilliseconds(nbase::TimeDelta::FromMicroseconds(c.microseconds)));
  }
}

TEST(SyncEvent, NegativeOrZeroDelayOnlyTestsTheEvent) {
  nbase::SyncEvent event;
  EXPECT_FALSE(event.TimedWait(nbase::TimeDelta::FromMilliseconds(-5000)));
  EXPECT_FALSE(event.TimedWait(nbase::TimeDelta()));
  event.Signal();
  EXPECT_TRUE(event.TimedWait(nbase::TimeDelta()));
  // Auto-reset: consumed by the wait.
  EXPECT_FALSE(event.IsSignaled());
}

TEST(SyncEvent, ManualResetStaysSignalledUntilReset) {
  nbase::SyncEvent event(true, true);
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_TRUE(event.TimedWait(nbase::TimeDelta::FromMilliseconds(1)));
  event.Reset();
  EXPECT_FALSE(event.IsSignaled());
}

}  // namespace

// A bound on how many lines one source of log lines writes, for sources a
// stranger can set off (each refused request of a LAN host would otherwise
// grow the day's log without bound): at most a number of lines per minute,
// and the first line after a quiet spell says how many were left out.
// Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

class LogRateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LogRateLimit(int linesPerMinute) : mLinesPerMinute(linesPerMinute) {}

  // Whether a line may be written at |now|; when it may, |*skipped| is the
  // number of lines refused since the last one allowed.
  bool Allow(Clock::time_point now, uint64_t* skipped);

 private:
  std::mutex mLock;
  const int mLinesPerMinute;
  Clock::time_point mWindowStart{};
  int mInWindow = 0;
  uint64_t mSkipped = 0;
};

#include "base/log_rate_limit.h"

bool LogRateLimit::Allow(Clock::time_point now, uint64_t* skipped) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mInWindow == 0 || now - mWindowStart >= std::chrono::minutes(1)) {
    mWindowStart = now;
    mInWindow = 0;
  }
  if (mInWindow >= mLinesPerMinute) {
    ++mSkipped;
    return false;
  }
  ++mInWindow;
  *skipped = mSkipped;
  mSkipped = 0;
  return true;
}

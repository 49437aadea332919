#include "base/log_rate_limit.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

// Three lines a minute: the fourth within the minute is refused and
// counted, the first of the next minute says how many were left out, and
// the minute counts from that line on.
TEST(LogRateLimit, AllowsSoManyLinesAMinuteAndCountsTheRest) {
  LogRateLimit limit(3);
  const LogRateLimit::Clock::time_point start{seconds(1000)};
  struct Step {
    int at;  // seconds after start
    bool allowed;
    uint64_t skipped;  // when allowed
  } steps[] = {{0, true, 0},   {1, true, 0},   {2, true, 0},  {3, false, 0}, {59, false, 0},
               {60, true, 2},  {61, true, 0},  {62, true, 0}, {119, false, 0}, {120, true, 1},
               {500, true, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    uint64_t skipped = 99;
    EXPECT_EQ(limit.Allow(start + seconds(step.at), &skipped), step.allowed);
    if (step.allowed) {
      EXPECT_EQ(skipped, step.skipped);
    }
  }
}

}  // namespace

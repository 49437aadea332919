// The receiver's touch events turned into input: jitter, the long still press
// that becomes one right click, and what is never injected. Each case feeds a
// sequence of events with their tick times and checks every decision.
#include "engine/net/touch_filter.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

namespace {

constexpr int kDown = TouchFilter::kDown;
constexpr int kMove = TouchFilter::kMove;
constexpr int kUp = TouchFilter::kUp;
constexpr int kRight = TouchFilter::kRightClick;
constexpr int kNone = 0;  // expected: not injected

struct TouchStep {
  int type;
  int x;
  int y;
  uint32_t nowMs;
  int injectedAs;  // kNone when dropped
  int32_t touchId = 0;
  int captureMode = 0;
};

struct TouchCase {
  const char* name;
  std::vector<TouchStep> steps;
};

void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class TouchFilterTable : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchFilterTable, DecidesEveryEvent) {
  TouchFilter filter;
  const std::vector<TouchStep>& steps = GetParam().steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const TouchStep& s = steps[i];
    const TouchFilter::Decision d =
        filter.Filter(s.type, s.x, s.y, s.touchId, s.captureMode, s.nowMs);
    EXPECT_EQ(s.injectedAs != kNone, d.inject);
    if (s.injectedAs != kNone) {
      EXPECT_EQ(s.injectedAs, d.type);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TouchFilterTable,
    ::testing::Values(
        TouchCase{"DownMoveUpPassThrough",
                  {{kDown, 100, 100, 1000, kDown},
                   {kMove, 110, 100, 1050, kMove},
                   {kMove, 110, 96, 1100, kMove},
                   {kUp, 110, 96, 1150, kUp}}},
        TouchCase{"JitterUnderFourPixelsIsDropped",
                  {{kDown, 100, 100, 1000, kDown},
                   {kMove, 103, 97, 1200, kNone},
                   {kMove, 97, 103, 1500, kNone},
                   {kMove, 96, 100, 1600, kMove}}},
        TouchCase{"StillPressOverOneSecondIsOneRightClick",
                  {{kDown, 100, 100, 1000, kDown},
                   {kMove, 101, 100, 2000, kNone},  // exactly 1000 ms: still a press
                   {kMove, 103, 102, 2001, kRight},
                   {kMove, 102, 101, 4000, kNone},  // one right click per press
                   {kUp, 102, 101, 4100, kUp}}},
        TouchCase{"FarMoveArmsTheNextRightClick",
                  {{kDown, 100, 100, 1000, kDown},
                   {kMove, 100, 100, 2200, kRight},
                   {kMove, 150, 100, 2300, kMove},
                   {kMove, 151, 100, 2800, kNone},  // the far move restarted the second
                   {kMove, 151, 101, 3400, kRight}}},
        TouchCase{"UpDoesNotRestartTheSecond",
                  {{kDown, 100, 100, 1000, kDown},
                   {kUp, 100, 100, 1900, kUp},
                   {kMove, 101, 100, 2100, kRight}}},
        TouchCase{"TickCounterWrapsAroundDuringAPress",
                  {{kDown, 10, 10, 0xFFFFFF00u, kDown},
                   {kMove, 11, 10, 0x00000100u, kNone},  // 512 ms later
                   {kMove, 11, 11, 0x000003F0u, kRight}}},  // 1264 ms later
        TouchCase{"OneSharedWindowInjectsNothing",
                  {{kDown, 100, 100, 1000, kNone, 0, 2},
                   {kMove, 300, 300, 1100, kNone, 0, 2},
                   {kUp, 300, 300, 1200, kNone, 0, 2},
                   {kDown, 300, 300, 1300, kDown, 0, 1}}},
        TouchCase{"TouchIdsAboveNineAreNotInjected",
                  {{kDown, 100, 100, 1000, kNone, 10},
                   {kDown, 100, 100, 1100, kDown, 9},
                   {kDown, 100, 100, 1200, kDown, -1}}},
        TouchCase{"PositionOfADroppedEventIsNotKept",
                  {{kDown, 100, 100, 1000, kDown},
                   {kMove, 200, 200, 1100, kNone, 12},
                   // Measured from the last injected point, not the dropped one.
                   {kMove, 102, 102, 1200, kNone},
                   {kMove, 104, 100, 1300, kMove}}},
        // Coordinates come from the receiver or the dongle: any int. A move
        // from one end of the range to the other is a move, not jitter.
        TouchCase{"ExtremeCoordinatesAreFarApart",
                  {{kDown, INT_MIN, INT_MAX, 1000, kDown},
                   {kMove, INT_MAX, INT_MAX, 1100, kMove},
                   {kMove, INT_MAX, INT_MIN, 1200, kMove},
                   {kMove, INT_MAX - 3, INT_MIN + 3, 1300, kNone}}}));

}  // namespace

// A test program whose second test hangs: the watchdog must name that test,
// list the threads and end the process before CTest's limit would.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(WatchdogProbe, AQuickTestPasses) {
  EXPECT_EQ(1 + 1, 2);
}

TEST(WatchdogProbe, AHungTest) {
  ::Sleep(INFINITE);
}

}  // namespace

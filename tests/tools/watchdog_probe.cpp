// A test program whose second test hangs: the watchdog must name that test,
// list the threads and end the process before CTest's limit would. Its
// third runs until its harness lets it go.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(WatchdogProbe, AQuickTestPasses) {
  EXPECT_EQ(1 + 1, 2);
}

TEST(WatchdogProbe, AHungTest) {
  ::Sleep(INFINITE);
}

// Runs until the file VZ_PROBE_GO names exists, then passes: a test whose
// harness decides when it ends.
TEST(WatchdogProbe, PassesOnceLetGo) {
  const char* go = std::getenv("VZ_PROBE_GO");
  ASSERT_NE(go, nullptr) << "VZ_PROBE_GO names no file";
  while (::GetFileAttributesA(go) == INVALID_FILE_ATTRIBUTES) ::Sleep(100);
}

}  // namespace

// A test program whose second test hangs: the watchdog must name that test,
// list the threads and end the process before CTest's limit would. Its
// third runs until its harness lets it go; its fourth crashes when asked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

// With VZ_PROBE_CRASH set, reads an address no program may on a thread of
// its own (a fault in a test's own body is caught and reported by the test
// framework; one on another thread ends the program).
TEST(WatchdogProbe, CrashesOnAnotherThreadWhenAsked) {
  if (!std::getenv("VZ_PROBE_CRASH")) GTEST_SKIP() << "VZ_PROBE_CRASH not set";
  std::thread([] {
    volatile int* nowhere = reinterpret_cast<volatile int*>(UINTPTR_MAX);
    std::printf("read %d\n", *nowhere);
  }).join();
}

}  // namespace

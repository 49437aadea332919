// A test program that leaves its process as one stalled in Wine's exit
// does: its main thread ends while another thread waits for ever. With
// --stall-after-results that happens once the tests have run and their
// results are written; the test ExitStallProbe.StallsBeforeItsResults does it
// in the middle of the run, before any result is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

DWORD WINAPI WaitForEver(void*) {
  ::Sleep(INFINITE);
  return 0;
}

[[noreturn]] void EndTheMainThreadOnly(DWORD code) {
  const HANDLE waiter = ::CreateThread(nullptr, 0, &WaitForEver, nullptr, 0, nullptr);
  if (waiter) ::CloseHandle(waiter);
  ::ExitThread(code);
}

TEST(ExitStallProbe, Passes) {
  EXPECT_EQ(2 + 2, 4);
}

TEST(ExitStallProbe, Fails) {
  ADD_FAILURE() << "this test fails on purpose";
}

TEST(ExitStallProbe, StallsBeforeItsResults) {
  EndTheMainThreadOnly(0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stall-after-results") == 0) EndTheMainThreadOnly(static_cast<DWORD>(result));
  }
  return result;
}

// Runs the program's UI thread (MainThread) on a thread of the test, with
// the staged skin and discovery left off, and gives the test a way to run
// code on it, to move its clock on and to end it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace shell_test {

class AdvancedClock;

// Polls |condition| every 20 ms for at most |timeoutMs|.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

class UiRun {
 public:
  UiRun() = default;
  ~UiRun();

  // Starts the program's UI thread in the given mode and waits until the
  // main window is shown. The skin comes from this test program's own THEME
  // resource, the program's.
  bool Start(bool isDongleMode);
  // Runs |task| on the UI thread and waits for it (|timeoutMs| at most).
  bool Run(const std::function<void()>& task, int timeoutMs = 10000);
  // Whether |test|, asked on the UI thread, holds within |timeoutMs|.
  bool WaitUntil(const std::function<bool()>& test, int timeoutMs = 15000);
  // Moves the clock of the UI thread's timers on by |ms| (from then on it
  // reads the system's clock plus all the time advanced) and runs the
  // timers then due, as the next tick would.
  bool AdvanceClock(int ms);
  // Stops the clock of the UI thread's timers where it is: from then on it
  // moves only by AdvanceClock.
  bool FreezeClock();
  // WM_CLOSE to the main window; true when the UI thread has ended within
  // the time.
  bool Close(int timeoutMs = 30000);
  bool Ended() const { return WaitForSingleObject(mEnded, 0) == WAIT_OBJECT_0; }
  HWND hwnd() const { return mHwnd; }

 private:
  // The timer service's clock, swapped in on first use. UI thread only.
  AdvancedClock* TimerClock();

  std::thread mThread;
  HANDLE mEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND mHwnd = nullptr;
  AdvancedClock* mClock = nullptr;  // the timer service's, once advanced
};

}  // namespace shell_test

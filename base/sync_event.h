// Owner of one Win32 event with a timed wait.
#pragma once

#include <windows.h>

#include "base/time_delta.h"

namespace nbase {

class SyncEvent {
 public:
  // An event that does not reset itself stays signalled until Reset.
  SyncEvent(bool manualReset = false, bool initiallySignaled = false);
  ~SyncEvent();
  SyncEvent(const SyncEvent&) = delete;
  SyncEvent& operator=(const SyncEvent&) = delete;

  void Signal();
  void Reset();
  void Wait();
  // Waits for the delay rounded up to whole milliseconds; true only when the
  // event was signalled in that time. A negative delay waits 0 ms.
  bool TimedWait(TimeDelta delay);
  // Tests the event without waiting (an auto-reset event is consumed).
  bool IsSignaled();

  HANDLE handle() const { return mEvent; }

  // The wait TimedWait uses: ceil(us / 1000) ms, at least 0, below INFINITE.
  static DWORD WaitMilliseconds(TimeDelta delay);

 private:
  HANDLE mEvent = nullptr;
};

}  // namespace nbase

// Common part of the two Windows pumps (window messages, completion port).
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/message_pump.h"

namespace nbase {

class WinMessagePump : public MessagePump {
 public:
  void Run(Delegate* delegate) override;
  void Quit() override;

  // Milliseconds until the next delayed task: -1 when none, 0 when overdue,
  // otherwise rounded up.
  int64_t DelayToNextTask() const;

 protected:
  struct RunState {
    int runDepth = 0;
    bool shouldQuit = false;
    Delegate* delegate = nullptr;
  };

  virtual void PumpLoop() = 0;

  // A millisecond delay as a wait argument: INFINITE for -1, else at most
  // 2^32 - 2.
  static DWORD ToWaitTimeout(int64_t delayMs);

  int64_t mDelayedWorkTime = 0;      // tick-clock microseconds, 0 = none
  volatile LONG mHaveWork = 0;       // 1 while a wake-up is in flight
  RunState* mState = nullptr;        // null outside Run
};

}  // namespace nbase

/*
 * Tracks nested pump runs and turns the next delayed task's time into a wait time-out.
 */
#include "base/win_message_pump.h"

#include "base/time_delta.h"

namespace nbase {

void WinMessagePump::Run(Delegate* delegate) {
  RunState state;
  state.runDepth = mState ? mState->runDepth + 1 : 1;
  state.delegate = delegate;
  // Nested runs stack up here: Quit marks only the innermost, and the outer one resumes with its
  // own flag.
  RunState* previous = mState;
  mState = &state;
  PumpLoop();
  mState = previous;
}

void WinMessagePump::Quit() {
  if (mState) mState->shouldQuit = true;
}

int64_t WinMessagePump::DelayToNextTask() const {
  if (mDelayedWorkTime == 0) return -1;
  int64_t remaining = mDelayedWorkTime - TickTime::Now();
  if (remaining <= 0) return 0;
  // Rounded up to avoid waking before the task is due: 1500 us gives 2 ms.
  return (remaining + 999) / 1000;
}

DWORD WinMessagePump::ToWaitTimeout(int64_t delayMs) {
  if (delayMs < 0) return INFINITE;
  const int64_t kMax = static_cast<int64_t>(INFINITE) - 1;
  return static_cast<DWORD>(delayMs > kMax ? kMax : delayMs);
}

}  // namespace nbase

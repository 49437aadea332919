#include "base/default_message_pump.h"

#include "base/time_delta.h"

namespace nbase {

void DefaultMessagePump::Run(Delegate* delegate) {
  for (;;) {
    bool didWork = delegate->DoWork();
    if (mQuit) break;
    didWork |= delegate->DoDelayedWork(&mDelayedWorkTime);
    if (mQuit) break;
    if (didWork) continue;
    didWork = delegate->DoIdleWork();
    if (mQuit) break;
    if (didWork) continue;

    if (mDelayedWorkTime == 0) {
      mWakeEvent.Wait();
    } else {
      int64_t remaining = mDelayedWorkTime - TickTime::Now();
      if (remaining > 0) {
        mWakeEvent.TimedWait(TimeDelta::FromMicroseconds(remaining));
      } else {
        mDelayedWorkTime = 0;
      }
    }
  }
  // The pump can run again.
  mQuit = false;
}

void DefaultMessagePump::Quit() { mQuit = true; }

void DefaultMessagePump::Wake() { mWakeEvent.Signal(); }

void DefaultMessagePump::SetNextDelayedWake(int64_t delayedRunTime) {
  mDelayedWorkTime = delayedRunTime;
}

}  // namespace nbase

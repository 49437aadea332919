// Pump of a plain task thread: sleeps on an event.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/message_pump.h"
#include "base/sync_event.h"

namespace nbase {

class DefaultMessagePump : public MessagePump {
 public:
  DefaultMessagePump() = default;

  void Run(Delegate* delegate) override;
  void Quit() override;
  void Wake() override;
  void SetNextDelayedWake(int64_t delayedRunTime) override;

 private:
  SyncEvent mWakeEvent;  // auto-reset
  bool mQuit = false;
  int64_t mDelayedWorkTime = 0;  // tick-clock microseconds, 0 = none
};

}  // namespace nbase

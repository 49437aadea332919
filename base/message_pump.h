// The waiting half of a thread's message loop.
#pragma once

#include <cstdint>

namespace nbase {

class MessagePump {
 public:
  // What the pump asks of its loop. Every call happens on the pump's thread.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Runs at most one immediate task; true when there may be more to do.
    virtual bool DoWork() = 0;
    // Runs at most one due delayed task. nextDelayedRunTime (tick-clock
    // microseconds, 0 = none) tells when the next delayed task is due.
    virtual bool DoDelayedWork(int64_t* nextDelayedRunTime) = 0;
    // Called when nothing else is left; may ask the pump to quit.
    virtual bool DoIdleWork() = 0;
  };

  virtual ~MessagePump() = default;

  // Runs until Quit is called from inside the delegate's work.
  virtual void Run(Delegate* delegate) = 0;
  virtual void Quit() = 0;
  // The only operation other threads may call: wakes the pump once.
  virtual void Wake() = 0;
  // Tick-clock microseconds at which the next delayed task is due.
  virtual void SetNextDelayedWake(int64_t delayedRunTime) = 0;
};

}  // namespace nbase

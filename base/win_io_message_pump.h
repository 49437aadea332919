// Pump that sleeps on an I/O completion port and runs completion handlers
// beside the loop's tasks.
#pragma once

#include <windows.h>

#include "base/win_message_pump.h"

namespace nbase {

class WinIOMessagePump : public WinMessagePump {
 public:
  class CompletionHandler {
   public:
    virtual ~CompletionHandler() = default;
    // context: the OVERLAPPED of the finished operation; error: 0 or the
    // system error of the failed operation.
    virtual void OnIOCompleted(OVERLAPPED* context, DWORD bytesTransfered, DWORD error) = 0;
  };

  // An OVERLAPPED followed by its handler. A packet whose context has a null
  // handler is freed (delete) by the pump.
  struct CompletionContext {
    OVERLAPPED overlapped;
    CompletionHandler* handler;
  };

  WinIOMessagePump();
  ~WinIOMessagePump() override;

  void Wake() override;
  void SetNextDelayedWake(int64_t delayedRunTime) override;

  // Associates a handle with the port; its completions go to handler (the key).
  bool RegisterIOHandler(HANDLE fileHandle, CompletionHandler* handler);
  HANDLE port() const { return mPort; }

 protected:
  void PumpLoop() override;

 private:
  bool WaitForCompletion(DWORD timeoutMs);

  HANDLE mPort = INVALID_HANDLE_VALUE;
};

}  // namespace nbase

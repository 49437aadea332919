/*
 * Runs the delegate's work and I/O completions in one loop that sleeps only on the completion
 * port. Wake posts a packet carrying the pump's own address as both key and OVERLAPPED, by which
 * WaitForCompletion tells it from real I/O. mHaveWork keeps further wake-ups from queuing while
 * one is pending.
 */
#include "base/win_io_message_pump.h"

namespace nbase {

WinIOMessagePump::WinIOMessagePump() {
  mPort = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (!mPort) mPort = INVALID_HANDLE_VALUE;
}

WinIOMessagePump::~WinIOMessagePump() {
  if (mPort != INVALID_HANDLE_VALUE) ::CloseHandle(mPort);
}

void WinIOMessagePump::Wake() {
  if (::InterlockedExchange(&mHaveWork, 1) != 0) return;  // a wake-up is in flight
  if (!::PostQueuedCompletionStatus(mPort, 0, reinterpret_cast<ULONG_PTR>(this),
                                    reinterpret_cast<OVERLAPPED*>(this))) {
    ::InterlockedExchange(&mHaveWork, 0);
  }
}

void WinIOMessagePump::SetNextDelayedWake(int64_t delayedRunTime) {
  mDelayedWorkTime = delayedRunTime;
}

bool WinIOMessagePump::RegisterIOHandler(HANDLE fileHandle, CompletionHandler* handler) {
  return ::CreateIoCompletionPort(fileHandle, mPort, reinterpret_cast<ULONG_PTR>(handler), 1) ==
         mPort;
}

void WinIOMessagePump::PumpLoop() {
  for (;;) {
    bool more = mState->delegate->DoWork();
    if (mState->shouldQuit) break;
    // The compound assignment does not short-circuit, so the port is polled even when DoWork
    // reported more, and steady tasks cannot starve I/O.
    more |= WaitForCompletion(0);
    if (mState->shouldQuit) break;
    more |= mState->delegate->DoDelayedWork(&mDelayedWorkTime);
    if (mState->shouldQuit) break;
    if (more) continue;
    more = mState->delegate->DoIdleWork();
    if (mState->shouldQuit) break;
    if (more) continue;
    WaitForCompletion(ToWaitTimeout(DelayToNextTask()));
  }
}

bool WinIOMessagePump::WaitForCompletion(DWORD timeoutMs) {
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  DWORD error = 0;
  if (!::GetQueuedCompletionStatus(mPort, &bytes, &key, &overlapped, timeoutMs)) {
    // A false return with an OVERLAPPED is a dequeued packet of a failed operation, which still
    // goes on to its handler.
    if (!overlapped) return false;  // nothing arrived
    error = ::GetLastError();
    bytes = 0;
  }
  // Clearing the flag lets the next Wake post again.
  if (key == reinterpret_cast<ULONG_PTR>(this) &&
      overlapped == reinterpret_cast<OVERLAPPED*>(this)) {
    ::InterlockedExchange(&mHaveWork, 0);
    return true;
  }
  // The cast relies on the OVERLAPPED being the first member. The handler field is read even when
  // the key names a handler, so it must be non-null there too.
  auto* context = reinterpret_cast<CompletionContext*>(overlapped);
  if (!context->handler) {
    delete context;
    return true;
  }
  auto* handler = key ? reinterpret_cast<CompletionHandler*>(key) : context->handler;
  handler->OnIOCompleted(overlapped, bytes, error);
  return true;
}

}  // namespace nbase

#include "engine/media/receiver_ready.h"

#include "base/startup_trace.h"

ReceiverReadyEvent g_receiverReadyEvent;

ReceiverReadyEvent::ReceiverReadyEvent()
    : mEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ReceiverReadyEvent::~ReceiverReadyEvent() {
  if (mEvent) CloseHandle(mEvent);
}

void ReceiverReadyEvent::Set() {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mArmed) return;
  SetEvent(mEvent);
  MarkStartupPhase(kPhaseCastReceiverAnswer);
}

void ReceiverReadyEvent::Arm() {
  std::lock_guard<std::mutex> hold(mLock);
  ResetEvent(mEvent);
  mArmed = true;
}

void ReceiverReadyEvent::Disarm() {
  std::lock_guard<std::mutex> hold(mLock);
  mArmed = false;
  ResetEvent(mEvent);
}

bool ReceiverReadyEvent::IsArmed() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mArmed;
}

ReceiverReadyEvent::WaitResult ReceiverReadyEvent::Wait(int timeoutMs,
                                                        HANDLE stopEvent) {
  HANDLE handles[2] = {mEvent, stopEvent};
  const DWORD count = stopEvent ? 2 : 1;
  const DWORD r = WaitForMultipleObjects(
      count, handles, FALSE, timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs));
  if (r == WAIT_OBJECT_0) return kReady;
  if (r == WAIT_OBJECT_0 + 1) return kStopped;
  return kTimedOut;
}

/*
 * Wraps one Win32 event; the timed wait and the zero-wait test use the same kernel call, so
 * success in either consumes an auto-reset event's signal.
 */
#include "base/sync_event.h"

namespace nbase {

SyncEvent::SyncEvent(bool manualReset, bool initiallySignaled)
    : mEvent(::CreateEventW(nullptr, manualReset, initiallySignaled, nullptr)) {}

SyncEvent::~SyncEvent() {
  if (mEvent) ::CloseHandle(mEvent);
}

void SyncEvent::Signal() { ::SetEvent(mEvent); }

void SyncEvent::Reset() { ::ResetEvent(mEvent); }

void SyncEvent::Wait() { ::WaitForSingleObject(mEvent, INFINITE); }

DWORD SyncEvent::WaitMilliseconds(TimeDelta delay) {
  int64_t us = delay.ToMicroseconds();
  // A negative delay would turn into a near-endless wait as a DWORD.
  if (us <= 0) return 0;
  // Rounding up keeps a short delay from becoming a mere poll: 1 us gives (1 + 999) / 1000 = 1 ms.
  int64_t ms = (us + 999) / 1000;
  // The cap keeps a huge finite delay from becoming INFINITE.
  const int64_t kMax = static_cast<int64_t>(INFINITE) - 1;
  return static_cast<DWORD>(ms > kMax ? kMax : ms);
}

bool SyncEvent::TimedWait(TimeDelta delay) {
  return ::WaitForSingleObject(mEvent, WaitMilliseconds(delay)) == WAIT_OBJECT_0;
}

bool SyncEvent::IsSignaled() { return ::WaitForSingleObject(mEvent, 0) == WAIT_OBJECT_0; }

}  // namespace nbase

#include "app/dialogs/work_gate.h"

bool WorkGate::Enter() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mClosed) return false;
  ++mInside;
  return true;
}

void WorkGate::Leave() {
  std::lock_guard<std::mutex> lock(mLock);
  if (--mInside == 0) mLeft.notify_all();
}

bool WorkGate::Close(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mLock);
  mClosed = true;
  return mLeft.wait_until(lock, deadline, [this] { return mInside == 0; });
}

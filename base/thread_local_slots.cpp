#include "base/thread_local_slots.h"

#include <atomic>

namespace nbase {
namespace {

// State 0 none, 1 allocating, 2 ready. The winner of 0 -> 1 allocates; the
// others yield until the index is published.
class LazyTlsIndex {
 public:
  DWORD Get() {
    if (mState.load(std::memory_order_acquire) == 2) return mIndex;
    int expected = 0;
    if (mState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      mIndex = ::TlsAlloc();
      mState.store(2, std::memory_order_release);
      return mIndex;
    }
    while (mState.load(std::memory_order_acquire) != 2) ::Sleep(0);
    return mIndex;
  }

 private:
  std::atomic<int> mState{0};
  DWORD mIndex = TLS_OUT_OF_INDEXES;
};

// Zero-initialised and trivially destructible: usable from any constructor.
LazyTlsIndex g_threadInfoSlot;
LazyTlsIndex g_messageLoopSlot;

}  // namespace

DWORD GetThreadInfoTlsIndex() { return g_threadInfoSlot.Get(); }

DWORD GetMessageLoopTlsIndex() { return g_messageLoopSlot.Get(); }

}  // namespace nbase

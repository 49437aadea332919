/*
 * Runs a virtual method on a new OS thread. Start passes the object itself as the thread argument,
 * ThreadEntry calls Run on it, and Join waits for the end and clears handle and id. The object
 * must outlive its thread, which is why the destructor joins.
 */
#include "base/thread.h"

#include <process.h>

namespace nbase {

Thread::~Thread() { Join(); }

bool Thread::MapPriority(int priority, int* osPriority) {
  // Tested before the switch, whose default would otherwise lower 0 and negative values to below
  // normal.
  if (priority <= 0) return false;
  switch (priority) {
    case kPriorityLowest: *osPriority = THREAD_PRIORITY_LOWEST; break;
    case kPriorityBelowNormal: *osPriority = THREAD_PRIORITY_BELOW_NORMAL; break;
    case kPriorityHighest: *osPriority = THREAD_PRIORITY_HIGHEST; break;
    case kPriorityTimeCritical: *osPriority = THREAD_PRIORITY_TIME_CRITICAL; break;
    default: *osPriority = THREAD_PRIORITY_BELOW_NORMAL; break;
  }
  return true;
}

unsigned __stdcall Thread::ThreadEntry(void* param) {
  static_cast<Thread*>(param)->Run();
  return 0;
}

bool Thread::Start() {
  unsigned id = 0;
  uintptr_t handle = ::_beginthreadex(nullptr, 0, &Thread::ThreadEntry, this, 0, &id);
  if (handle < 2) {
    mThreadHandle = nullptr;
    mThreadId = 0;
    return false;
  }
  mThreadHandle = reinterpret_cast<HANDLE>(handle);
  mThreadId = id;
  int osPriority = 0;
  // The thread already exists here, so Run may begin at the default priority.
  if (MapPriority(mPriority, &osPriority)) ::SetThreadPriority(mThreadHandle, osPriority);
  return true;
}

void Thread::Join() {
  // Lets the destructor join again after a subclass has already done so.
  if (!mThreadHandle) return;
  if (::WaitForSingleObject(mThreadHandle, INFINITE) == WAIT_FAILED) {
    // Last resort: a thread that cannot be waited for cannot be left running
    // over its freed object.
    ::TerminateThread(mThreadHandle, 0);
  }
  ::CloseHandle(mThreadHandle);
  mThreadHandle = nullptr;
  mThreadId = 0;
}

}  // namespace nbase

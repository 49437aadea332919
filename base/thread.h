// An OS thread object whose body is the virtual Run.
#pragma once

#include <windows.h>

namespace nbase {

class Thread {
 public:
  // Priority values: 0 or below leave the OS default; 1 lowest, 2 below
  // normal, 3 highest, 4 time critical, 5 and above below normal.
  enum Priority { kPriorityDefault = 0, kPriorityLowest = 1, kPriorityBelowNormal = 2,
                  kPriorityHighest = 3, kPriorityTimeCritical = 4 };

  Thread() = default;
  // Waits for the thread without time-out. A subclass whose Run uses its own
  // members must call Join in its own destructor.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the OS thread, which calls Run and ends. False (id and handle
  // cleared) when the thread cannot be created.
  bool Start();
  // Waits for the thread without time-out (terminating it only when the wait
  // itself fails) and releases the handle. Does nothing when none runs.
  void Join();

  DWORD thread_id() const { return mThreadId; }
  HANDLE thread_handle() const { return mThreadHandle; }
  int priority() const { return mPriority; }
  void set_priority(int priority) { mPriority = priority; }

  // The OS priority a priority value maps to; false when no call is made.
  static bool MapPriority(int priority, int* osPriority);

 protected:
  virtual void Run() {}
  // For a body run on the calling thread rather than a started one.
  void set_thread_id(DWORD id) { mThreadId = id; }

 private:
  static unsigned __stdcall ThreadEntry(void* param);

  DWORD mThreadId = 0;
  HANDLE mThreadHandle = nullptr;
  int mPriority = kPriorityDefault;
};

}  // namespace nbase

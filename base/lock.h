// The program's lock: a critical section with a spin count of 2000.
#pragma once

#include <windows.h>

namespace nbase {

class Lock {
 public:
  Lock() { ::InitializeCriticalSectionAndSpinCount(&mSection, 2000); }
  ~Lock() { ::DeleteCriticalSection(&mSection); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire() { ::EnterCriticalSection(&mSection); }
  void Release() { ::LeaveCriticalSection(&mSection); }
  bool Try() { return ::TryEnterCriticalSection(&mSection) != FALSE; }

 private:
  CRITICAL_SECTION mSection;
};

// Holds a lock for the length of a scope.
class AutoLock {
 public:
  explicit AutoLock(Lock* lock) : mLock(*lock) { mLock.Acquire(); }
  explicit AutoLock(Lock& lock) : mLock(lock) { mLock.Acquire(); }
  ~AutoLock() { mLock.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& mLock;
};

// Releases a held lock for the length of a scope.
class AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : mLock(lock) { mLock.Release(); }
  ~AutoUnlock() { mLock.Acquire(); }
  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;

 private:
  Lock& mLock;
};

}  // namespace nbase

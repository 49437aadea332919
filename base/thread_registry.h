// Process-wide map from small thread ids to running framework threads, and
// posting by id. Nobody holds a thread or loop object to post to it.
#pragma once

#include <map>
#include <memory>

#include "base/closure.h"
#include "base/lock.h"
#include "base/time_delta.h"
#include "base/weak_callback.h"

// Ids of the program's two framework threads.
enum FrameworkThreadId : int {
  kThreadMain = 0,  // the UI thread
  kThreadMisc = 1,  // "Global Misc Thread": repeated background tasks
};

namespace nbase {

using ::kThreadMain;
using ::kThreadMisc;

class FrameworkThread;
class MessageLoopProxy;

class ThreadRegistry {
 public:
  static ThreadRegistry& Get();

  // Maps id (>= 0) to the calling framework thread. An id held by another
  // thread is not taken over. Registrations of one thread are counted.
  static void RegisterCurrentThread(int id);
  static void UnregisterCurrentThread();
  // The id the calling thread is registered under, -1 when none.
  static int CurrentRegisteredId();

  // The proxy of the thread registered under id; empty when there is none or
  // its loop does not exist.
  static std::shared_ptr<MessageLoopProxy> GetLoopProxy(int id);

  // False, with the closure destroyed unrun, when nothing can take it: the id
  // is not registered or its loop is already gone.
  static bool PostTask(int id, StdClosure task);
  // A zero delay is an immediate post.
  static bool PostDelayedTask(int id, StdClosure task, TimeDelta delay);
  // Runs task one delay after the call, then again one delay after each run
  // ended, times runs in all (-1: until the task's owner is gone or the id
  // cannot be posted to; 0 or below other than -1: no run). Stops as soon as
  // the task's weak flag expires, also during a run. The flag is checked
  // before each run but not held during it: an owner on another thread may
  // go while the task runs, and the task touches it only by posting weak
  // callbacks to the owner's thread.
  static bool PostRepeatedTask(int id, const WeakCallback<StdClosure>& task, TimeDelta delay,
                               int times = -1);

 private:
  ThreadRegistry() = default;
  static void RunRepeatedTask(int id, const WeakCallback<StdClosure>& task, TimeDelta delay,
                              int times);

  Lock mLock;
  std::map<int, FrameworkThread*> mThreads;  // borrowed; a thread removes itself
};

}  // namespace nbase

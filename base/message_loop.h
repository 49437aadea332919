// The task queue of one thread: immediate, delayed and non-nestable tasks,
// run by a message pump on that thread.
//
// Any thread may post; only the loop's thread runs tasks. Lock order: a
// proxy's lock, then the incoming-queue lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/closure.h"
#include "base/lock.h"
#include "base/message_pump.h"
#include "base/observer_list.h"
#include "base/time_delta.h"

namespace nbase {

class MessageLoopProxy;

// One queued closure.
struct QueuedTask {
  int64_t delayedRunTime = 0;  // tick-clock microseconds; 0 = as soon as possible
  int32_t sequence = 0;        // set when the task enters the delayed queue
  bool nestable = true;
  StdClosure closure;
};

class MessageLoop : public MessagePump::Delegate {
 public:
  enum LoopType { kDefaultLoop = 0, kUILoop = 1, kIOLoop = 2 };

  class TaskObserver {
   public:
    virtual ~TaskObserver() = default;
    virtual void PreProcessTask() = 0;
    virtual void PostProcessTask() = 0;
  };
  class DestructionObserver {
   public:
    virtual ~DestructionObserver() = default;
    virtual void WillDestroyCurrentMessageLoop() = 0;
  };

  // A loop on a DefaultMessagePump. Must be built on the thread that runs it.
  MessageLoop();
  // A loop on the given pump (the UI and I/O loops, custom loops, tests).
  MessageLoop(std::shared_ptr<MessagePump> pump, LoopType type);
  ~MessageLoop() override;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The calling thread's loop, or null.
  static MessageLoop* Current();

  // Posting; any thread. A delay is measured on the tick clock.
  void PostTask(StdClosure task);
  void PostDelayedTask(StdClosure task, TimeDelta delay);
  void PostNonNestableTask(StdClosure task);
  void PostNonNestableDelayedTask(StdClosure task, TimeDelta delay);

  // Runs the loop on the calling thread until the pump returns. A run inside
  // a running task is a nested run (depth + 1).
  void Run();
  // Ends the current run once no immediate and no due delayed task is left.
  void QuitWhenIdle();
  // Ends the current run at the pump's next check.
  void QuitNow();

  bool IsNested() const;
  int RunDepth() const;
  LoopType type() const { return mType; }
  MessagePump* pump() const { return mPump.get(); }
  // The thread-safe handle that posts to this loop and fails once it is gone.
  std::shared_ptr<MessageLoopProxy> message_loop_proxy() const { return mProxy; }

  void AddTaskObserver(TaskObserver* observer) { mTaskObservers.AddObserver(observer); }
  void RemoveTaskObserver(TaskObserver* observer) { mTaskObservers.RemoveObserver(observer); }
  void AddDestructionObserver(DestructionObserver* o) { mDestructionObservers.AddObserver(o); }
  void RemoveDestructionObserver(DestructionObserver* o) { mDestructionObservers.RemoveObserver(o); }

  // MessagePump::Delegate; called by the pump on the loop's thread only.
  bool DoWork() override;
  bool DoDelayedWork(int64_t* nextDelayedRunTime) override;
  bool DoIdleWork() override;

 protected:
  virtual void AddToIncomingQueue(QueuedTask task);

 private:
  struct RunState {
    int runDepth = 0;
    bool quitReceived = false;
  };
  // Min-heap order: earliest run time first, then lowest sequence number.
  struct LaterTask {
    bool operator()(const QueuedTask& a, const QueuedTask& b) const;
  };

  void PostQueuedTask(StdClosure task, TimeDelta delay, bool nestable);
  void RefillWorkQueue();
  bool RunOrDeferTask(QueuedTask& task);
  void RunTask(QueuedTask& task);
  void PushDelayed(QueuedTask task);
  QueuedTask PopDelayed();
  bool DiscardPendingTasks();

  LoopType mType = kDefaultLoop;
  RunState* mState = nullptr;
  std::shared_ptr<MessagePump> mPump;
  bool mNestableTasksAllowed = true;
  bool mWorkRefused = false;  // the pump asked for work while a task ran

  std::deque<QueuedTask> mIncomingQueue;  // guarded by mIncomingLock
  Lock mIncomingLock;
  std::deque<QueuedTask> mWorkQueue;
  std::deque<QueuedTask> mDeferredQueue;
  std::vector<QueuedTask> mDelayedQueue;  // heap
  int32_t mNextSequence = 0;
  int64_t mRecentTime = 0;

  ObserverList<TaskObserver> mTaskObservers;
  ObserverList<DestructionObserver> mDestructionObservers;
  std::shared_ptr<MessageLoopProxy> mProxy;
};

// A loop pumped by window messages (kLoopUI).
class UIMessageLoop : public MessageLoop {
 public:
  UIMessageLoop();
};

// A loop pumped by an I/O completion port (kLoopIO).
class IOMessageLoop : public MessageLoop {
 public:
  IOMessageLoop();
};

}  // namespace nbase

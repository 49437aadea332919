#include "base/message_loop.h"

#include <algorithm>
#include <utility>

#include "base/default_message_pump.h"
#include "base/message_loop_proxy.h"
#include "base/thread_local_slots.h"
#include "base/win_io_message_pump.h"
#include "base/win_ui_message_pump.h"

namespace nbase {

namespace {
// Upper bound of discard passes when destroyed closures keep posting.
constexpr int kMaxDiscardPasses = 100;
}  // namespace

bool MessageLoop::LaterTask::operator()(const QueuedTask& a, const QueuedTask& b) const {
  if (a.delayedRunTime != b.delayedRunTime) return a.delayedRunTime > b.delayedRunTime;
  return a.sequence > b.sequence;
}

MessageLoop::MessageLoop() : MessageLoop(std::make_shared<DefaultMessagePump>(), kDefaultLoop) {}

MessageLoop::MessageLoop(std::shared_ptr<MessagePump> pump, LoopType type)
    : mType(type), mPump(std::move(pump)) {
  ::TlsSetValue(GetMessageLoopTlsIndex(), this);
  mProxy = MessageLoopProxy::Create(this);
}

MessageLoop::~MessageLoop() {
  // Destroying a closure may post more tasks (from destructors of what it
  // captured); collect those too, within bounds.
  for (int pass = 0; pass < kMaxDiscardPasses; ++pass) {
    DiscardPendingTasks();
    RefillWorkQueue();
    if (!DiscardPendingTasks()) break;
  }
  mDestructionObservers.Notify(
      [](DestructionObserver* observer) { observer->WillDestroyCurrentMessageLoop(); });
  mProxy->DetachLoop();
  mProxy.reset();
  if (::TlsGetValue(GetMessageLoopTlsIndex()) == this) {
    ::TlsSetValue(GetMessageLoopTlsIndex(), nullptr);
  }
  mPump.reset();
  // Whatever is still queued is destroyed unrun.
  std::deque<QueuedTask> incoming;
  {
    AutoLock guard(mIncomingLock);
    incoming.swap(mIncomingQueue);
  }
  incoming.clear();
  mWorkQueue.clear();
  mDeferredQueue.clear();
  mDelayedQueue.clear();
}

MessageLoop* MessageLoop::Current() {
  return static_cast<MessageLoop*>(::TlsGetValue(GetMessageLoopTlsIndex()));
}

void MessageLoop::PostTask(StdClosure task) {
  PostQueuedTask(std::move(task), TimeDelta(), true);
}

void MessageLoop::PostDelayedTask(StdClosure task, TimeDelta delay) {
  QueuedTask queued;
  queued.delayedRunTime = TickTime::Now() + delay.ToMicroseconds();
  queued.closure = std::move(task);
  AddToIncomingQueue(std::move(queued));
}

void MessageLoop::PostNonNestableTask(StdClosure task) {
  PostQueuedTask(std::move(task), TimeDelta(), false);
}

void MessageLoop::PostNonNestableDelayedTask(StdClosure task, TimeDelta delay) {
  QueuedTask queued;
  queued.delayedRunTime = TickTime::Now() + delay.ToMicroseconds();
  queued.nestable = false;
  queued.closure = std::move(task);
  AddToIncomingQueue(std::move(queued));
}

void MessageLoop::PostQueuedTask(StdClosure task, TimeDelta delay, bool nestable) {
  QueuedTask queued;
  if (delay.ToMicroseconds() != 0) queued.delayedRunTime = TickTime::Now() + delay.ToMicroseconds();
  queued.nestable = nestable;
  queued.closure = std::move(task);
  AddToIncomingQueue(std::move(queued));
}

void MessageLoop::AddToIncomingQueue(QueuedTask task) {
  std::shared_ptr<MessagePump> pump;
  {
    AutoLock guard(mIncomingLock);
    bool wasEmpty = mIncomingQueue.empty();
    mIncomingQueue.push_back(std::move(task));
    // A non-empty queue already has a wake-up on its way.
    if (!wasEmpty) return;
    pump = mPump;
  }
  if (pump) pump->Wake();
}

void MessageLoop::Run() {
  RunState state;
  state.runDepth = mState ? mState->runDepth + 1 : 1;
  RunState* previous = mState;
  mState = &state;
  mPump->Run(this);
  mState = previous;
}

void MessageLoop::QuitWhenIdle() {
  if (mState) mState->quitReceived = true;
}

void MessageLoop::QuitNow() { mPump->Quit(); }

bool MessageLoop::IsNested() const { return mState && mState->runDepth > 1; }

int MessageLoop::RunDepth() const { return mState ? mState->runDepth : 0; }

void MessageLoop::RefillWorkQueue() {
  if (!mWorkQueue.empty()) return;
  AutoLock guard(mIncomingLock);
  if (mIncomingQueue.empty()) return;
  mWorkQueue.swap(mIncomingQueue);
}

void MessageLoop::PushDelayed(QueuedTask task) {
  mDelayedQueue.push_back(std::move(task));
  std::push_heap(mDelayedQueue.begin(), mDelayedQueue.end(), LaterTask());
}

QueuedTask MessageLoop::PopDelayed() {
  std::pop_heap(mDelayedQueue.begin(), mDelayedQueue.end(), LaterTask());
  QueuedTask task = std::move(mDelayedQueue.back());
  mDelayedQueue.pop_back();
  return task;
}

bool MessageLoop::DoWork() {
  if (!mNestableTasksAllowed) {
    mWorkRefused = true;
    return false;
  }
  for (;;) {
    RefillWorkQueue();
    if (mWorkQueue.empty()) return false;
    do {
      QueuedTask task = std::move(mWorkQueue.front());
      mWorkQueue.pop_front();
      if (task.delayedRunTime != 0) {
        int32_t sequence = mNextSequence++;
        task.sequence = sequence;
        int64_t runTime = task.delayedRunTime;
        PushDelayed(std::move(task));
        if (mDelayedQueue.front().sequence == sequence) mPump->SetNextDelayedWake(runTime);
      } else if (RunOrDeferTask(task)) {
        return true;
      }
    } while (!mWorkQueue.empty());
  }
}

bool MessageLoop::DoDelayedWork(int64_t* nextDelayedRunTime) {
  if (!mNestableTasksAllowed || mDelayedQueue.empty()) {
    mWorkRefused |= !mNestableTasksAllowed;
    mRecentTime = 0;
    *nextDelayedRunTime = 0;
    return false;
  }
  int64_t runTime = mDelayedQueue.front().delayedRunTime;
  if (runTime > mRecentTime) {
    mRecentTime = TickTime::Now();
    if (runTime > mRecentTime) {
      *nextDelayedRunTime = runTime;
      return false;
    }
  }
  QueuedTask task = PopDelayed();
  // Nothing left means no timer is needed any more.
  *nextDelayedRunTime = mDelayedQueue.empty() ? 0 : mDelayedQueue.front().delayedRunTime;
  return RunOrDeferTask(task);
}

bool MessageLoop::DoIdleWork() {
  if (RunDepth() == 1 && !mDeferredQueue.empty()) {
    QueuedTask task = std::move(mDeferredQueue.front());
    mDeferredQueue.pop_front();
    RunTask(task);
    return true;
  }
  if (mState && mState->quitReceived) mPump->Quit();
  return false;
}

bool MessageLoop::RunOrDeferTask(QueuedTask& task) {
  if (task.nestable || RunDepth() <= 1) {
    RunTask(task);
    return true;
  }
  mDeferredQueue.push_back(std::move(task));
  return false;
}

void MessageLoop::RunTask(QueuedTask& task) {
  mNestableTasksAllowed = false;
  mTaskObservers.Notify([](TaskObserver* observer) { observer->PreProcessTask(); });
  if (task.closure) task.closure();
  mTaskObservers.Notify([](TaskObserver* observer) { observer->PostProcessTask(); });
  mNestableTasksAllowed = true;
  // A loop the task ran of its own (a modal dialog) took the pump's wake-ups
  // and timers while no task could run. The loop this returns to may be
  // another native one, which runs work only when they come: ask again.
  if (mWorkRefused) {
    mWorkRefused = false;
    mPump->Wake();
    if (!mDelayedQueue.empty()) mPump->SetNextDelayedWake(mDelayedQueue.front().delayedRunTime);
  }
}

bool MessageLoop::DiscardPendingTasks() {
  while (!mWorkQueue.empty()) {
    QueuedTask task = std::move(mWorkQueue.front());
    mWorkQueue.pop_front();
    // Delayed tasks go through the heap so they are destroyed in run order.
    if (task.delayedRunTime != 0) {
      task.sequence = mNextSequence++;
      PushDelayed(std::move(task));
    }
  }
  while (!mDeferredQueue.empty()) mDeferredQueue.pop_front();
  bool hadDelayed = !mDelayedQueue.empty();
  while (!mDelayedQueue.empty()) PopDelayed();
  return hadDelayed;
}

UIMessageLoop::UIMessageLoop() : MessageLoop(std::make_shared<WinUIMessagePump>(), kUILoop) {}

IOMessageLoop::IOMessageLoop() : MessageLoop(std::make_shared<WinIOMessagePump>(), kIOLoop) {}

}  // namespace nbase

/*
 * Hands posts from any thread to one message loop while it is attached and refuses them
 * afterwards. The loop pointer is read and cleared under mLock, and a post is forwarded with that
 * lock held, so detaching waits for a post in progress and later posts return false. Dropping the
 * last reference runs a custom deleter that moves the destruction to the loop's thread.
 */
#include "base/message_loop_proxy.h"

#include <utility>

#include "base/message_loop.h"

namespace nbase {

MessageLoopProxy::MessageLoopProxy(MessageLoop* loop) : mLoop(loop) {}

MessageLoopProxy::~MessageLoopProxy() = default;

std::shared_ptr<MessageLoopProxy> MessageLoopProxy::Create(MessageLoop* loop) {
  return std::shared_ptr<MessageLoopProxy>(new MessageLoopProxy(loop), &DeleteOnLoopThread);
}

void MessageLoopProxy::DeleteOnLoopThread(MessageLoopProxy* proxy) {
  proxy->mLock.Acquire();
  MessageLoop* loop = proxy->mLoop;
  // On the loop's own thread, or once the loop is detached, the proxy is deleted directly by
  // whoever dropped the last reference.
  if (loop && MessageLoop::Current() != loop) {
    // The task owns the proxy: it is deleted on the loop's thread when the
    // task runs or is discarded with the loop. Taking the lock first waits
    // for this function to let go of it.
    std::shared_ptr<MessageLoopProxy> owner(proxy, [](MessageLoopProxy* p) {
      p->mLock.Acquire();
      p->mLock.Release();
      delete p;
    });
    loop->PostNonNestableTask([owner = std::move(owner)]() {});
    proxy->mLock.Release();
    return;
  }
  proxy->mLock.Release();
  delete proxy;
}

void MessageLoopProxy::DetachLoop() {
  AutoLock guard(mLock);
  mLoop = nullptr;
}

bool MessageLoopProxy::PostTask(StdClosure task) {
  AutoLock guard(mLock);
  if (!mLoop) return false;
  mLoop->PostTask(std::move(task));
  return true;
}

bool MessageLoopProxy::PostDelayedTask(StdClosure task, TimeDelta delay) {
  // Tested before the guard is taken, because PostTask acquires mLock itself.
  if (delay.ToMicroseconds() == 0) return PostTask(std::move(task));
  AutoLock guard(mLock);
  if (!mLoop) return false;
  mLoop->PostDelayedTask(std::move(task), delay);
  return true;
}

bool MessageLoopProxy::PostNonNestableTask(StdClosure task) {
  AutoLock guard(mLock);
  if (!mLoop) return false;
  mLoop->PostNonNestableTask(std::move(task));
  return true;
}

bool MessageLoopProxy::PostNonNestableDelayedTask(StdClosure task, TimeDelta delay) {
  if (delay.ToMicroseconds() == 0) return PostNonNestableTask(std::move(task));
  AutoLock guard(mLock);
  if (!mLoop) return false;
  mLoop->PostNonNestableDelayedTask(std::move(task), delay);
  return true;
}

bool MessageLoopProxy::BelongsToCurrentThread() {
  AutoLock guard(mLock);
  // Current() is null on a thread without a loop, so without the null test a detached proxy would
  // claim to belong to such a thread.
  return mLoop != nullptr && mLoop == MessageLoop::Current();
}

}  // namespace nbase

// Thread-safe handle to one message loop, shared by everyone who posts to
// it. Posting fails (and drops the closure unrun) once the loop is gone.
#pragma once

#include <memory>

#include "base/closure.h"
#include "base/lock.h"
#include "base/time_delta.h"
#include "base/weak_callback.h"

namespace nbase {

class MessageLoop;

class MessageLoopProxy : public SupportWeakCallback {
 public:
  ~MessageLoopProxy() override;

  virtual bool PostTask(StdClosure task);
  // A delay of exactly 0 is an immediate post.
  virtual bool PostDelayedTask(StdClosure task, TimeDelta delay);
  virtual bool PostNonNestableTask(StdClosure task);
  virtual bool PostNonNestableDelayedTask(StdClosure task, TimeDelta delay);
  // True when attached and the calling thread's loop is this proxy's loop.
  virtual bool BelongsToCurrentThread();

 private:
  friend class MessageLoop;

  explicit MessageLoopProxy(MessageLoop* loop);
  // The proxy of a loop; when the last reference is dropped the proxy is
  // deleted on the loop's thread while the loop lives.
  static std::shared_ptr<MessageLoopProxy> Create(MessageLoop* loop);
  static void DeleteOnLoopThread(MessageLoopProxy* proxy);
  void DetachLoop();

  Lock mLock;
  MessageLoop* mLoop;  // not owned; null once the loop is gone
};

}  // namespace nbase

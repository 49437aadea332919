// A named thread that owns one message loop for the length of its Run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/lock.h"
#include "base/sync_event.h"
#include "base/thread.h"
#include "base/weak_callback.h"

namespace nbase {

class MessageLoop;
class MessageLoopProxy;
class FrameworkThread;

enum MessageLoopKind {
  kLoopDefault = 0,  // MessageLoop on DefaultMessagePump
  kLoopUI = 1,       // UIMessageLoop on WinUIMessagePump
  kLoopIO = 2,       // IOMessageLoop on WinIOMessagePump
  kLoopCustom = 3,   // whatever the custom-loop factory returns
};

// Per framework thread, in its thread-local slot while Run executes.
struct ThreadLocalInfo {
  FrameworkThread* thread = nullptr;
  bool quitProperly = false;
  int32_t registrationCount = 0;
  int32_t registeredId = -1;
  uint32_t spare = 0;
};

class FrameworkThread : public Thread, public virtual SupportWeakCallback {
 public:
  // Builds the loop of a kLoopCustom thread, on that thread.
  using CustomLoopFactory = std::function<std::unique_ptr<MessageLoop>()>;

  explicit FrameworkThread(const char* name);
  // Stops and joins the thread. A subclass that overrides Init or Cleanup
  // calls Stop in its own destructor, so the thread never runs them on a
  // half-destroyed object.
  ~FrameworkThread() override;

  // Starts an OS thread running a loop of the given kind and returns once
  // its Init has finished. Does nothing (true) when a loop already exists.
  bool StartOwnThread(MessageLoopKind kind = kLoopDefault);
  bool StartWithCustomLoop(CustomLoopFactory factory);
  // Runs the loop on the calling thread; returns after the loop has ended
  // and Cleanup has run.
  void RunOnCallingThread(MessageLoopKind kind);
  // From another thread: asks the loop to quit once the immediate work
  // already queued has run (delayed work not yet due is dropped), then joins.
  void Stop();

  bool IsRunning() const { return mRunning; }
  MessageLoopKind loop_kind() const { return mLoopKind; }
  // Non-null only while Run executes; for use on the thread itself.
  MessageLoop* message_loop() const { return mLoop; }
  // The loop's proxy, empty when no loop exists; any thread.
  std::shared_ptr<MessageLoopProxy> GetLoopProxy();
  const std::string& name() const { return mName; }

  // The calling thread's framework thread and its record, or null.
  static FrameworkThread* Current();
  static ThreadLocalInfo* CurrentThreadInfo();

 protected:
  void Run() override;
  // On the thread, after its loop exists and before the start event fires.
  virtual void Init() {}
  // On the thread, after the loop has returned and before it is deleted.
  virtual void Cleanup() {}

 private:
  void QuitSoon();

  bool mRunning = false;
  bool mOnCallingThread = false;
  bool mStopping = false;
  MessageLoopKind mLoopKind = kLoopDefault;
  Lock mLoopLock;                // guards mLoop against readers on other threads
  MessageLoop* mLoop = nullptr;  // owned by Run while it executes
  CustomLoopFactory mFactory;
  SyncEvent mStartEvent;  // auto-reset
  std::string mName;
};

}  // namespace nbase

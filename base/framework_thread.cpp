#include "base/framework_thread.h"

#include <utility>

#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/thread_local_slots.h"
#include "base/thread_registry.h"

namespace nbase {

FrameworkThread::FrameworkThread(const char* name) : mName(name ? name : "") {}

FrameworkThread::~FrameworkThread() { Stop(); }

bool FrameworkThread::StartOwnThread(MessageLoopKind kind) {
  {
    AutoLock guard(mLoopLock);
    if (mLoop) return true;
  }
  mLoopKind = kind;
  if (!Start()) return false;
  mStartEvent.Wait();  // Init has finished on the new thread
  mRunning = true;
  return true;
}

bool FrameworkThread::StartWithCustomLoop(CustomLoopFactory factory) {
  {
    AutoLock guard(mLoopLock);
    if (mLoop) return true;
  }
  mFactory = std::move(factory);
  return StartOwnThread(kLoopCustom);
}

void FrameworkThread::RunOnCallingThread(MessageLoopKind kind) {
  mLoopKind = kind;
  mRunning = true;
  mOnCallingThread = true;
  Run();
  mOnCallingThread = false;
}

void FrameworkThread::Stop() {
  if (!mRunning) return;
  if (!mStopping) {
    std::shared_ptr<MessageLoopProxy> proxy = GetLoopProxy();
    if (proxy) {
      mStopping = true;
      proxy->PostNonNestableTask(ToWeakCallback([this]() { QuitSoon(); }));
    }
  }
  // A thread cannot wait for itself.
  if (thread_id() != ::GetCurrentThreadId()) Join();
  mRunning = false;
  mStopping = false;
}

std::shared_ptr<MessageLoopProxy> FrameworkThread::GetLoopProxy() {
  AutoLock guard(mLoopLock);
  return mLoop ? mLoop->message_loop_proxy() : nullptr;
}

FrameworkThread* FrameworkThread::Current() {
  ThreadLocalInfo* info = CurrentThreadInfo();
  return info ? info->thread : nullptr;
}

ThreadLocalInfo* FrameworkThread::CurrentThreadInfo() {
  return static_cast<ThreadLocalInfo*>(::TlsGetValue(GetThreadInfoTlsIndex()));
}

void FrameworkThread::QuitSoon() {
  MessageLoop* loop = MessageLoop::Current();
  if (loop) loop->QuitWhenIdle();
  ThreadLocalInfo* info = CurrentThreadInfo();
  if (info) info->quitProperly = true;
}

void FrameworkThread::Run() {
  DWORD slot = GetThreadInfoTlsIndex();
  auto* info = static_cast<ThreadLocalInfo*>(::TlsGetValue(slot));
  if (!info) {
    info = new ThreadLocalInfo();
    info->thread = this;
    ::TlsSetValue(slot, info);
  }
  info->quitProperly = false;
  // A started thread got its id from Start.
  if (mOnCallingThread) set_thread_id(::GetCurrentThreadId());

  std::unique_ptr<MessageLoop> loop;
  switch (mLoopKind) {
    case kLoopUI: loop = std::make_unique<UIMessageLoop>(); break;
    case kLoopIO: loop = std::make_unique<IOMessageLoop>(); break;
    case kLoopCustom: if (mFactory) loop = mFactory(); break;
    case kLoopDefault: break;
  }
  if (!loop) loop = std::make_unique<MessageLoop>();
  {
    AutoLock guard(mLoopLock);
    mLoop = loop.get();
  }

  Init();
  mStartEvent.Signal();
  loop->Run();
  Cleanup();
  // A thread that ends still registered would leave the registry pointing at
  // it; take it out whatever Cleanup did.
  if (info->registrationCount > 0) {
    info->registrationCount = 1;
    ThreadRegistry::UnregisterCurrentThread();
  }

  // Posts from now on fail instead of reaching a loop that is going away.
  {
    AutoLock guard(mLoopLock);
    mLoop = nullptr;
  }
  loop.reset();
  if (mLoopKind == kLoopCustom) mFactory = nullptr;
  if (mOnCallingThread) set_thread_id(0);
  ::TlsSetValue(slot, nullptr);
  delete info;
}

}  // namespace nbase

#include "base/thread_registry.h"

#include <utility>

#include "base/framework_thread.h"
#include "base/message_loop_proxy.h"

namespace nbase {

ThreadRegistry& ThreadRegistry::Get() {
  // Never destroyed: threads may still post while the process exits.
  static ThreadRegistry* registry = new ThreadRegistry();
  return *registry;
}

void ThreadRegistry::RegisterCurrentThread(int id) {
  if (id < 0) return;
  ThreadLocalInfo* info = FrameworkThread::CurrentThreadInfo();
  if (!info) return;  // not a framework thread
  ThreadRegistry& registry = Get();
  AutoLock guard(registry.mLock);
  auto result = registry.mThreads.emplace(id, info->thread);
  if (result.second || result.first->second == info->thread) {
    ++info->registrationCount;
    info->registeredId = id;
  }
}

void ThreadRegistry::UnregisterCurrentThread() {
  ThreadLocalInfo* info = FrameworkThread::CurrentThreadInfo();
  if (!info || info->registrationCount < 1) return;
  if (--info->registrationCount > 0) return;
  ThreadRegistry& registry = Get();
  AutoLock guard(registry.mLock);
  registry.mThreads.erase(info->registeredId);
  info->registeredId = -1;
}

int ThreadRegistry::CurrentRegisteredId() {
  ThreadLocalInfo* info = FrameworkThread::CurrentThreadInfo();
  return info ? info->registeredId : -1;
}

std::shared_ptr<MessageLoopProxy> ThreadRegistry::GetLoopProxy(int id) {
  ThreadRegistry& registry = Get();
  AutoLock guard(registry.mLock);
  auto it = registry.mThreads.find(id);
  if (it == registry.mThreads.end()) return nullptr;
  return it->second->GetLoopProxy();
}

bool ThreadRegistry::PostTask(int id, StdClosure task) {
  std::shared_ptr<MessageLoopProxy> proxy = GetLoopProxy(id);
  if (!proxy) return false;
  // A proxy whose loop is gone refuses the task; say so.
  return proxy->PostTask(std::move(task));
}

bool ThreadRegistry::PostDelayedTask(int id, StdClosure task, TimeDelta delay) {
  std::shared_ptr<MessageLoopProxy> proxy = GetLoopProxy(id);
  if (!proxy) return false;
  return proxy->PostDelayedTask(std::move(task), delay);
}

bool ThreadRegistry::PostRepeatedTask(int id, const WeakCallback<StdClosure>& task,
                                      TimeDelta delay, int times) {
  // A count of 0 (or any negative count but -1) asks for no run at all.
  if (times == 0 || times < -1) return false;
  return PostDelayedTask(
      id, [id, task, delay, times]() { RunRepeatedTask(id, task, delay, times); }, delay);
}

void ThreadRegistry::RunRepeatedTask(int id, const WeakCallback<StdClosure>& task,
                                     TimeDelta delay, int times) {
  // The flag is looked at, never held: the task runs on another thread than
  // its owner's, and a flag held through the run would outlive an owner
  // destroyed meanwhile, so that checks on the owner's thread (of tasks the
  // run posted there) would pass for an owner that is gone.
  if (task.Expired()) return;
  task.GetCallable()();
  // The owner may have gone during the run.
  if (task.Expired()) return;
  if (times != -1) {
    --times;
    if (times <= 0) return;
  }
  PostRepeatedTask(id, task, delay, times);
}

}  // namespace nbase

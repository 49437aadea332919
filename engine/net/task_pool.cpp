#include "engine/net/task_pool.h"

TaskPool::TaskPool(int workers) {
  if (workers < 1) workers = 1;
  for (int i = 0; i < workers; ++i) mWorkers.emplace_back(&TaskPool::WorkerLoop, this);
}

TaskPool::~TaskPool() { Shutdown(); }

TaskPool& TaskPool::GetInstance() {
  static TaskPool pool;
  return pool;
}

bool TaskPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mStop) return false;
    mQueue.push_back(std::move(task));
  }
  mWake.notify_one();
  return true;
}

void TaskPool::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mLock);
    mStop = true;
  }
  mWake.notify_all();
  for (std::thread& worker : mWorkers) {
    if (worker.joinable()) worker.join();
  }
  mWorkers.clear();
}

void TaskPool::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mLock);
      mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
      if (mQueue.empty()) return;  // stopping, and nothing left to run
      task = std::move(mQueue.front());
      mQueue.pop_front();
    }
    if (task) task();
  }
}

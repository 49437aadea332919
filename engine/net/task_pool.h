// A small pool of worker threads running queued tasks in queue order; the
// downloads of shared files run on the process-wide one, whose shutdown at
// the program's exit ends them (they ask Stopping()).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskPool {
 public:
  static constexpr int kDefaultWorkers = 4;

  explicit TaskPool(int workers = kDefaultWorkers);
  // Runs every task still queued, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // The process-wide pool, made and started on first use (thread-safe).
  static TaskPool& GetInstance();

  // Appends a task and wakes one worker. False once shutdown began.
  bool Post(std::function<void()> task);
  // Sets the stop flag, wakes all workers and joins them; queued tasks still
  // run, and should end soon once Stopping() says so. Not to be called from
  // a worker.
  void Shutdown();
  // True once shutdown began: long tasks ask it to end early.
  bool Stopping() const { return mStop; }

 private:
  void WorkerLoop();

  std::mutex mLock;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mQueue;
  std::atomic<bool> mStop{false};  // set under mLock
  std::vector<std::thread> mWorkers;
};

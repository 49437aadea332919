// Cost of handing a task to another thread's message loop, against a bare
// std::mutex + std::condition_variable queue measured in the same run:
// - PostToRun: time from posting a task to its start on the other (idle)
//   thread, median and 95th percentile in microseconds;
// - Throughput: tasks per second through one loop from 1, 2 and 4 posting
//   threads.
//
//   wine base_bench.exe --benchmark_counters_tabular=true
#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/framework_thread.h"
#include "base/message_loop_proxy.h"
#include "base/sync_event.h"

namespace {

using Task = std::function<void()>;

int64_t Ticks() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double TicksToMicroseconds(int64_t ticks) {
  static const double kFrequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  return static_cast<double>(ticks) * 1e6 / kFrequency;
}

// The baseline: one worker thread draining a locked deque.
class StdQueueThread {
 public:
  StdQueueThread() : mWorker([this] { Loop(); }) {}
  ~StdQueueThread() {
    {
      std::lock_guard<std::mutex> guard(mMutex);
      mQuit = true;
    }
    mWake.notify_one();
    mWorker.join();
  }
  void Post(Task task) {
    {
      std::lock_guard<std::mutex> guard(mMutex);
      mTasks.push_back(std::move(task));
    }
    mWake.notify_one();
  }

 private:
  void Loop() {
    std::deque<Task> batch;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [this] { return mQuit || !mTasks.empty(); });
        if (mTasks.empty()) return;
        batch.swap(mTasks);
      }
      for (Task& task : batch) task();
      batch.clear();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<Task> mTasks;
  bool mQuit = false;
  std::thread mWorker;
};

// A framework thread with a loop of the given kind, posted to via its proxy.
class LoopThread {
 public:
  explicit LoopThread(nbase::MessageLoopKind kind) : mThread("bench") {
    mThread.StartOwnThread(kind);
    mProxy = mThread.GetLoopProxy();
  }
  ~LoopThread() { mThread.Stop(); }
  void Post(Task task) { mProxy->PostTask(std::move(task)); }

 private:
  nbase::FrameworkThread mThread;
  std::shared_ptr<nbase::MessageLoopProxy> mProxy;
};

void ReportPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p95_us"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

template <typename Target>
void PostToRun(benchmark::State& state, Target& target) {
  std::vector<double> samples;
  nbase::SyncEvent ran;
  int64_t started = 0;
  for (auto _ : state) {
    const int64_t posted = Ticks();
    target.Post([&started, &ran] {
      started = Ticks();
      ran.Signal();
    });
    ran.Wait();
    const double us = TicksToMicroseconds(started - posted);
    samples.push_back(us);
    state.SetIterationTime(us / 1e6);
    ::Sleep(0);  // let the target go back to sleep before the next post
  }
  ReportPercentiles(state, samples);
}

void BM_PostToRun_MessageLoop(benchmark::State& state) {
  LoopThread target(nbase::kLoopDefault);
  PostToRun(state, target);
}
void BM_PostToRun_UIMessageLoop(benchmark::State& state) {
  LoopThread target(nbase::kLoopUI);
  PostToRun(state, target);
}
void BM_PostToRun_StdQueue(benchmark::State& state) {
  StdQueueThread target;
  PostToRun(state, target);
}

template <typename Target>
void Throughput(benchmark::State& state, Target& target) {
  const int posters = static_cast<int>(state.range(0));
  const int perPoster = static_cast<int>(state.range(1)) / posters;
  for (auto _ : state) {
    std::atomic<int> remaining{perPoster * posters};
    nbase::SyncEvent done;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < perPoster; ++i) {
          target.Post([&remaining, &done] {
            if (--remaining == 0) done.Signal();
          });
        }
      });
    }
    const int64_t start = Ticks();
    go = true;
    done.Wait();
    const int64_t end = Ticks();
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(TicksToMicroseconds(end - start) / 1e6);
  }
  state.counters["tasks_per_s"] =
      benchmark::Counter(static_cast<double>(perPoster * posters),
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Throughput_MessageLoop(benchmark::State& state) {
  LoopThread target(nbase::kLoopDefault);
  Throughput(state, target);
}
void BM_Throughput_UIMessageLoop(benchmark::State& state) {
  LoopThread target(nbase::kLoopUI);
  Throughput(state, target);
}
void BM_Throughput_StdQueue(benchmark::State& state) {
  StdQueueThread target;
  Throughput(state, target);
}

BENCHMARK(BM_PostToRun_MessageLoop)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostToRun_UIMessageLoop)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostToRun_StdQueue)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
// Arguments: posting threads, tasks in all. The window-message loop polls
// the message queue once per task, which costs a server round trip under
// Wine, so it gets fewer tasks.
BENCHMARK(BM_Throughput_MessageLoop)->Args({1, 200000})->Args({2, 200000})->Args({4, 200000})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput_UIMessageLoop)->Args({1, 20000})->Args({2, 20000})->Args({4, 20000})
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput_StdQueue)->Args({1, 200000})->Args({2, 200000})->Args({4, 200000})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

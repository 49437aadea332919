#include "base/thread_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/weak_callback.h"
#include "base_test_util.h"

namespace {

using nbase::FrameworkThread;
using nbase::StdClosure;
using nbase::SyncEvent;
using nbase::ThreadRegistry;
using nbase::TimeDelta;
using nbase_test::EventLog;
using nbase_test::kLongWait;
using nbase_test::RegisteredThread;

constexpr int kUiId = 10;
constexpr int kWorkerId = 11;

// Records an event together with the id of the thread it ran on.
StdClosure Note(EventLog* log, const std::string& name) {
  return [log, name]() {
    log->Add(name + "@" + std::to_string(ThreadRegistry::CurrentRegisteredId()));
  };
}

TEST(ThreadRegistry, UiAndDefaultThreadsExchangeTasksById) {
  RegisteredThread ui("ui", kUiId);
  RegisteredThread worker("worker", kWorkerId);
  ASSERT_TRUE(ui.StartOwnThread(nbase::kLoopUI));
  ASSERT_TRUE(worker.StartOwnThread(nbase::kLoopDefault));
  EXPECT_EQ(nbase::MessageLoop::kUILoop, ui.message_loop()->type());

  EventLog log;
  SyncEvent done;
  StdClosure finish = [&]() {
    Note(&log, "F")();
    done.Signal();
  };
  StdClosure back = [&]() {
    Note(&log, "B")();
    // Delayed posts come last, so the immediate ones are queued before them
    // however the threads are scheduled.
    ThreadRegistry::PostTask(kUiId, Note(&log, "E"));
    ThreadRegistry::GetLoopProxy(kUiId)->PostNonNestableTask(Note(&log, "G"));
    ThreadRegistry::PostDelayedTask(kUiId, finish, TimeDelta::FromMilliseconds(5));
  };
  ASSERT_TRUE(ThreadRegistry::PostTask(kUiId, [&]() {
    Note(&log, "A")();
    ThreadRegistry::PostTask(kWorkerId, Note(&log, "C"));
    ThreadRegistry::GetLoopProxy(kWorkerId)->PostNonNestableTask(Note(&log, "D"));
    ThreadRegistry::PostDelayedTask(kWorkerId, back, TimeDelta::FromMilliseconds(20));
  }));
  ASSERT_TRUE(done.TimedWait(kLongWait));

  const std::string ui_ = "@" + std::to_string(kUiId);
  const std::string wk = "@" + std::to_string(kWorkerId);
  EXPECT_EQ((std::vector<std::string>{"A" + ui_, "C" + wk, "D" + wk, "B" + wk, "E" + ui_,
                                      "G" + ui_, "F" + ui_}),
            log.Events());
}

TEST(ThreadRegistry, PostToUnregisteredIdFailsAndDestroysTheClosureUnrun) {
  int destroyed = 0;
  bool ran = false;
  {
    auto counter = std::make_shared<nbase_test::DestructionCounter>(&destroyed);
    EXPECT_FALSE(ThreadRegistry::PostTask(5, [counter, &ran]() { ran = true; }));
    EXPECT_FALSE(ThreadRegistry::PostDelayedTask(5, [counter, &ran]() { ran = true; },
                                                 TimeDelta::FromMilliseconds(10)));
  }
  EXPECT_EQ(1, destroyed);
  EXPECT_FALSE(ran);
  EXPECT_EQ(nullptr, ThreadRegistry::GetLoopProxy(5));
}

TEST(ThreadRegistry, ZeroDelayPostIsImmediate) {
  RegisteredThread worker("worker", kWorkerId);
  ASSERT_TRUE(worker.StartOwnThread());
  EventLog log;
  SyncEvent done;
  SyncEvent release;
  // Hold the thread so every post below is queued before any runs.
  ASSERT_TRUE(ThreadRegistry::PostTask(kWorkerId, [&]() { release.Wait(); }));
  ThreadRegistry::PostTask(kWorkerId, [&]() { log.Add("1"); });
  ThreadRegistry::PostDelayedTask(kWorkerId, [&]() { log.Add("2"); }, TimeDelta());
  ThreadRegistry::PostTask(kWorkerId, [&]() {
    log.Add("3");
    done.Signal();
  });
  release.Signal();
  ASSERT_TRUE(done.TimedWait(kLongWait));
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), log.Events());
}

class Owner : public nbase::SupportWeakCallback {};

TEST(ThreadRegistry, RepeatedTaskRunsTheGivenNumberOfTimesOneDelayAfterEachRun) {
  RegisteredThread misc("misc", kThreadMisc);
  ASSERT_TRUE(misc.StartOwnThread());
  Owner owner;
  constexpr int kRuns = 16;
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
  size_t runsAtSentinel = 0;
  SyncEvent done;
  const int64_t posted = nbase::TickTime::Now();
  ASSERT_TRUE(ThreadRegistry::PostRepeatedTask(
      kThreadMisc, owner.ToWeakCallback(StdClosure([&]() {
        starts.push_back(nbase::TickTime::Now());
        if (starts.size() == kRuns) {
          // A further run would come 10 ms after this one, before the sentinel.
          ThreadRegistry::PostDelayedTask(kThreadMisc, [&]() {
            runsAtSentinel = starts.size();
            done.Signal();
          }, TimeDelta::FromMilliseconds(100));
        }
        ::Sleep(1);
        ends.push_back(nbase::TickTime::Now());
      })),
      TimeDelta::FromMilliseconds(10), kRuns));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  EXPECT_EQ(static_cast<size_t>(kRuns), runsAtSentinel);
  ASSERT_EQ(static_cast<size_t>(kRuns), starts.size());
  EXPECT_GE(starts[0] - posted, 10000);
  for (int i = 1; i < kRuns; ++i) {
    EXPECT_GE(starts[i] - ends[i - 1], 10000) << "run " << i;
  }
}

TEST(ThreadRegistry, RepeatedTaskWithOneRunRunsOnce) {
  RegisteredThread misc("misc", kThreadMisc);
  ASSERT_TRUE(misc.StartOwnThread());
  Owner owner;
  std::atomic<int> runs{0};
  SyncEvent done;
  ASSERT_TRUE(ThreadRegistry::PostRepeatedTask(
      kThreadMisc, owner.ToWeakCallback(StdClosure([&]() { ++runs; })),
      TimeDelta::FromMilliseconds(5), 1));
  ThreadRegistry::PostDelayedTask(kThreadMisc, [&]() { done.Signal(); },
                                  TimeDelta::FromMilliseconds(200));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  EXPECT_EQ(1, runs.load());
}

TEST(ThreadRegistry, RepeatCountOfZeroOrBelowMinusOneRunsNothing) {
  RegisteredThread misc("misc", kThreadMisc);
  ASSERT_TRUE(misc.StartOwnThread());
  Owner owner;
  std::atomic<int> runs{0};
  SyncEvent done;
  auto task = owner.ToWeakCallback(StdClosure([&]() { ++runs; }));
  EXPECT_FALSE(ThreadRegistry::PostRepeatedTask(kThreadMisc, task, TimeDelta::FromMilliseconds(1), 0));
  EXPECT_FALSE(ThreadRegistry::PostRepeatedTask(kThreadMisc, task, TimeDelta::FromMilliseconds(1), -2));
  ThreadRegistry::PostDelayedTask(kThreadMisc, [&]() { done.Signal(); },
                                  TimeDelta::FromMilliseconds(100));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  EXPECT_EQ(0, runs.load());
}

TEST(ThreadRegistry, EndlessRepeatedTaskStopsWhenItsOwnerDiesDuringARun) {
  RegisteredThread misc("misc", kThreadMisc);
  ASSERT_TRUE(misc.StartOwnThread());
  auto owner = std::make_unique<Owner>();
  int runs = 0;
  int runsAtSentinel = -1;
  SyncEvent done;
  ASSERT_TRUE(ThreadRegistry::PostRepeatedTask(
      kThreadMisc, owner->ToWeakCallback(StdClosure([&]() {
        if (++runs == 3) {
          owner.reset();  // the owner goes away in the middle of the run
          ThreadRegistry::PostDelayedTask(kThreadMisc, [&]() {
            runsAtSentinel = runs;
            done.Signal();
          }, TimeDelta::FromMilliseconds(100));
        }
      })),
      TimeDelta::FromMilliseconds(2), -1));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  EXPECT_EQ(3, runsAtSentinel);
}

// The owner lives on another thread and is destroyed there while a run is
// under way: its flag expires at once, so a task the run posts back to the
// owner's thread finds it gone, and the run itself sees it gone too.
TEST(ThreadRegistry, ARunningRepeatedTaskDoesNotKeepItsOwnersFlagAlive) {
  RegisteredThread misc("misc", kThreadMisc);
  ASSERT_TRUE(misc.StartOwnThread());
  auto owner = std::make_unique<Owner>();
  const std::weak_ptr<nbase::WeakFlag> flag = owner->ObtainWeakFlag();
  SyncEvent running;
  SyncEvent ownerGone;
  SyncEvent checked;
  std::atomic<bool> expiredInRun{false};
  ASSERT_TRUE(ThreadRegistry::PostRepeatedTask(
      kThreadMisc, owner->ToWeakCallback(StdClosure([&]() {
        running.Signal();
        ownerGone.TimedWait(kLongWait);
        expiredInRun = flag.expired();
        checked.Signal();
      })),
      TimeDelta::FromMilliseconds(1), 1));
  ASSERT_TRUE(running.TimedWait(kLongWait));
  owner.reset();  // on the owner's thread, while the run waits
  EXPECT_TRUE(flag.expired());
  ownerGone.Signal();
  ASSERT_TRUE(checked.TimedWait(kLongWait));
  EXPECT_TRUE(expiredInRun.load());
}

TEST(ThreadRegistry, EndlessRepeatedTaskStopsWhenItsOwnerDiesBetweenRuns) {
  RegisteredThread misc("misc", kThreadMisc);
  ASSERT_TRUE(misc.StartOwnThread());
  auto owner = std::make_unique<Owner>();
  std::atomic<int> runs{0};
  SyncEvent twice;
  ASSERT_TRUE(ThreadRegistry::PostRepeatedTask(
      kThreadMisc, owner->ToWeakCallback(StdClosure([&]() {
        if (++runs == 2) twice.Signal();
      })),
      TimeDelta::FromMilliseconds(50), -1));
  ASSERT_TRUE(twice.TimedWait(kLongWait));
  // Destroyed on its own thread, as the program's owners are.
  SyncEvent destroyed;
  ThreadRegistry::PostTask(kThreadMisc, [&]() {
    int seen = runs;
    owner.reset();
    ThreadRegistry::PostDelayedTask(kThreadMisc, [&, seen]() {
      EXPECT_EQ(seen, runs.load());
      destroyed.Signal();
    }, TimeDelta::FromMilliseconds(200));
  });
  ASSERT_TRUE(destroyed.TimedWait(kLongWait));
}

TEST(FrameworkThread, StopRunsQueuedImmediateWorkAndDropsDelayedWork) {
  auto misc = std::make_unique<RegisteredThread>("misc", kThreadMisc);
  ASSERT_TRUE(misc->StartOwnThread());
  SyncEvent release;
  int immediateRuns = 0;
  bool delayedRan = false;
  int destroyed = 0;
  ThreadRegistry::PostTask(kThreadMisc, [&]() { release.Wait(); });
  for (int i = 0; i < 5; ++i) ThreadRegistry::PostTask(kThreadMisc, [&]() { ++immediateRuns; });
  {
    auto counter = std::make_shared<nbase_test::DestructionCounter>(&destroyed);
    ThreadRegistry::PostDelayedTask(kThreadMisc, [counter, &delayedRan]() { delayedRan = true; },
                                    TimeDelta::FromSeconds(30));
  }
  release.Signal();
  misc->Stop();
  EXPECT_FALSE(misc->IsRunning());
  EXPECT_EQ(5, immediateRuns);
  EXPECT_FALSE(delayedRan);
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(1, misc->cleanups());
  EXPECT_FALSE(ThreadRegistry::PostTask(kThreadMisc, []() {}));
}

TEST(FrameworkThread, StopWithoutStartAndSecondStopReturnAtOnce) {
  RegisteredThread never("never", 20);
  never.Stop();
  never.Stop();
  EXPECT_FALSE(never.IsRunning());

  RegisteredThread once("once", 21);
  ASSERT_TRUE(once.StartOwnThread());
  EXPECT_TRUE(once.IsRunning());
  once.Stop();
  once.Stop();
  EXPECT_FALSE(once.IsRunning());
  EXPECT_EQ(1, once.cleanups());
}

TEST(FrameworkThread, CanBeStartedAgainAfterStop) {
  RegisteredThread worker("worker", kWorkerId);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(worker.StartOwnThread());
    SyncEvent ran;
    EXPECT_TRUE(ThreadRegistry::PostTask(kWorkerId, [&]() { ran.Signal(); }));
    EXPECT_TRUE(ran.TimedWait(kLongWait));
    worker.Stop();
  }
  EXPECT_EQ(2, worker.cleanups());
}

TEST(ThreadRegistry, SecondThreadCannotTakeARegisteredId) {
  RegisteredThread first("first", 30);
  ASSERT_TRUE(first.StartOwnThread());
  nbase::FrameworkThread second("second");
  ASSERT_TRUE(second.StartOwnThread());
  SyncEvent checked;
  int countAfterRegister = -1;
  int countAfterUnregister = -1;
  auto proxy = second.GetLoopProxy();
  ASSERT_NE(nullptr, proxy);
  proxy->PostTask([&]() {
    ThreadRegistry::RegisterCurrentThread(30);
    countAfterRegister = FrameworkThread::CurrentThreadInfo()->registrationCount;
    ThreadRegistry::UnregisterCurrentThread();
    countAfterUnregister = FrameworkThread::CurrentThreadInfo()->registrationCount;
    checked.Signal();
  });
  ASSERT_TRUE(checked.TimedWait(kLongWait));
  EXPECT_EQ(0, countAfterRegister);
  EXPECT_EQ(0, countAfterUnregister);
  // The id still reaches the first thread.
  SyncEvent reached;
  int ranOn = -1;
  EXPECT_TRUE(ThreadRegistry::PostTask(30, [&]() {
    ranOn = ThreadRegistry::CurrentRegisteredId();
    reached.Signal();
  }));
  ASSERT_TRUE(reached.TimedWait(kLongWait));
  EXPECT_EQ(30, ranOn);
  second.Stop();
}

TEST(ThreadRegistry, RegistrationsAreCounted) {
  RegisteredThread worker("worker", 40);
  ASSERT_TRUE(worker.StartOwnThread());
  SyncEvent checked;
  bool afterOne = false;
  bool afterTwo = true;
  ThreadRegistry::PostTask(40, [&]() {
    ThreadRegistry::RegisterCurrentThread(40);  // a second registration
    ThreadRegistry::UnregisterCurrentThread();
    afterOne = ThreadRegistry::GetLoopProxy(40) != nullptr;
    ThreadRegistry::UnregisterCurrentThread();
    afterTwo = ThreadRegistry::GetLoopProxy(40) != nullptr;
    checked.Signal();
  });
  ASSERT_TRUE(checked.TimedWait(kLongWait));
  EXPECT_TRUE(afterOne);
  EXPECT_FALSE(afterTwo);
}

TEST(ThreadRegistry, RegisteringFromAPlainThreadIsIgnored) {
  ThreadRegistry::RegisterCurrentThread(50);
  EXPECT_EQ(nullptr, ThreadRegistry::GetLoopProxy(50));
  EXPECT_EQ(-1, ThreadRegistry::CurrentRegisteredId());
  ThreadRegistry::UnregisterCurrentThread();
}

// Forgets to unregister: the registry must not keep pointing at it.
class ForgetfulThread : public nbase::FrameworkThread {
 public:
  ForgetfulThread() : FrameworkThread("forgetful") {}
  ~ForgetfulThread() override { Stop(); }

 protected:
  void Init() override { ThreadRegistry::RegisterCurrentThread(60); }
};

TEST(ThreadRegistry, PostsFailOnceTheThreadHasEnded) {
  ForgetfulThread thread;
  ASSERT_TRUE(thread.StartOwnThread());
  auto proxy = ThreadRegistry::GetLoopProxy(60);
  ASSERT_NE(nullptr, proxy);
  thread.Stop();
  bool ran = false;
  EXPECT_FALSE(ThreadRegistry::PostTask(60, [&]() { ran = true; }));
  EXPECT_FALSE(ThreadRegistry::PostDelayedTask(60, [&]() { ran = true; }, TimeDelta::FromMilliseconds(1)));
  // A proxy taken while the loop ran refuses as well.
  EXPECT_FALSE(proxy->PostTask([&]() { ran = true; }));
  EXPECT_FALSE(proxy->PostDelayedTask([&]() { ran = true; }, TimeDelta::FromMilliseconds(1)));
  EXPECT_FALSE(ran);
}

TEST(FrameworkThread, MainThreadRunsOnTheCallingThreadUntilQuit) {
  class MainLike : public nbase::FrameworkThread {
   public:
    MainLike() : FrameworkThread("MainThread") {}
    ~MainLike() override { Stop(); }
    bool initRan = false;
    bool cleanupRan = false;
    bool postAfterUnregister = true;
    DWORD ranOn = 0;

   protected:
    void Init() override {
      initRan = true;
      ThreadRegistry::RegisterCurrentThread(kThreadMain);
      ThreadRegistry::PostTask(kThreadMain, [this]() {
        ranOn = ::GetCurrentThreadId();
        // What the main form's close handler does.
        ThreadRegistry::UnregisterCurrentThread();
        postAfterUnregister = ThreadRegistry::PostTask(kThreadMain, []() {});
        ::PostQuitMessage(0);
      });
    }
    void Cleanup() override {
      cleanupRan = true;
      FrameworkThread::CurrentThreadInfo()->quitProperly = true;
      ThreadRegistry::UnregisterCurrentThread();
    }
  };
  MainLike main;
  main.RunOnCallingThread(nbase::kLoopUI);
  EXPECT_TRUE(main.initRan);
  EXPECT_TRUE(main.cleanupRan);
  EXPECT_EQ(::GetCurrentThreadId(), main.ranOn);
  EXPECT_FALSE(main.postAfterUnregister);
  EXPECT_EQ(nullptr, nbase::MessageLoop::Current());
  EXPECT_EQ(nullptr, FrameworkThread::CurrentThreadInfo());
  // The quit message stays queued for any outer loop.
  MSG msg;
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

struct PriorityCase {
  int priority;
  bool applied;
  int osPriority;
};

TEST(Thread, PriorityValuesMapToOsPriorities) {
  const PriorityCase cases[] = {
      {-3, false, 0},
      {0, false, 0},
      {1, true, THREAD_PRIORITY_LOWEST},
      {2, true, THREAD_PRIORITY_BELOW_NORMAL},
      {3, true, THREAD_PRIORITY_HIGHEST},
      {4, true, THREAD_PRIORITY_TIME_CRITICAL},
      {5, true, THREAD_PRIORITY_BELOW_NORMAL},
      {9, true, THREAD_PRIORITY_BELOW_NORMAL},
  };
  for (const PriorityCase& c : cases) {
    SCOPED_TRACE(c.priority);
    int os = 0;
    EXPECT_EQ(c.applied, nbase::Thread::MapPriority(c.priority, &os));
    if (c.applied) {
      EXPECT_EQ(c.osPriority, os);
    }
  }
}

TEST(Thread, StartedThreadRunsWithItsPriority) {
  class Probe : public nbase::Thread {
   public:
    ~Probe() override { Join(); }
    SyncEvent release;

   protected:
    void Run() override { release.Wait(); }
  };
  Probe probe;
  probe.set_priority(nbase::Thread::kPriorityBelowNormal);
  ASSERT_TRUE(probe.Start());
  EXPECT_NE(0u, probe.thread_id());
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, ::GetThreadPriority(probe.thread_handle()));
  probe.release.Signal();
  probe.Join();
  EXPECT_EQ(nullptr, probe.thread_handle());
  EXPECT_EQ(0u, probe.thread_id());
}

}  // namespace

#include "base/message_loop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop_proxy.h"
#include "base_test_util.h"

namespace {

using nbase::MessageLoop;
using nbase::QueuedTask;
using nbase::StdClosure;
using nbase::TimeDelta;

// Drives a loop without sleeping and records what the loop asks of it.
class FakePump : public nbase::MessagePump {
 public:
  void Run(Delegate* delegate) override {
    mQuit.push_back(false);
    const ULONGLONG start = ::GetTickCount64();
    while (!mQuit.back()) {
      if (beforeCycle) {
        StdClosure hook = std::move(beforeCycle);
        beforeCycle = nullptr;
        hook();
      }
      bool did = delegate->DoWork();
      if (did) ++workCallsThatRan;
      if (mQuit.back()) break;
      int64_t next = 0;
      did |= delegate->DoDelayedWork(&next);
      if (mQuit.back()) break;
      if (did) continue;
      did = delegate->DoIdleWork();
      if (mQuit.back() || did) continue;
      // Nothing to do: a real pump sleeps; a test that forgot to quit ends.
      if (::GetTickCount64() - start > 20000) break;
      ::Sleep(0);
    }
    mQuit.pop_back();
  }
  void Quit() override { mQuit.back() = true; }
  void Wake() override { ++wakes; }
  void SetNextDelayedWake(int64_t runTime) override {
    ++delayedWakes;
    lastDelayedWake = runTime;
  }

  std::atomic<int> wakes{0};
  int delayedWakes = 0;
  int64_t lastDelayedWake = 0;
  int workCallsThatRan = 0;
  StdClosure beforeCycle;

 private:
  std::vector<bool> mQuit;
};

// A loop that accepts tasks with a chosen run time.
class TestLoop : public MessageLoop {
 public:
  explicit TestLoop(std::shared_ptr<FakePump> pump) : MessageLoop(pump, kDefaultLoop) {}
  void PostAt(int64_t runTime, StdClosure task) {
    QueuedTask queued;
    queued.delayedRunTime = runTime;
    queued.closure = std::move(task);
    AddToIncomingQueue(std::move(queued));
  }
};

class MessageLoopTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakePump> pump = std::make_shared<FakePump>();
  std::unique_ptr<TestLoop> loop = std::make_unique<TestLoop>(pump);
  std::vector<std::string> order;

  StdClosure Record(const std::string& name) {
    return [this, name]() { order.push_back(name); };
  }
  StdClosure RecordAndQuit(const std::string& name) {
    return [this, name]() {
      order.push_back(name);
      loop->QuitWhenIdle();
    };
  }
};

TEST_F(MessageLoopTest, IsTheCurrentLoopOfItsThreadUntilDestroyed) {
  EXPECT_EQ(loop.get(), MessageLoop::Current());
  loop.reset();
  EXPECT_EQ(nullptr, MessageLoop::Current());
}

TEST_F(MessageLoopTest, DelayedTasksRunInTimeThenSequenceOrder) {
  const int64_t base = 1000;  // long past: every task is due
  loop->PostAt(base + 5, Record("A"));
  loop->PostAt(base + 5, Record("B"));  // same time: after A
  loop->PostAt(base + 3, Record("C"));  // posted later, due earlier
  loop->PostTask(Record("immediate"));
  loop->PostAt(base + 9, RecordAndQuit("D"));
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"immediate", "C", "A", "B", "D"}), order);
}

TEST_F(MessageLoopTest, NewTopDelayedTaskSetsTheNextWake) {
  loop->PostAt(5000, Record("late"));
  loop->PostAt(3000, Record("early"));
  loop->PostAt(4000, RecordAndQuit("middle"));
  loop->Run();
  // "late" and then "early" became the top; "middle" never did.
  EXPECT_EQ(2, pump->delayedWakes);
  EXPECT_EQ(3000, pump->lastDelayedWake);
  EXPECT_EQ((std::vector<std::string>{"early", "middle", "late"}), order);
}

TEST_F(MessageLoopTest, ProxyDelayedPostWithZeroDelayIsImmediate) {
  auto proxy = loop->message_loop_proxy();
  loop->PostTask(Record("first"));
  EXPECT_TRUE(proxy->PostDelayedTask(Record("zero-delay"), TimeDelta()));
  EXPECT_TRUE(proxy->PostDelayedTask(Record("delayed"), TimeDelta::FromMicroseconds(1)));
  loop->PostTask(Record("last"));
  loop->PostDelayedTask([this]() { loop->QuitWhenIdle(); }, TimeDelta::FromMilliseconds(5));
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"first", "zero-delay", "last", "delayed"}), order);
}

TEST_F(MessageLoopTest, ManyPostsFromAnotherThreadKickThePumpOnce) {
  constexpr int kTasks = 1000;
  std::vector<int> ran;
  std::thread poster([&]() {
    for (int i = 0; i < kTasks; ++i) loop->PostTask([&ran, i]() { ran.push_back(i); });
  });
  poster.join();
  EXPECT_EQ(1, pump->wakes.load());
  loop->PostTask([this]() { loop->QuitWhenIdle(); });
  loop->Run();
  ASSERT_EQ(static_cast<size_t>(kTasks), ran.size());
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(i, ran[i]);
  // One task per DoWork call (the quit task included).
  EXPECT_EQ(kTasks + 1, pump->workCallsThatRan);
}

TEST_F(MessageLoopTest, TaskPostedFromATaskRunsAfterThoseAlreadyQueued) {
  loop->PostTask([this]() {
    order.push_back("A");
    loop->PostTask(RecordAndQuit("A-child"));
  });
  loop->PostTask(Record("B"));
  loop->PostTask(Record("C"));
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "A-child"}), order);
}

TEST_F(MessageLoopTest, QuitTakesEffectOnlyWhenNoWorkIsLeft) {
  loop->PostTask(RecordAndQuit("quit-asked"));
  loop->PostTask(Record("still-runs"));
  loop->PostAt(1, Record("due-delayed-runs"));
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"quit-asked", "still-runs", "due-delayed-runs"}), order);
}

TEST_F(MessageLoopTest, NonNestableTaskMetInANestedRunWaitsForTheOuterRun) {
  pump->beforeCycle = [this]() {
    loop->PostNonNestableTask(RecordAndQuit("non-nestable"));
    loop->PostTask([this]() {
      order.push_back("nestable");
      loop->QuitWhenIdle();
    });
    // A nested run, as a window handler entering a modal loop would start.
    loop->Run();
    order.push_back("nested-run-ended");
  };
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"nestable", "nested-run-ended", "non-nestable"}), order);
}

TEST_F(MessageLoopTest, NoTaskRunsInsideARunningTask) {
  loop->PostTask([this]() {
    order.push_back("outer");
    // Work offered while a task runs is refused until it returns.
    EXPECT_FALSE(loop->DoWork());
    int64_t next = 0;
    EXPECT_FALSE(loop->DoDelayedWork(&next));
  });
  loop->PostTask(RecordAndQuit("next"));
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"outer", "next"}), order);
}

TEST_F(MessageLoopTest, EmptyClosureIsSkipped) {
  loop->PostTask(StdClosure());
  loop->PostTask(RecordAndQuit("after"));
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"after"}), order);
}

// Posts a task to the loop when destroyed (as destructors of captured
// objects may), and counts itself.
struct PostsWhenDestroyed {
  PostsWhenDestroyed(MessageLoop* l, int* d, bool* r) : loop(l), destroyed(d), ran(r) {}
  PostsWhenDestroyed(const PostsWhenDestroyed&) = delete;
  MessageLoop* loop;
  int* destroyed;
  bool* ran;
  ~PostsWhenDestroyed() {
    ++*destroyed;
    if (loop) {
      auto counter = std::make_shared<nbase_test::DestructionCounter>(destroyed);
      bool* ranFlag = ran;
      loop->PostTask([counter, ranFlag]() { *ranFlag = true; });
    }
  }
};

TEST_F(MessageLoopTest, DestructionDestroysPendingTasksAndThoseTheyPost) {
  int destroyed = 0;
  bool ran = false;
  for (int i = 0; i < 3; ++i) {
    auto immediate = std::make_shared<PostsWhenDestroyed>(loop.get(), &destroyed, &ran);
    loop->PostTask([immediate, &ran]() { ran = true; });
    auto delayed = std::make_shared<PostsWhenDestroyed>(loop.get(), &destroyed, &ran);
    loop->PostDelayedTask([delayed, &ran]() { ran = true; }, TimeDelta::FromSeconds(60));
    loop->PostNonNestableTask([&ran]() { ran = true; });
  }
  loop.reset();
  EXPECT_FALSE(ran);
  // Six posters and the six tasks they posted.
  EXPECT_EQ(12, destroyed);
}

TEST_F(MessageLoopTest, ProxyRefusesPostsOnceTheLoopIsGone) {
  auto proxy = loop->message_loop_proxy();
  EXPECT_TRUE(proxy->BelongsToCurrentThread());
  loop.reset();
  int destroyed = 0;
  bool ran = false;
  {
    auto counter = std::make_shared<nbase_test::DestructionCounter>(&destroyed);
    EXPECT_FALSE(proxy->PostTask([counter, &ran]() { ran = true; }));
    EXPECT_FALSE(proxy->PostDelayedTask([counter, &ran]() { ran = true; }, TimeDelta::FromMilliseconds(1)));
    EXPECT_FALSE(proxy->PostNonNestableTask([counter, &ran]() { ran = true; }));
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(1, destroyed);
  EXPECT_FALSE(proxy->BelongsToCurrentThread());
}

TEST_F(MessageLoopTest, ProxyDoesNotBelongToAnotherThread) {
  auto proxy = loop->message_loop_proxy();
  bool belongs = true;
  std::thread other([&]() { belongs = proxy->BelongsToCurrentThread(); });
  other.join();
  EXPECT_FALSE(belongs);
}

}  // namespace

#include "base/weak_callback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/closure.h"

namespace {

class Form : public virtual nbase::SupportWeakCallback {
 public:
  bool OnClick(int value) {
    last = value;
    return true;
  }
  void Touch() { ++touched; }
  int last = 0;
  int touched = 0;
};

TEST(WeakCallback, RunsWhileOwnerLives) {
  Form form;
  auto callback = form.MakeWeakCallback(&Form::OnClick, &form, std::placeholders::_1);
  EXPECT_FALSE(callback.Expired());
  EXPECT_TRUE(callback(7));
  EXPECT_EQ(7, form.last);
}

TEST(WeakCallback, BoolHandlerOfDestroyedOwnerReturnsFalse) {
  auto form = std::make_unique<Form>();
  auto callback = form->MakeWeakCallback(&Form::OnClick, form.get(), std::placeholders::_1);
  form.reset();
  EXPECT_TRUE(callback.Expired());
  EXPECT_FALSE(callback(7));
}

TEST(WeakCallback, VoidCallbackOfDestroyedOwnerDoesNothing) {
  int runs = 0;
  std::function<void()> task;
  {
    Form form;
    task = form.ToWeakCallback([&runs]() { ++runs; });
    task();
    EXPECT_EQ(1, runs);
  }
  task();
  EXPECT_EQ(1, runs);
}

TEST(WeakCallback, CancelKillsOldCallbacksAndNewOnesLive) {
  nbase::WeakCallbackFlag flag;
  int oldRuns = 0;
  int newRuns = 0;
  auto before = flag.ToWeakCallback([&oldRuns]() { ++oldRuns; });
  flag.Cancel();
  EXPECT_FALSE(flag.HasWeakFlag());
  auto after = flag.ToWeakCallback([&newRuns]() { ++newRuns; });
  before();
  after();
  EXPECT_TRUE(before.Expired());
  EXPECT_FALSE(after.Expired());
  EXPECT_EQ(0, oldRuns);
  EXPECT_EQ(1, newRuns);
}

TEST(WeakCallback, CancelLeavesTheOwnersOtherCallbacksAlive) {
  Form form;
  nbase::WeakCallbackFlag timers;
  auto timer = timers.ToWeakCallback([&form]() { form.Touch(); });
  auto handler = form.MakeWeakCallback(&Form::Touch, &form);
  timers.Cancel();
  timer();
  handler();
  EXPECT_EQ(1, form.touched);
}

TEST(WeakCallback, ConvertsToClosureTypeKeepingTheFlag) {
  int runs = 0;
  nbase::WeakCallback<nbase::StdClosure> closure;
  {
    Form form;
    closure = form.ToWeakCallback([&runs]() { ++runs; });
    closure();
  }
  closure();
  EXPECT_EQ(1, runs);
}

TEST(WeakCallback, DefaultConstructedIsExpiredAndDoesNothing) {
  nbase::WeakCallback<std::function<int()>> callback;
  EXPECT_TRUE(callback.Expired());
  EXPECT_EQ(0, callback());
}

}  // namespace

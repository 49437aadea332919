#include "ui/core/timer_service.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFrequency = 10000000;  // ticks per second, as on most PCs

class FakeClock : public ui::TimerService::Clock {
 public:
  explicit FakeClock(int64_t* now) : mNow(now) {}
  int64_t Now() override { return *mNow; }
  int64_t Frequency() override { return kFrequency; }

 private:
  int64_t* mNow;
};

class FakeTicker : public ui::TimerService::Ticker {
 public:
  FakeTicker(std::vector<uint32_t>* log, const bool* refuse) : mLog(log), mRefuse(refuse) {}
  bool Start(uint32_t periodMs) override {
    mLog->push_back(periodMs);
    return !*mRefuse;
  }
  void Stop() override { mLog->push_back(0); }  // 0 stands for "stopped"

 private:
  std::vector<uint32_t>* mLog;
  const bool* mRefuse;
};

// A service over a clock the test moves by hand; ticks are recorded, not run.
class TimerServiceTest : public testing::Test {
 protected:
  TimerServiceTest()
      : mService(std::make_unique<FakeClock>(&mNow), std::make_unique<FakeTicker>(&mTicks, &mRefuseTicks)) {}

  void At(int64_t ms) {
    mNow = ms * kFrequency / 1000;
    mService.Poll();
  }
  ui::TimerService::Callback Record(const std::string& name) {
    return [this, name] { mRuns.push_back(name + "@" + std::to_string(mNow * 1000 / kFrequency)); };
  }

  int64_t mNow = 0;
  bool mRefuseTicks = false;  // the system refuses to start a tick
  std::vector<uint32_t> mTicks;
  std::vector<std::string> mRuns;
  ui::TimerService mService;
  nbase::WeakCallbackFlag mOwner;
};

using Runs = std::vector<std::string>;
using Ticks = std::vector<uint32_t>;

}  // namespace

TEST_F(TimerServiceTest, OneRunTimerRunsOnceWhenDueThenTheTickStops) {
  ASSERT_TRUE(mService.AddTimer(mOwner.ObtainWeakFlag(), Record("close"), 300, 1));
  EXPECT_EQ(mTicks, Ticks({16}));
  At(150);
  At(299);
  EXPECT_TRUE(mRuns.empty());
  At(300);
  EXPECT_EQ(mRuns, Runs({"close@300"}));
  EXPECT_EQ(mService.GetQueuedCount(), 0u);
  EXPECT_EQ(mService.GetTickPeriod(), 0u);
  EXPECT_EQ(mTicks, Ticks({16, 0}));
  At(1000);
  EXPECT_EQ(mRuns.size(), 1u);
}

TEST_F(TimerServiceTest, RepeatsAreMeasuredFromThePollThatRanThem) {
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("t"), 100, 3);
  At(130);  // late poll: the next run is due at 230, not 200
  At(229);
  At(230);
  At(500);
  At(900);
  EXPECT_EQ(mRuns, Runs({"t@130", "t@230", "t@500"}));
  EXPECT_EQ(mService.GetQueuedCount(), 0u);
}

TEST_F(TimerServiceTest, RunsDueTimersInDueOrder) {
  auto flag = mOwner.ObtainWeakFlag();
  mService.AddTimer(flag, Record("d50"), 50, 1);
  mService.AddTimer(flag, Record("d10"), 10, 1);
  mService.AddTimer(flag, Record("d30"), 30, 1);
  mService.AddTimer(flag, Record("d20"), 20, 1);
  mService.AddTimer(flag, Record("d70"), 70, 1);
  At(60);
  EXPECT_EQ(mRuns, Runs({"d10@60", "d20@60", "d30@60", "d50@60"}));
  EXPECT_EQ(mService.GetQueuedCount(), 1u);
  At(70);
  EXPECT_EQ(mRuns.back(), "d70@70");
}

TEST_F(TimerServiceTest, ExpiredOwnersDropTheirTimersUnrun) {
  auto other = std::make_unique<nbase::WeakCallbackFlag>();
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("cancelled"), 100, ui::TimerService::kRepeatForever);
  mService.AddTimer(other->ObtainWeakFlag(), Record("destroyed"), 100, 1);
  nbase::WeakCallbackFlag survivor;
  mService.AddTimer(survivor.ObtainWeakFlag(), Record("alive"), 100, 1);
  mService.AddTimer(std::weak_ptr<nbase::WeakFlag>(), Record("no owner"), 100, 1);
  mOwner.Cancel();
  other.reset();
  At(50);
  EXPECT_EQ(mService.GetQueuedCount(), 4u);  // they leave the queue when due
  At(100);
  EXPECT_EQ(mRuns, Runs({"alive@100"}));
  EXPECT_EQ(mService.GetQueuedCount(), 0u);
  // A new flag after the cancel arms timers again.
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("again"), 10, 1);
  At(110);
  EXPECT_EQ(mRuns.back(), "again@110");
}

TEST_F(TimerServiceTest, SlowsDownWhenIdleAndSpeedsUpForNearTimers) {
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("far"), 5000, 1);
  EXPECT_EQ(mTicks, Ticks({16}));
  At(0);  // nothing due, the next is 5 s away
  EXPECT_EQ(mService.GetTickPeriod(), 5002u);
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("near"), 100, 1);
  EXPECT_EQ(mService.GetTickPeriod(), 16u);  // back to fast at once
  At(100);
  EXPECT_EQ(mRuns, Runs({"near@100"}));
  EXPECT_EQ(mService.GetTickPeriod(), 4902u);
  At(4500);  // less than a second left
  EXPECT_EQ(mService.GetTickPeriod(), 16u);
  At(5000);
  EXPECT_EQ(mRuns, Runs({"near@100", "far@5000"}));
  EXPECT_EQ(mTicks, Ticks({16, 5002, 16, 4902, 16, 0}));
}

TEST_F(TimerServiceTest, FarTimersAreWaitedForInTicksTheSystemAccepts) {
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("far"), 150000, 1);
  At(0);
  EXPECT_EQ(mService.GetTickPeriod(), ui::TimerService::kMaxPeriodMs);
  At(60000);
  EXPECT_EQ(mService.GetTickPeriod(), ui::TimerService::kMaxPeriodMs);
  At(120000);
  EXPECT_EQ(mService.GetTickPeriod(), 30002u);
  At(150000);
  EXPECT_EQ(mRuns, Runs({"far@150000"}));
}

TEST_F(TimerServiceTest, ATickTheSystemRefusedIsTriedAgainByTheNextTimer) {
  mRefuseTicks = true;
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("first"), 100, 1);
  EXPECT_EQ(mService.GetTickPeriod(), 0u);
  mRefuseTicks = false;
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("second"), 200, 1);
  EXPECT_EQ(mTicks, Ticks({16, 16}));
  EXPECT_EQ(mService.GetTickPeriod(), 16u);
  At(200);
  EXPECT_EQ(mRuns, Runs({"first@200", "second@200"}));
}

TEST_F(TimerServiceTest, ZeroIntervalCountsAsOneMillisecond) {
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("z"), 0, ui::TimerService::kRepeatForever);
  At(0);
  EXPECT_TRUE(mRuns.empty());
  At(1);  // one run per poll, never a loop inside one poll
  At(1);
  At(5);
  EXPECT_EQ(mRuns, Runs({"z@1", "z@5"}));
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("n"), -20, 1);
  At(6);  // "z" and "n" are both due: either may run first
  EXPECT_EQ(std::count(mRuns.begin(), mRuns.end(), "n@6"), 1);
  EXPECT_EQ(std::count(mRuns.begin(), mRuns.end(), "z@6"), 1);
}

TEST_F(TimerServiceTest, CallbacksMayAddTimersAndDestroyTheirOwner) {
  auto owner = std::make_unique<nbase::WeakCallbackFlag>();
  mService.AddTimer(owner->ObtainWeakFlag(),
                    [&] {
                      mRuns.push_back("first");
                      owner.reset();  // the owner goes while its timer runs
                      mService.AddTimer(mOwner.ObtainWeakFlag(), Record("added"), 10, 1);
                    },
                    10, ui::TimerService::kRepeatForever);
  At(10);
  EXPECT_EQ(mRuns, Runs({"first"}));
  At(20);
  EXPECT_EQ(mRuns, Runs({"first", "added@20"}));
  EXPECT_EQ(mService.GetQueuedCount(), 0u);
}

// Another clock, as a test installs one: timers keep the time they had left,
// in the new clock's units, and from then on follow it alone.
TEST_F(TimerServiceTest, AnotherClockKeepsTheTimeLeftOfQueuedTimers) {
  class MillisecondClock : public ui::TimerService::Clock {
   public:
    explicit MillisecondClock(const int64_t* now) : mNow(now) {}
    int64_t Now() override { return *mNow; }
    int64_t Frequency() override { return 1000; }

   private:
    const int64_t* mNow;
  };
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("once"), 300, 1);
  mService.AddTimer(mOwner.ObtainWeakFlag(), Record("every"), 500, ui::TimerService::kRepeatForever);
  At(100);
  int64_t ms = 7000;
  std::unique_ptr<ui::TimerService::Clock> previous =
      mService.SwapClock(std::make_unique<MillisecondClock>(&ms));
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->Now(), mNow);
  mNow = 0;  // the old clock no longer counts
  const auto poll = [&](int64_t at) {
    ms = at;
    mService.Poll();
  };
  mRuns.clear();
  poll(7199);
  EXPECT_TRUE(mRuns.empty());
  poll(7200);  // 200 ms left of "once"
  EXPECT_EQ(mRuns, Runs({"once@0"}));
  poll(7400);  // 400 ms left of "every"
  poll(7899);
  poll(7900);  // its interval in the new clock's units
  EXPECT_EQ(mRuns, Runs({"once@0", "every@0", "every@0"}));
}

TEST_F(TimerServiceTest, RefusesAnEmptyCallback) {
  EXPECT_FALSE(mService.AddTimer(mOwner.ObtainWeakFlag(), ui::TimerService::Callback(), 10, 1));
  EXPECT_EQ(mService.GetQueuedCount(), 0u);
  EXPECT_TRUE(mTicks.empty());
}

TEST(TimerServiceInstance, RunsTimersThroughItsHiddenWindow) {
  ui::TimerService* service = ui::TimerService::Instance();
  ASSERT_NE(FindWindowExW(HWND_MESSAGE, nullptr, L"UI_ANIMATION_TIMERMANAGER_H_", nullptr),
            nullptr);
  nbase::WeakCallbackFlag owner;
  int runs = 0;
  const DWORD start = GetTickCount();
  service->AddTimer(owner.ObtainWeakFlag(), [&] { ++runs; }, 30, 2);
  EXPECT_EQ(service->GetTickPeriod(), ui::TimerService::kFastPeriodMs);
  // Pump this thread's messages until both runs happened; the bound is
  // generous for a loaded machine.
  while (runs < 2 && GetTickCount() - start < 10000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  EXPECT_EQ(runs, 2);
  EXPECT_GE(GetTickCount() - start, 55u);  // two intervals, less a tick of slack
  EXPECT_EQ(service->GetQueuedCount(), 0u);
  EXPECT_EQ(service->GetTickPeriod(), 0u);
}

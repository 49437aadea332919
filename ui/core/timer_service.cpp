#include "ui/core/timer_service.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>

namespace ui {

namespace {

constexpr UINT kTickMessage = 0x2B0F;
constexpr UINT kTimerResolutionMs = 1;
constexpr int64_t kLongWaitMarginMs = 2;
constexpr wchar_t kWindowClass[] = L"UI_ANIMATION_TIMERMANAGER_H_";

class PerformanceClock : public TimerService::Clock {
 public:
  int64_t Now() override {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }
  int64_t Frequency() override {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }
};

// A multimedia timer whose callback (on a system thread) only posts the tick
// message to a message-only window of the UI thread.
class MultimediaTicker : public TimerService::Ticker {
 public:
  MultimediaTicker() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    mWindow = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  ~MultimediaTicker() override {
    Stop();
    if (mWindow) DestroyWindow(mWindow);
  }

  bool Start(uint32_t periodMs) override {
    Stop();
    if (!mWindow) return false;
    mTimerId = timeSetEvent(periodMs, kTimerResolutionMs, TickProc,
                            reinterpret_cast<DWORD_PTR>(mWindow), TIME_PERIODIC);
    return mTimerId != 0;
  }
  void Stop() override {
    if (mTimerId != 0) timeKillEvent(mTimerId);
    mTimerId = 0;
  }

 private:
  static void CALLBACK TickProc(UINT, UINT, DWORD_PTR window, DWORD_PTR, DWORD_PTR) {
    PostMessageW(reinterpret_cast<HWND>(window), kTickMessage, 0, 0);
  }
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTickMessage) {
      TimerService::Instance()->Poll();
      return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND mWindow = nullptr;
  UINT mTimerId = 0;
};

}  // namespace

TimerService* TimerService::Instance() {
  static TimerService service(SystemClock(), std::make_unique<MultimediaTicker>());
  return &service;
}

std::unique_ptr<TimerService::Clock> TimerService::SystemClock() {
  return std::make_unique<PerformanceClock>();
}

TimerService::TimerService(std::unique_ptr<Clock> clock, std::unique_ptr<Ticker> ticker)
    : mClock(std::move(clock)), mTicker(std::move(ticker)), mFrequency(mClock->Frequency()) {}

TimerService::~TimerService() {
  StopTick();
}

bool TimerService::AddTimer(const std::weak_ptr<nbase::WeakFlag>& flag, const Callback& callback,
                            int intervalMs, int repeatCount) {
  if (!callback) return false;
  // An interval of 0 would make a repeating timer due again in the poll that
  // ran it, for ever.
  if (intervalMs < 1) intervalMs = 1;
  TimerInfo info;
  info.callback = callback;
  info.interval = mFrequency * intervalMs / 1000;
  if (info.interval < 1) info.interval = 1;
  info.repeatCount = repeatCount;
  info.due = mClock->Now() + info.interval;
  info.flag = flag;
  Push(std::move(info));
  if (mTickPeriod == 0 || !mFast) StartTick(kFastPeriodMs);
  return true;
}

void TimerService::Poll() {
  const int64_t now = mClock->Now();
  while (!mQueue.empty()) {
    const int64_t due = mQueue.front().due;
    if (due > now) {
      if (due - now >= mFrequency) {
        // Nothing for a second or more: wake up just after it is due.
        const int64_t waitMs = (due - now) * 1000 / mFrequency + kLongWaitMarginMs;
        StartTick(static_cast<uint32_t>(std::min<int64_t>(waitMs, kMaxPeriodMs)));
      } else if (!mFast) {
        StartTick(kFastPeriodMs);
      }
      break;
    }
    TimerInfo info = PopTop();
    // Holding the flag keeps it valid for the length of the call.
    std::shared_ptr<nbase::WeakFlag> alive = info.flag.lock();
    if (!alive) continue;
    info.callback();
    alive.reset();
    if (info.repeatCount == kRepeatForever || info.repeatCount >= 2) {
      if (info.repeatCount != kRepeatForever) --info.repeatCount;
      // Measured from this poll, not from the previous due time.
      info.due = now + info.interval;
      Push(std::move(info));
    }
  }
  if (mQueue.empty()) StopTick();
}

std::unique_ptr<TimerService::Clock> TimerService::SwapClock(std::unique_ptr<Clock> clock) {
  const int64_t oldNow = mClock->Now();
  const int64_t oldFrequency = mFrequency;
  std::swap(mClock, clock);
  mFrequency = mClock->Frequency();
  const int64_t now = mClock->Now();
  const auto convert = [&](int64_t ticks) {
    if (mFrequency == oldFrequency) return ticks;
    return static_cast<int64_t>(static_cast<long double>(ticks) * mFrequency / oldFrequency);
  };
  // The same times left, in the new clock's ticks; the order of the heap
  // stays as it was.
  for (TimerInfo& info : mQueue) {
    info.interval = std::max<int64_t>(1, convert(info.interval));
    info.due = now + convert(info.due - oldNow);
  }
  return clock;
}

void TimerService::Push(TimerInfo info) {
  mQueue.push_back(std::move(info));
  std::push_heap(mQueue.begin(), mQueue.end(),
                 [](const TimerInfo& a, const TimerInfo& b) { return a.due > b.due; });
}

TimerService::TimerInfo TimerService::PopTop() {
  std::pop_heap(mQueue.begin(), mQueue.end(),
                [](const TimerInfo& a, const TimerInfo& b) { return a.due > b.due; });
  TimerInfo top = std::move(mQueue.back());
  mQueue.pop_back();
  return top;
}

void TimerService::StartTick(uint32_t periodMs) {
  // A tick that did not start counts as none, so the next timer added tries
  // again instead of waiting for a tick that never comes.
  mTickPeriod = mTicker->Start(periodMs) ? periodMs : 0;
  mFast = periodMs == kFastPeriodMs;
}

void TimerService::StopTick() {
  if (mTickPeriod == 0) return;
  mTicker->Stop();
  mTickPeriod = 0;
}

}  // namespace ui

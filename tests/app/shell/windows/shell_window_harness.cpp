#include "tests/app/shell/windows/shell_window_harness.h"

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "app/shell/app_globals.h"
#include "app/shell/dui_soft_form.h"
#include "app/shell/main_thread.h"
#include "app/shell/ui_startup.h"
#include "base/app_config.h"
#include "engine/media/record_manager.h"
#include "base/thread_registry.h"
#include "ui/core/timer_service.h"
#include "ui/core/window_impl_base.h"
#include "tests/support/output/process_threads.h"

namespace shell_test {

namespace {

constexpr int32_t kEnglish = 1033;

// Under load, Wine now and then deadlocks a screen grab (BitBlt, as tests of
// the dongle's reverse stream read its window's picture) against its
// Direct3D presentation on the window's thread. These tests draw the
// stream with SDL's GDI renderer; the reverse casting journey sees the
// program's own renderer on the screen.
const bool g_gdiRenderer = ::SetEnvironmentVariableW(L"SDL_RENDER_DRIVER", L"software") != FALSE;

class ShellWindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ui::WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {
      ADD_FAILURE() << "a layout could not be built";
    });
    ConfigureApplication(kEnglish);
    // No discovery from the windows of these tests.
    g_discoveryStarted = true;
  }
  void TearDown() override {
    ui::WindowImplBase::SetLayoutErrorPresenter(nullptr);
    WSACleanup();
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ShellWindowEnvironment());

}  // namespace

// The system's clock, ahead by the time a test advanced it, or stopped
// where a test froze it. UI thread only.
class AdvancedClock : public ui::TimerService::Clock {
 public:
  AdvancedClock() : mSystem(ui::TimerService::SystemClock()), mFrequency(mSystem->Frequency()) {}
  int64_t Now() override { return (mFrozen ? mFrozenAt : mSystem->Now()) + mAhead; }
  int64_t Frequency() override { return mFrequency; }
  void Advance(int ms) { mAhead += mFrequency * ms / 1000; }
  void Freeze() {
    if (mFrozen) return;
    mFrozenAt = mSystem->Now();
    mFrozen = true;
  }

 private:
  std::unique_ptr<ui::TimerService::Clock> mSystem;
  int64_t mFrequency;
  int64_t mAhead = 0;
  bool mFrozen = false;
  int64_t mFrozenAt = 0;
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
    Sleep(20);
  }
}

bool UiRun::WaitUntil(const std::function<bool()>& test, int timeoutMs) {
  return WaitFor([&] {
    bool held = false;
    Run([&] { held = test(); });
    return held;
  }, timeoutMs);
}

UiRun::~UiRun() {
  if (mThread.joinable()) {
    if (!Ended()) Close();
    if (Ended()) {
      mThread.join();
    } else {
      mThread.detach();  // the process ends with the failed test
    }
  }
  CloseHandle(mEnded);
}

bool UiRun::Start(bool isDongleMode) {
  recordManager.mConnectMode = isDongleMode ? 1 : 0;  // as the start-up sets it
  HANDLE ended = mEnded;
  mThread = std::thread([isDongleMode, ended]() {
    RunMainThread(isDongleMode);
    SetEvent(ended);
  });
  bool shown = WaitFor([] {
    HWND hwnd = g_basicFormHwnd.load();
    return hwnd && IsWindowVisible(hwnd);
  });
  mHwnd = g_basicFormHwnd.load();
  // The window's start-up ends after its first paint (the tray icon, the
  // playback device): tests begin from a window as its user first sees it.
  return shown && WaitFor([this] {
    bool painted = false;
    Run([&painted] { painted = g_mainForm && !g_mainForm->IsFirstPaintPending(); });
    return painted;
  });
}

bool UiRun::Run(const std::function<void()>& task, int timeoutMs) {
  // The task refers to its caller's locals: one the UI thread had not begun
  // by the time-out is dropped, and one it had begun is waited for, so that
  // it never runs on after its caller has returned.
  struct Turn {
    std::mutex lock;
    bool begun = false;
    bool dropped = false;
    std::shared_ptr<void> done{CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle};
  };
  auto turn = std::make_shared<Turn>();
  if (!nbase::ThreadRegistry::PostTask(kThreadMain, [task, turn]() {
        {
          std::lock_guard<std::mutex> hold(turn->lock);
          if (turn->dropped) return;
          turn->begun = true;
        }
        task();
        SetEvent(turn->done.get());
      })) {
    return false;
  }
  if (WaitForSingleObject(turn->done.get(), static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) return true;
  {
    std::lock_guard<std::mutex> hold(turn->lock);
    turn->dropped = !turn->begun;
  }
  if (!turn->dropped) WaitForSingleObject(turn->done.get(), INFINITE);
  printf("[ui] the UI thread %s a task within %d ms\n", turn->dropped ? "did not take" : "did not finish",
         timeoutMs);
  // Where the threads stood, the first time: what held the UI thread up.
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) printf("%s", test::DescribeThreadsBesides({GetCurrentThreadId()}).c_str());
  return false;
}

AdvancedClock* UiRun::TimerClock() {
  if (!mClock) {
    auto clock = std::make_unique<AdvancedClock>();
    mClock = clock.get();
    ui::TimerService::Instance()->SwapClock(std::move(clock));
  }
  return mClock;
}

bool UiRun::AdvanceClock(int ms) {
  return Run([this, ms] {
    TimerClock()->Advance(ms);
    ui::TimerService::Instance()->Poll();
  }, 60000);  // the timers then due run in this one call
}

bool UiRun::FreezeClock() {
  return Run([this] { TimerClock()->Freeze(); });
}

bool UiRun::Close(int timeoutMs) {
  if (mHwnd) PostMessageW(mHwnd, WM_CLOSE, 0, 0);
  return WaitForSingleObject(mEnded, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace shell_test

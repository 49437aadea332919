#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/default_message_pump.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/system_info.h"
#include "base/thread_registry.h"
#include "base/win_io_message_pump.h"
#include "base/win_ui_message_pump.h"
#include "base_test_util.h"

namespace {

using nbase::MessageLoop;
using nbase::StdClosure;
using nbase::SyncEvent;
using nbase::ThreadRegistry;
using nbase::TimeDelta;
using nbase_test::EventLog;
using nbase_test::kLongWait;
using nbase_test::RegisteredThread;

TEST(WinUIMessagePump, ManyPostingThreadsLeaveOneWakeMessageInFlight) {
  nbase::UIMessageLoop loop;
  auto* pump = static_cast<nbase::WinUIMessagePump*>(loop.pump());
  ASSERT_NE(nullptr, pump->message_hwnd());
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&]() {
      for (int i = 0; i < 250; ++i) loop.PostTask([&ran]() { ++ran; });
    });
  }
  for (std::thread& poster : posters) poster.join();

  // The loop is not running: count what reached its window.
  int wakeMessages = 0;
  MSG msg;
  while (::PeekMessageW(&msg, pump->message_hwnd(), nbase::kPumpWakeMessage,
                        nbase::kPumpWakeMessage, PM_REMOVE)) {
    ++wakeMessages;
    EXPECT_EQ(reinterpret_cast<WPARAM>(pump), msg.wParam);
  }
  EXPECT_EQ(1, wakeMessages);

  // The queued work still runs once the loop does.
  loop.PostTask([&loop]() { loop.QuitWhenIdle(); });
  loop.Run();
  EXPECT_EQ(1000, ran.load());
}

TEST(WinUIMessagePump, HiddenWindowIsAMessageOnlyWindowOfTheNamedClass) {
  nbase::WinUIMessagePump pump;
  wchar_t className[64] = {};
  ASSERT_GT(::GetClassNameW(pump.message_hwnd(), className, 64), 0);
  EXPECT_STREQ(L"OrbelleMessagePumpWindow", className);
  // Other test processes may have pump windows too: look for ours among the
  // message-only windows of the class.
  bool found = false;
  for (HWND hwnd = nullptr;
       (hwnd = ::FindWindowExW(HWND_MESSAGE, hwnd, nbase::kPumpWindowClass, nullptr)) != nullptr;) {
    if (hwnd == pump.message_hwnd()) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(WinUIMessagePump, TimerElapseIsAtLeastTenAndBelowInfinite) {
  EXPECT_EQ(10u, nbase::WinUIMessagePump::TimerElapse(0));
  EXPECT_EQ(10u, nbase::WinUIMessagePump::TimerElapse(3));
  EXPECT_EQ(10u, nbase::WinUIMessagePump::TimerElapse(10));
  EXPECT_EQ(11u, nbase::WinUIMessagePump::TimerElapse(11));
  EXPECT_EQ(0xFFFFFFFEu, nbase::WinUIMessagePump::TimerElapse(int64_t{0xFFFFFFFF}));
  EXPECT_EQ(0xFFFFFFFEu, nbase::WinUIMessagePump::TimerElapse(int64_t{1} << 40));
}

TEST(WinUIMessagePump, QuitMessageEndsTheLoopAndStaysQueued) {
  nbase::UIMessageLoop loop;
  std::vector<int> order;
  loop.PostTask([&]() {
    order.push_back(1);
    ::PostQuitMessage(7);
  });
  loop.Run();
  order.push_back(2);
  EXPECT_EQ((std::vector<int>{1, 2}), order);
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(7u, msg.wParam);
}

std::vector<UINT>* g_received = nullptr;

LRESULT CALLBACK RecordingWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_USER + 50 && g_received) g_received->push_back(message);
  return ::DefWindowProcW(hwnd, message, wp, lp);
}

TEST(WinUIMessagePump, DispatchesWindowMessagesBesideTasks) {
  nbase::UIMessageLoop loop;
  std::vector<UINT> messages;
  g_received = &messages;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpszClassName = L"BaseTestsDispatchWindow";
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpfnWndProc = &RecordingWindowProc;
  ::RegisterClassExW(&wc);
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, hwnd);
  ::PostMessageW(hwnd, WM_USER + 50, 0, 0);
  loop.PostDelayedTask([&]() { loop.QuitWhenIdle(); }, TimeDelta::FromMilliseconds(30));
  loop.Run();
  EXPECT_EQ(1u, messages.size());
  g_received = nullptr;
  ::DestroyWindow(hwnd);
  ::UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

// A native modal loop (what MessageBox, menus and window moves run) entered
// from a window message handler, ended by a message.
constexpr UINT kEnterModal = WM_USER + 60;
constexpr UINT kLeaveModal = WM_USER + 61;
bool g_inModal = false;
bool g_leaveModal = false;
SyncEvent* g_modalEntered = nullptr;

LRESULT CALLBACK ModalWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == kEnterModal) {
    g_inModal = true;
    g_leaveModal = false;
    if (g_modalEntered) g_modalEntered->Signal();
    MSG msg;
    while (!g_leaveModal && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    g_inModal = false;
    return 0;
  }
  if (message == kLeaveModal) {
    g_leaveModal = true;
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wp, lp);
}

class ModalWindow {
 public:
  ModalWindow() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpszClassName = L"BaseTestsModalWindow";
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpfnWndProc = &ModalWindowProc;
    ::RegisterClassExW(&wc);
    hwnd = ::CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
  }
  ~ModalWindow() { ::DestroyWindow(hwnd); }
  HWND hwnd = nullptr;
};

TEST(WinUIMessagePump, TasksKeepRunningInAModalLoopEnteredFromAWindowHandler) {
  nbase::UIMessageLoop loop;
  ModalWindow window;
  ASSERT_NE(nullptr, window.hwnd);
  EventLog log;
  SyncEvent entered;
  g_modalEntered = &entered;
  ::PostMessageW(window.hwnd, kEnterModal, 0, 0);
  // Posted from another thread once the modal loop runs: an immediate and a
  // delayed task; the delayed one ends the modal loop.
  auto proxy = loop.message_loop_proxy();
  std::thread poster([&]() {
    if (!entered.TimedWait(kLongWait)) return;
    proxy->PostTask([&]() { log.Add(g_inModal ? "immediate-in-modal" : "immediate-outside"); });
    proxy->PostDelayedTask([&]() {
      log.Add(g_inModal ? "delayed-in-modal" : "delayed-outside");
      ::PostMessageW(window.hwnd, kLeaveModal, 0, 0);
      loop.PostTask([&]() {
        log.Add(g_inModal ? "quit-in-modal" : "quit-outside");
        loop.QuitWhenIdle();
      });
    }, TimeDelta::FromMilliseconds(30));
  });
  loop.Run();
  poster.join();
  g_modalEntered = nullptr;
  EXPECT_EQ((std::vector<std::string>{"immediate-in-modal", "delayed-in-modal", "quit-outside"}),
            log.Events());
}

TEST(WinUIMessagePump, NoTaskRunsInAModalLoopEnteredFromATask) {
  nbase::UIMessageLoop loop;
  ModalWindow window;
  EventLog log;
  loop.PostTask([&]() {
    std::thread ender([&]() {
      ::Sleep(100);
      ::PostMessageW(window.hwnd, kLeaveModal, 0, 0);
    });
    ::SendMessageW(window.hwnd, kEnterModal, 0, 0);
    ender.join();
    log.Add("modal-ended");
  });
  loop.PostTask([&]() {
    log.Add(g_inModal ? "second-in-modal" : "second-after");
    loop.QuitWhenIdle();
  });
  loop.Run();
  EXPECT_EQ((std::vector<std::string>{"modal-ended", "second-after"}), log.Events());
}

// A loop of a task's own (a message box or a modal form opened from a
// task): it dispatches every message, the pump's wake-ups and timers
// included, while no task may run; it ends once it has dispatched one
// |message| to the pump's window.
void RunOwnLoopUntilPumpGets(nbase::WinUIMessagePump* pump, UINT message) {
  const DWORD start = ::GetTickCount();
  bool seen = false;
  while (!seen && ::GetTickCount() - start < static_cast<DWORD>(kLongWait.ToMilliseconds())) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      seen |= msg.hwnd == pump->message_hwnd() && msg.message == message;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (!seen) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// The work a task's own loop could not run (its wake-ups and timers came
// while the task ran) runs once the task ends, in a modal loop entered from
// a window handler, whose end would otherwise be the first chance: a dialog
// shown from a test runner's or the program's window message. Each case
// starts in such a modal loop; its last task leaves it. Work that waits for
// the modal loop's end runs "outside" instead.
struct RefusedWorkCase {
  const char* name;
  // Posts the case's tasks from another thread once the modal loop runs.
  void (*start)(MessageLoop& loop, nbase::MessageLoopProxy& proxy, EventLog& log, HWND modal);
  std::vector<std::string> events;
};

SyncEvent* g_lastTaskRan = nullptr;

void LeaveModal(MessageLoop& loop, EventLog& log, HWND modal, const char* what) {
  log.Add(std::string(what) + (g_inModal ? "-in-modal" : "-outside"));
  ::PostMessageW(modal, kLeaveModal, 0, 0);
  loop.PostTask([&loop]() { loop.QuitWhenIdle(); });
  g_lastTaskRan->Signal();
}

const RefusedWorkCase kRefusedWorkCases[] = {
    // A delayed task whose timer came while an immediate task ran its own
    // loop; a later one queued behind it.
    {"a delayed task's timer",
     [](MessageLoop& loop, nbase::MessageLoopProxy& proxy, EventLog& log, HWND modal) {
       proxy.PostDelayedTask([&log]() { log.Add(g_inModal ? "early-in-modal" : "early-outside"); },
                             TimeDelta::FromMilliseconds(30));
       proxy.PostTask([&loop, &log, modal]() {
         log.Add("task");
         RunOwnLoopUntilPumpGets(static_cast<nbase::WinUIMessagePump*>(loop.pump()), WM_TIMER);
         loop.PostDelayedTask([&loop, &log, modal]() { LeaveModal(loop, log, modal, "later"); },
                              TimeDelta::FromMilliseconds(40));
       });
     },
     {"task", "early-in-modal", "later-in-modal"}},
    // An immediate task posted by a delayed task whose own loop took its
    // wake-up.
    {"a wake-up",
     [](MessageLoop& loop, nbase::MessageLoopProxy& proxy, EventLog& log, HWND modal) {
       proxy.PostDelayedTask(
           [&loop, &log, modal]() {
             log.Add("task");
             loop.PostTask([&loop, &log, modal]() { LeaveModal(loop, log, modal, "posted"); });
             RunOwnLoopUntilPumpGets(static_cast<nbase::WinUIMessagePump*>(loop.pump()),
                                     nbase::kPumpWakeMessage);
           },
           TimeDelta::FromMilliseconds(10));
     },
     {"task", "posted-in-modal"}},
};

TEST(WinUIMessagePump, WorkRefusedWhileATaskRanItsOwnLoopRunsOnceTheTaskEnds) {
  for (const RefusedWorkCase& c : kRefusedWorkCases) {
    SCOPED_TRACE(c.name);
    nbase::UIMessageLoop loop;
    ModalWindow window;
    ASSERT_NE(nullptr, window.hwnd);
    EventLog log;
    SyncEvent entered;
    SyncEvent lastTaskRan;
    g_modalEntered = &entered;
    g_lastTaskRan = &lastTaskRan;
    ::PostMessageW(window.hwnd, kEnterModal, 0, 0);
    auto proxy = loop.message_loop_proxy();
    std::thread poster([&]() {
      if (!entered.TimedWait(kLongWait)) return;
      c.start(loop, *proxy, log, window.hwnd);
      // Work that never runs in the modal loop runs after it: end it.
      if (!lastTaskRan.TimedWait(kLongWait)) ::PostMessageW(window.hwnd, kLeaveModal, 0, 0);
    });
    loop.Run();
    poster.join();
    g_modalEntered = nullptr;
    g_lastTaskRan = nullptr;
    EXPECT_EQ(c.events, log.Events());
  }
}

// Announces a wake-up when the loop first runs out of work and takes its
// message away, leaving one piece of work behind it: what the loop sees when
// a wake-up never comes.
class LostWakeDelegate : public nbase::MessagePump::Delegate {
 public:
  explicit LostWakeDelegate(nbase::WinUIMessagePump* pump) : mPump(pump) {}

  bool DoWork() override {
    if (!mPending) return false;
    mPending = false;
    // A post after the work is found wakes the pump again.
    mPump->Wake();
    MSG msg;
    mWokenAgain = ::PeekMessageW(&msg, mPump->message_hwnd(), nbase::kPumpWakeMessage,
                                 nbase::kPumpWakeMessage, PM_NOREMOVE) != FALSE;
    mPump->Quit();
    return true;
  }
  bool DoDelayedWork(int64_t* nextDelayedRunTime) override {
    *nextDelayedRunTime = 0;
    return false;
  }
  bool DoIdleWork() override {
    if (mArmed) return false;
    mArmed = true;
    mPending = true;
    mPump->Wake();
    MSG msg;
    ::PeekMessageW(&msg, mPump->message_hwnd(), nbase::kPumpWakeMessage, nbase::kPumpWakeMessage,
                   PM_REMOVE);
    return false;
  }

  bool WokenAgain() const { return mWokenAgain; }

 private:
  nbase::WinUIMessagePump* mPump;
  bool mArmed = false;
  bool mPending = false;
  bool mWokenAgain = false;
};

TEST(WinUIMessagePump, UnderWineWorkBehindAWakeUpThatNeverCameStillRuns) {
  if (!RunsOnWine()) GTEST_SKIP() << "the idle wait is bounded under Wine only";
  std::atomic<HWND> window{nullptr};
  SyncEvent done;
  bool wokenAgain = false;
  std::thread thread([&]() {
    nbase::WinUIMessagePump pump;
    window = pump.message_hwnd();
    LostWakeDelegate delegate(&pump);
    pump.Run(&delegate);
    wokenAgain = delegate.WokenAgain();
    done.Signal();
  });
  const bool ran = done.TimedWait(kLongWait);
  if (!ran) ::PostMessageW(window.load(), WM_NULL, 0, 0);  // ends the stuck loop
  thread.join();
  EXPECT_TRUE(ran) << "the work behind the wake-up waited for a message";
  EXPECT_TRUE(wokenAgain) << "the wake-up that never came was still taken to be on its way";
}

TEST(DefaultMessagePump, CanRunAgainAfterQuit) {
  MessageLoop loop;
  int runs = 0;
  for (int round = 0; round < 2; ++round) {
    loop.PostTask([&]() { ++runs; });
    loop.PostDelayedTask([&]() { loop.QuitWhenIdle(); }, TimeDelta::FromMilliseconds(5));
    loop.Run();
  }
  EXPECT_EQ(2, runs);
}

TEST(DefaultMessagePump, SleepsUntilWokenFromAnotherThread) {
  RegisteredThread worker("worker", 70);
  ASSERT_TRUE(worker.StartOwnThread(nbase::kLoopDefault));
  for (int i = 0; i < 20; ++i) {
    SyncEvent ran;
    ::Sleep(i % 3);  // sometimes the pump is already asleep
    ASSERT_TRUE(ThreadRegistry::PostTask(70, [&]() { ran.Signal(); }));
    ASSERT_TRUE(ran.TimedWait(kLongWait)) << i;
  }
}

// Counts completions that reach it through the port.
class CountingHandler : public nbase::WinIOMessagePump::CompletionHandler {
 public:
  void OnIOCompleted(OVERLAPPED* context, DWORD bytes, DWORD error) override {
    contexts.push_back(context);
    totalBytes += bytes;
    lastError = error;
    if (contexts.size() == expected) done.Signal();
  }
  std::vector<OVERLAPPED*> contexts;
  DWORD totalBytes = 0;
  DWORD lastError = 0;
  size_t expected = 0;
  SyncEvent done;
};

TEST(WinIOMessagePump, RunsTasksAndCompletionPackets) {
  RegisteredThread io("io", 80);
  ASSERT_TRUE(io.StartOwnThread(nbase::kLoopIO));
  auto* pump = static_cast<nbase::WinIOMessagePump*>(io.message_loop()->pump());
  ASSERT_NE(INVALID_HANDLE_VALUE, pump->port());

  CountingHandler handler;
  handler.expected = 3;
  nbase::WinIOMessagePump::CompletionContext contexts[3] = {};
  for (auto& context : contexts) context.handler = &handler;
  // A context without a handler is freed by the pump.
  auto* orphan = new nbase::WinIOMessagePump::CompletionContext();
  orphan->handler = nullptr;
  ASSERT_TRUE(::PostQueuedCompletionStatus(pump->port(), 0, 0, &orphan->overlapped));

  EventLog log;
  SyncEvent tasksDone;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(::PostQueuedCompletionStatus(pump->port(), 10 * (i + 1),
                                             reinterpret_cast<ULONG_PTR>(&handler),
                                             &contexts[i].overlapped));
    ThreadRegistry::PostTask(80, [&log, i]() { log.Add("task" + std::to_string(i)); });
  }
  ThreadRegistry::PostDelayedTask(80, [&]() { tasksDone.Signal(); }, TimeDelta::FromMilliseconds(10));
  ASSERT_TRUE(handler.done.TimedWait(kLongWait));
  ASSERT_TRUE(tasksDone.TimedWait(kLongWait));
  EXPECT_EQ(60u, handler.totalBytes);
  EXPECT_EQ((std::vector<std::string>{"task0", "task1", "task2"}), log.Events());
  ASSERT_EQ(3u, handler.contexts.size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(&contexts[i].overlapped, handler.contexts[i]);
}

TEST(WinIOMessagePump, DeliversARealOverlappedRead) {
  RegisteredThread io("io", 81);
  ASSERT_TRUE(io.StartOwnThread(nbase::kLoopIO));
  auto* pump = static_cast<nbase::WinIOMessagePump*>(io.message_loop()->pump());

  wchar_t dir[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(0u, ::GetTempPathW(MAX_PATH, dir));
  ASSERT_NE(0u, ::GetTempFileNameW(dir, L"iop", 0, path));
  {
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ::WriteFile(file, "0123456789", 10, &written, nullptr);
    ::CloseHandle(file);
  }
  HANDLE file = ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CountingHandler handler;
  handler.expected = 1;
  ASSERT_TRUE(pump->RegisterIOHandler(file, &handler));
  nbase::WinIOMessagePump::CompletionContext context = {};
  context.handler = &handler;
  char buffer[16] = {};
  BOOL immediate = ::ReadFile(file, buffer, sizeof(buffer), nullptr, &context.overlapped);
  ASSERT_TRUE(immediate || ::GetLastError() == ERROR_IO_PENDING);
  ASSERT_TRUE(handler.done.TimedWait(kLongWait));
  EXPECT_EQ(10u, handler.totalBytes);
  EXPECT_EQ(0u, handler.lastError);
  EXPECT_EQ(std::string("0123456789"), std::string(buffer, 10));
  io.Stop();
  ::CloseHandle(file);
}

}  // namespace

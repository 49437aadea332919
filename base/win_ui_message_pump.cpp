#include "base/win_ui_message_pump.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/log.h"
#include "base/system_info.h"

namespace nbase {

namespace {
// SetTimer never fires faster than this.
constexpr int64_t kMinTimerDelayMs = 10;
constexpr int kCreateAttempts = 3;
// Input messages dispatched ahead of one paint at most; as many paints
// taken from the queue between two of them at most (each sent message the
// queue hands over first may post one).
constexpr int kInputBeforePaintMax = 32;

// Under Wine the idle wait ends at least this often to look for a wake-up
// it slept through.
constexpr DWORD kWineWakeLookMs = 500;

// Whether two paint messages are the same paint of the same window.
bool SamePaint(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.wParam == b.wParam && a.lParam == b.lParam;
}

bool RegisterPumpClass(WNDPROC proc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kPumpWindowClass;
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
}  // namespace

WinUIMessagePump::WinUIMessagePump() {
  // Another thread's pump may unregister the shared class between our
  // registration and the window's creation; register again then.
  for (int attempt = 0; attempt < kCreateAttempts && !mMessageHwnd; ++attempt) {
    RegisterPumpClass(&WndProcThunk);
    mMessageHwnd = ::CreateWindowExW(0, kPumpWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  if (mMessageHwnd) {
    ::SetWindowLongPtrW(mMessageHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

WinUIMessagePump::~WinUIMessagePump() {
  if (mMessageHwnd) {
    ::SetWindowLongPtrW(mMessageHwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(mMessageHwnd);
  }
  // Fails harmlessly while other threads' pumps still have windows.
  ::UnregisterClassW(kPumpWindowClass, ::GetModuleHandleW(nullptr));
}

UINT WinUIMessagePump::TimerElapse(int64_t delayMs) {
  if (delayMs < kMinTimerDelayMs) return static_cast<UINT>(kMinTimerDelayMs);
  return static_cast<UINT>(ToWaitTimeout(delayMs));
}

void WinUIMessagePump::Wake() {
  if (::InterlockedExchange(&mHaveWork, 1) != 0) return;  // a wake-up is in flight
  if (!::PostMessageW(mMessageHwnd, kPumpWakeMessage, reinterpret_cast<WPARAM>(this), 0)) {
    // Nothing is in flight after all; let the next post try again.
    ::InterlockedExchange(&mHaveWork, 0);
  }
}

void WinUIMessagePump::SetNextDelayedWake(int64_t delayedRunTime) {
  mDelayedWorkTime = delayedRunTime;
  ::SetTimer(mMessageHwnd, reinterpret_cast<UINT_PTR>(this), TimerElapse(DelayToNextTask()),
             nullptr);
}

LRESULT CALLBACK WinUIMessagePump::WndProcThunk(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  auto* pump = reinterpret_cast<WinUIMessagePump*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (pump) {
    if (message == WM_TIMER) {
      pump->HandleTimerMessage(static_cast<UINT_PTR>(wparam));
    } else if (message == kPumpWakeMessage) {
      pump->RunWorkInModalLoop();
    }
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Reached when the pump's timer comes: in the pump's own loop for delayed
// work, in a native modal loop for delayed work and for the work that
// waited there behind input.
void WinUIMessagePump::HandleTimerMessage(UINT_PTR id) {
  ::KillTimer(mMessageHwnd, id);
  if (id == WorkTimerId()) {
    RunWorkInModalLoop();
    return;
  }
  if (!mState) return;
  mState->delegate->DoDelayedWork(&mDelayedWorkTime);
  if (mDelayedWorkTime != 0) SetNextDelayedWake(mDelayedWorkTime);
}

// Reached when a native modal loop (a window drag, a menu, a message box)
// dispatches the wake-up: the loop is not ours, so it keeps every message
// it retrieves (the mouse-up that ends a drag included) in the system's
// order; only the work runs here, one task per message.
void WinUIMessagePump::RunWorkInModalLoop() {
  ::InterlockedExchange(&mHaveWork, 0);
  if (!mState || !mState->delegate->DoWork()) return;
  // A posted wake-up is handed out before input, so one after each task
  // would keep the modal loop from its input while tasks remain: then the
  // timer, which comes only when no input or paint waits, stands in for it.
  if (HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT)) == 0) {
    Wake();
    return;
  }
  ::InterlockedExchange(&mHaveWork, 1);
  MSG queued;  // a wake-up the task itself or another thread posted
  ::PeekMessageW(&queued, mMessageHwnd, kPumpWakeMessage, kPumpWakeMessage, PM_REMOVE);
  ::SetTimer(mMessageHwnd, WorkTimerId(), USER_TIMER_MINIMUM, nullptr);
}

bool WinUIMessagePump::HandleWakeMessage() {
  // Handle one pending window message before the task, so a flood of tasks
  // cannot starve input.
  MSG msg;
  bool haveMessage = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  ::InterlockedExchange(&mHaveWork, 0);
  if (!haveMessage) return false;
  Wake();
  return DispatchOneMessage(msg);
}

bool WinUIMessagePump::DispatchOneMessage(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    mState->shouldQuit = true;
    // Left in the queue for any outer loop.
    ::PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  if (msg.message == kPumpWakeMessage && msg.hwnd == mMessageHwnd) return HandleWakeMessage();
  if (msg.message == WM_PAINT && !mTakingInput) return DispatchPaint(msg);
  return DispatchPlain(msg);
}

bool WinUIMessagePump::DispatchPlain(const MSG& msg) {
  MSG copy = msg;
  if (::CallMsgFilterW(&copy, kPumpFilterCode)) return true;
  NotifyBeforeMessage(copy);
  ::TranslateMessage(&copy);
  ::DispatchMessageW(&copy);
  NotifyAfterMessage(copy);
  return true;
}

bool WinUIMessagePump::InputWaits() {
  // The zero wait lets the system queue input it has not collected yet
  // (Wine reads its X events there, and otherwise only once the queue runs
  // empty).
  return ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_INPUT, MWMO_INPUTAVAILABLE) ==
         WAIT_OBJECT_0;
}

// A window drawn with UpdateLayeredWindow gets its paints as posted
// messages, which the system hands out before input: while an animation's
// frames took longer to paint than its period (a button's hover fade on a
// loaded machine), a click waited for the animation's end. Input that waits
// goes before such a paint, as it goes before the system's own paints; what
// the system hands out before input (posted messages and tasks) keeps its
// place ahead of it, and paints met on the way wait with this one.
//
// A paint waits in the queue, never here, while anything runs: what runs
// may open a loop that is not this one (a message box, a window drag, a
// menu), which then takes the paint in the system's order, before its
// input, instead of the paint waiting for that loop's end.
//
// A paint posted back goes before input when it comes again: it waits
// behind one run of input at most. Otherwise the next run would go ahead
// of it again, and input that keeps coming (or the system's flag of input
// waiting, which Wine can leave set) with messages posted all the while
// held a toast's first paint for as long as they came. It is not taken
// here instead: this loop takes nothing out of the order the queue hands
// it.
bool WinUIMessagePump::DispatchPaint(const MSG& paint) {
  auto due = std::find_if(mPaintsDue.begin(), mPaintsDue.end(),
                          [&](const MSG& held) { return SamePaint(held, paint); });
  if (due != mPaintsDue.end()) {
    mPaintsDue.erase(due);
    return DispatchPlain(paint);
  }
  if (!InputWaits()) return DispatchPlain(paint);
  mTakingInput = true;
  std::vector<MSG> paints{paint};
  std::vector<MSG> requeued;
  int dispatched = 0;
  bool more = true;
  MSG msg;
  while (dispatched < kInputBeforePaintMax && more && !mState->shouldQuit &&
         paints.size() < kInputBeforePaintMax && InputWaits() &&
         ::PeekMessageW(&msg, nullptr, 0, 0,
                        PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_INPUT)) {
    if (msg.message == WM_PAINT) {
      paints.push_back(msg);
      continue;
    }
    ++dispatched;
    for (const MSG& posted : RequeuePaints(&paints)) requeued.push_back(posted);
    if (msg.message == kPumpWakeMessage && msg.hwnd == mMessageHwnd) {
      // A task posted before the input runs before it.
      ::InterlockedExchange(&mHaveWork, 0);
      if (mState->delegate->DoWork()) Wake();
    } else {
      more = DispatchOneMessage(msg);
    }
  }
  mTakingInput = false;
  // Due ones of windows gone since are never met again.
  mPaintsDue.erase(std::remove_if(mPaintsDue.begin(), mPaintsDue.end(),
                                  [](const MSG& held) { return !::IsWindow(held.hwnd); }),
                   mPaintsDue.end());
  // Each paint back in the queue once (one met again on the way was posted
  // back again, or is among those drawn below).
  for (const MSG& posted : requeued) {
    auto same = [&posted](const MSG& held) { return SamePaint(held, posted); };
    if (std::none_of(paints.begin(), paints.end(), same) &&
        std::none_of(mPaintsDue.begin(), mPaintsDue.end(), same)) {
      mPaintsDue.push_back(posted);
    }
  }
  for (const MSG& held : paints) {
    if (!DispatchPlain(held)) more = false;
  }
  return more;
}

// Posted again, behind what waits ahead of input: this loop takes them
// back after the input, another loop in its own order. One that cannot be
// posted (a full queue) waits here.
std::vector<MSG> WinUIMessagePump::RequeuePaints(std::vector<MSG>* paints) {
  std::vector<MSG> kept;
  std::vector<MSG> posted;
  for (const MSG& held : *paints) {
    if (::PostMessageW(held.hwnd, WM_PAINT, held.wParam, held.lParam)) {
      posted.push_back(held);
    } else if (::IsWindow(held.hwnd)) {
      kept.push_back(held);
    }
  }
  paints->swap(kept);
  return posted;
}

void WinUIMessagePump::NotifyBeforeMessage(const MSG&) {}

void WinUIMessagePump::NotifyAfterMessage(const MSG&) {}

// Wine's wait now and then sleeps on with messages queued, which
// MWMO_INPUTAVAILABLE returns for at once on Windows: on a loaded machine
// the UI thread slept in it over 10 s with its wake-up message and a posted
// paint waiting. There the idle wait is bounded, and one that ends on the
// bound looks for a wake-up it missed; the loop then takes the messages and
// runs the work.
void WinUIMessagePump::WaitForWork() {
  DWORD timeout = ToWaitTimeout(DelayToNextTask());
  const bool looking = RunsOnWine() && timeout > kWineWakeLookMs;
  if (looking) timeout = kWineWakeLookMs;
  DWORD result = ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT,
                                               MWMO_INPUTAVAILABLE);
  if (result == WAIT_TIMEOUT && looking) {
    LookForAMissedWake();
    return;
  }
  if (result == WAIT_OBJECT_0) {
    // Mouse input that PeekMessage will not return would make the wait
    // return at once forever; wait for a real message instead.
    MSG msg;
    DWORD status = ::GetQueueStatus(QS_MOUSE);
    if ((HIWORD(status) & QS_MOUSE) &&
        !::PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
      ::WaitMessage();
    }
  }
}

// After an idle wait that reached its bound: a wake-up announced then was
// slept through (its message waits) or never came (none waits, nor the
// timer that stands in for it). The first of each is logged; one that never
// came is let go, so that the next post wakes the pump again.
void WinUIMessagePump::LookForAMissedWake() {
  if (mHaveWork == 0) return;
  static std::atomic<bool> sleptLogged{false};
  static std::atomic<bool> lostLogged{false};
  MSG queued;
  if (::PeekMessageW(&queued, mMessageHwnd, kPumpWakeMessage, kPumpWakeMessage, PM_NOREMOVE) ||
      ::PeekMessageW(&queued, mMessageHwnd, WM_TIMER, WM_TIMER, PM_NOREMOVE)) {
    if (!sleptLogged.exchange(true)) {
      LogPrintf("func:%s,line:%d,the UI thread's wait slept through its wake-up\n", __FUNCTION__,
                __LINE__);
    }
    return;
  }
  if (!lostLogged.exchange(true)) {
    LogPrintf("func:%s,line:%d,a wake-up of the UI thread never came\n", __FUNCTION__, __LINE__);
  }
  ::InterlockedExchange(&mHaveWork, 0);
}

void WinUIMessagePump::PumpLoop() {
  for (;;) {
    bool sentPending = (HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
    MSG msg;
    bool more = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) ? DispatchOneMessage(msg)
                                                                : sentPending;
    if (mState->shouldQuit) break;
    more |= mState->delegate->DoWork();
    if (mState->shouldQuit) break;
    more |= mState->delegate->DoDelayedWork(&mDelayedWorkTime);
    if (more && mDelayedWorkTime == 0) {
      ::KillTimer(mMessageHwnd, reinterpret_cast<UINT_PTR>(this));
    }
    if (mState->shouldQuit) break;
    if (more) continue;
    more = mState->delegate->DoIdleWork();
    if (mState->shouldQuit) break;
    if (more) continue;
    WaitForWork();
  }
}

}  // namespace nbase

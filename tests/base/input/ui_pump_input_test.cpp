// The UI pump and the system's own input (SendInput on this slot's
// display): input goes before the paints a window posts itself, as windows
// drawn with UpdateLayeredWindow do on every frame of an animation, and
// nowhere else: not past the messages the system hands out before input,
// and never out of a modal loop that is not the pump's, nor past one.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop.h"

namespace {

constexpr wchar_t kClass[] = L"VzPumpInputTestWindow";
constexpr WORD kKey = 'A';
// The paints go on until the key comes or this long has passed.
constexpr DWORD kChainMs = 5000;
// The pump's loop and the system hand the key over at most this many
// paints after SendInput returned.
constexpr int kPaintsLateAtMost = 3;

// A paint that takes about a millisecond of work, so that input the system
// delivers a little after SendInput returns is still in time for the next.
void DrawForAWhile() {
  LARGE_INTEGER frequency, start, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  do {
    ::QueryPerformanceCounter(&now);
  } while ((now.QuadPart - start.QuadPart) * 1000 < frequency.QuadPart);
}

// A window that posts itself its next paint from each paint, so that a
// posted message always waits in the queue, and notes at which paint the key
// came.
struct Painter {
  HWND hwnd = nullptr;
  std::atomic<int> paints{0};
  std::atomic<int> keyAtPaint{-1};
  DWORD start = 0;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Painter*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        ::BeginPaint(hwnd, &ps);
        DrawForAWhile();
        ::EndPaint(hwnd, &ps);
        ++self->paints;
        if (self->keyAtPaint.load() < 0 && ::GetTickCount() - self->start < kChainMs) {
          ::PostMessageW(hwnd, WM_PAINT, 0, 0);
        } else {
          ::PostQuitMessage(0);
        }
        return 0;
      }
      case WM_KEYDOWN:
        if (wParam == kKey && self->keyAtPaint.load() < 0) self->keyAtPaint = self->paints.load();
        return 0;
      default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
};

bool TakeForeground(HWND hwnd) {
  for (int i = 0; i < 50; ++i) {
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    if (::GetForegroundWindow() == hwnd && ::GetFocus() == hwnd) return true;
    // Let the activation's messages through.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::Sleep(20);
  }
  return false;
}

// Until input of the kinds in |mask| waits in this thread's queue (SendInput
// hands it over asynchronously on Windows).
bool WaitForQueuedInput(DWORD mask) {
  return ::MsgWaitForMultipleObjectsEx(0, nullptr, kChainMs, mask, MWMO_INPUTAVAILABLE) ==
         WAIT_OBJECT_0;
}

// Empties this thread's queue: what the window's activation left, and the
// quit message a loop of an earlier test left for outer loops.
void EmptyQueue() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) ::DispatchMessageW(&msg);
  }
}

void MouseButton(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  ::SendInput(1, &input, sizeof(INPUT));
}

HWND MakeWindow(const wchar_t* className, WNDPROC proc, void* self) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  HWND hwnd = ::CreateWindowExW(WS_EX_TOPMOST, className, L"pump input", WS_POPUP | WS_VISIBLE,
                                300, 200, 200, 120, nullptr, nullptr, wc.hInstance, nullptr);
  if (hwnd) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  return hwnd;
}

// What a test window's paint does: its update region is validated.
void ValidateWithAPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  ::BeginPaint(hwnd, &ps);
  ::EndPaint(hwnd, &ps);
}

void PressKey() {
  INPUT keys[2] = {};
  keys[0].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = kKey;
  keys[1] = keys[0];
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, keys, sizeof(INPUT));
}

TEST(WinUIMessagePumpInput, AKeyGoesBeforeTheNextOfAChainOfPostedPaints) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Painter::Proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  ASSERT_TRUE(::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  Painter painter;
  painter.hwnd = ::CreateWindowExW(WS_EX_TOPMOST, kClass, L"pump input", WS_POPUP | WS_VISIBLE,
                                   300, 200, 200, 120, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, painter.hwnd);
  ASSERT_TRUE(TakeForeground(painter.hwnd)) << "the test window must take the keyboard focus";
  ::SetWindowLongPtrW(painter.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&painter));

  nbase::UIMessageLoop loop;
  std::atomic<int> sentAtPaint{-1};
  std::thread presser([&] {
    // The key comes once the chain runs.
    for (DWORD begun = ::GetTickCount(); painter.paints.load() < 20 && ::GetTickCount() - begun < kChainMs;) {
      std::this_thread::yield();
    }
    PressKey();
    sentAtPaint = painter.paints.load();
  });
  painter.start = ::GetTickCount();
  ::PostMessageW(painter.hwnd, WM_PAINT, 0, 0);
  loop.Run();
  presser.join();
  // Whatever input is left comes now, to tell a late key from a lost one.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) ::DispatchMessageW(&msg);
  ::DestroyWindow(painter.hwnd);

  ASSERT_GE(sentAtPaint.load(), 20) << "the chain of paints did not run";
  ASSERT_GE(painter.keyAtPaint.load(), 0)
      << "the key never came (paints: " << painter.paints.load() << ")";
  EXPECT_LE(painter.keyAtPaint.load() - sentAtPaint.load(), kPaintsLateAtMost)
      << "the key waited behind the posted paints: sent at paint " << sentAtPaint.load()
      << ", handled at paint " << painter.keyAtPaint.load();
}

// A caption drag as the system runs it: from the button-down, a modal loop
// of its own that takes messages with GetMessage (posted messages first,
// then input, then paints, timers last, as Windows documents), dispatches
// what is not its mouse input, and ends at the button-up it takes. Tasks go
// on during the drag, each posting a paint as an animation's frames do.
struct Dragger {
  static constexpr UINT_PTR kGiveUpTimer = 7;
  HWND hwnd = nullptr;
  nbase::MessageLoop* loop = nullptr;
  bool dragging = false;
  bool upInDrag = false;       // the drag's loop took its button-up
  bool upTakenAway = false;    // the button-up reached the window past the drag's loop
  bool inputWaited = false;    // the tasks ended before the drag's loop saw input
  int tasksInDrag = 0;
  int paintsInDrag = 0;
  DWORD dragStart = 0;

  void Frame() {
    if (!dragging) return;
    ++tasksInDrag;
    ::PostMessageW(hwnd, WM_PAINT, 0, 0);
    if (::GetTickCount() - dragStart > kChainMs) {
      inputWaited = true;
      return;
    }
    loop->PostTask([this] { Frame(); });
  }

  void Drag() {
    dragging = true;
    dragStart = ::GetTickCount();
    ::SetCapture(hwnd);
    loop->PostTask([this] { Frame(); });
    ::PostMessageW(hwnd, WM_PAINT, 0, 0);
    MouseButton(MOUSEEVENTF_LEFTUP);
    if (!WaitForQueuedInput(QS_MOUSEBUTTON)) ADD_FAILURE() << "the button-up never came";
    // Ends the loop if its button-up is lost, once the tasks have ended.
    ::SetTimer(hwnd, kGiveUpTimer, kChainMs + 1000, nullptr);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_LBUTTONUP) {
        upInDrag = true;
        break;
      }
      if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == kGiveUpTimer) break;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::KillTimer(hwnd, kGiveUpTimer);
    dragging = false;
    ::ReleaseCapture();
    loop->PostTask([this] { loop->QuitWhenIdle(); });
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Dragger*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_LBUTTONDOWN:
        if (!self->dragging) self->Drag();
        return 0;
      case WM_LBUTTONUP:
        if (self->dragging) self->upTakenAway = true;
        return 0;
      case WM_PAINT: {
        ValidateWithAPaint(hwnd);
        if (self->dragging) ++self->paintsInDrag;
        return 0;
      }
      default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
};

TEST(WinUIMessagePumpInput, ADragKeepsItsButtonUpWhileTasksAndPaintsWait) {
  nbase::UIMessageLoop loop;
  Dragger dragger;
  dragger.loop = &loop;
  dragger.hwnd = MakeWindow(L"VzPumpDragTestWindow", &Dragger::Proc, &dragger);
  ASSERT_NE(nullptr, dragger.hwnd);
  ASSERT_TRUE(TakeForeground(dragger.hwnd)) << "the test window must be in front";
  EmptyQueue();
  ::SetCursorPos(400, 260);  // the window's middle
  MouseButton(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(WaitForQueuedInput(QS_MOUSEBUTTON)) << "the button-down never came";
  loop.Run();
  ::DestroyWindow(dragger.hwnd);

  EXPECT_TRUE(dragger.upInDrag) << "the drag's own loop never took its button-up";
  EXPECT_FALSE(dragger.upTakenAway) << "the pump took the drag's button-up and dispatched it";
  EXPECT_FALSE(dragger.inputWaited) << "the drag's input waited behind the tasks";
  EXPECT_GT(dragger.tasksInDrag, 0) << "tasks stopped during the drag";
  EXPECT_GT(dragger.paintsInDrag, 0) << "paints stopped during the drag";
}

// What the pump's loop hands out while a posted paint, a posted notice and
// a task wait ahead of a key: the notice and the task keep their place
// before the key, as the system orders posted messages before input; only
// the paint goes after it.
constexpr UINT kNotice = WM_APP + 5;

struct OrderWindow {
  std::vector<std::string>* events = nullptr;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<OrderWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_PAINT: {
        ValidateWithAPaint(hwnd);
        self->events->push_back("paint");
        return 0;
      }
      case kNotice:
        self->events->push_back("notice");
        return 0;
      case WM_KEYDOWN:
        if (wParam == kKey) self->events->push_back("key");
        return 0;
      default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
};

TEST(WinUIMessagePumpInput, AKeyGoesBeforeAPaintButNotBeforePostedMessagesAndTasks) {
  nbase::UIMessageLoop loop;
  std::vector<std::string> events;
  OrderWindow window;
  window.events = &events;
  HWND hwnd = MakeWindow(L"VzPumpOrderTestWindow", &OrderWindow::Proc, &window);
  ASSERT_NE(nullptr, hwnd);
  ASSERT_TRUE(TakeForeground(hwnd)) << "the test window must take the keyboard focus";
  EmptyQueue();
  events.clear();  // the window's first paint

  ::PostMessageW(hwnd, WM_PAINT, 0, 0);
  ::PostMessageW(hwnd, kNotice, 0, 0);
  loop.PostTask([&] { events.push_back("task"); });
  PressKey();
  ASSERT_TRUE(WaitForQueuedInput(QS_KEY)) << "the key never came";
  loop.PostTask([&] { loop.QuitWhenIdle(); });
  loop.Run();
  ::DestroyWindow(hwnd);

  EXPECT_EQ((std::vector<std::string>{"notice", "task", "key", "paint"}), events);
}

// A message box or a dialog, each a modal loop of the system's, opened by
// a key or by a task posted before it while the window's posted paint
// waits behind that key: the paint is drawn while the loop runs, as the
// windows behind a message box repaint, not only once it closes.
struct ModalOpener {
  enum class Kind { kMessageBox, kDialog };
  static constexpr UINT_PTR kGiveUpTimer = 11;
  Kind kind = Kind::kMessageBox;
  bool fromKey = true;
  bool inModal = false;
  bool modalRan = false;
  bool paintedInModal = false;

  static BOOL CALLBACK FindDialog(HWND hwnd, LPARAM out) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    if (std::wstring(name) != L"#32770" || !::IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(out) = hwnd;
    return FALSE;
  }
  // The loop's window, a dialog of this thread's.
  static HWND ModalWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      ::EndDialog(dialog, IDOK);
      return TRUE;
    }
    return FALSE;
  }

  void Open(HWND owner) {
    if (modalRan) return;
    modalRan = true;
    inModal = true;
    // Ends the loop if the paint never comes in it.
    ::SetTimer(owner, kGiveUpTimer, 3000, nullptr);
    if (kind == Kind::kMessageBox) {
      ::MessageBoxW(owner, L"The paint waits behind this box?", L"pump modal", MB_OK);
    } else {
      // A template of one visible popup without controls.
      struct {
        DLGTEMPLATE head;
        WORD menu, windowClass, title;
      } form = {{WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 0, 0, 10, 10, 120, 60}, 0, 0, 0};
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &form.head, owner, &DialogProc, 0);
    }
    ::KillTimer(owner, kGiveUpTimer);
    inModal = false;
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ModalOpener*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_PAINT: {
        ValidateWithAPaint(hwnd);
        if (self->inModal && !self->paintedInModal) {
          self->paintedInModal = true;
          ::PostMessageW(ModalWindow(), WM_COMMAND, IDOK, 0);
        }
        return 0;
      }
      case WM_TIMER:
        if (wParam == kGiveUpTimer) ::PostMessageW(ModalWindow(), WM_COMMAND, IDOK, 0);
        return 0;
      case WM_KEYDOWN:
        if (wParam == kKey && self->fromKey) self->Open(hwnd);
        return 0;
      default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
};

TEST(WinUIMessagePumpInput, APaintWaitingBehindInputIsDrawnInAModalLoopThatOpensMeanwhile) {
  struct Case {
    const char* what;
    ModalOpener::Kind kind;
    bool fromKey;
  } cases[] = {
      {"a message box the key opens", ModalOpener::Kind::kMessageBox, true},
      {"a dialog a task ahead of the key opens", ModalOpener::Kind::kDialog, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nbase::UIMessageLoop loop;
    ModalOpener opener;
    opener.kind = c.kind;
    opener.fromKey = c.fromKey;
    HWND hwnd = MakeWindow(L"VzPumpModalTestWindow", &ModalOpener::Proc, &opener);
    ASSERT_NE(nullptr, hwnd);
    ASSERT_TRUE(TakeForeground(hwnd)) << "the test window must take the keyboard focus";
    EmptyQueue();

    ::PostMessageW(hwnd, WM_PAINT, 0, 0);
    if (!c.fromKey) loop.PostTask([&] { opener.Open(hwnd); });
    PressKey();
    ASSERT_TRUE(WaitForQueuedInput(QS_KEY)) << "the key never came";
    loop.PostTask([&] { loop.QuitWhenIdle(); });
    loop.Run();
    ::DestroyWindow(hwnd);
    EmptyQueue();

    ASSERT_TRUE(opener.modalRan) << "the modal loop never opened";
    EXPECT_TRUE(opener.paintedInModal) << "the paint waited for the modal loop's end";
  }
}

// A long run of input waiting behind a posted paint: the paint is drawn
// once a bounded part of that input has gone, not only after all of it,
// however often it goes back to the queue on the way.
struct InputCounter {
  int inputs = 0;
  int inputsAtPaint = -1;
  int notices = 0;  // WM_APP messages posted to the window
  int noticesAtPaint = -1;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<InputCounter*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_PAINT:
        ValidateWithAPaint(hwnd);
        if (self->inputsAtPaint < 0) self->inputsAtPaint = self->inputs;
        if (self->noticesAtPaint < 0) self->noticesAtPaint = self->notices;
        return 0;
      case WM_APP:
        ++self->notices;
        return 0;
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_CHAR:
        ++self->inputs;
        return 0;
      default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
};

// A counting window with the keyboard focus and an empty queue, whose next
// paint is counted as its first; nullptr (with a failure) where it could
// not be made so.
HWND MakeCountingWindow(const wchar_t* className, InputCounter* counter) {
  HWND hwnd = MakeWindow(className, &InputCounter::Proc, counter);
  if (!hwnd) {
    ADD_FAILURE() << "no test window";
    return nullptr;
  }
  if (!TakeForeground(hwnd)) {
    ADD_FAILURE() << "the test window must take the keyboard focus";
    ::DestroyWindow(hwnd);
    return nullptr;
  }
  EmptyQueue();
  counter->inputsAtPaint = -1;
  counter->noticesAtPaint = -1;
  return hwnd;
}

TEST(WinUIMessagePumpInput, APaintWaitsBehindABoundedRunOfInputOnly) {
  constexpr int kKeys = 60;        // 180 messages with their characters
  constexpr int kInputsAtMost = 40;  // the pump's bound and a little
  nbase::UIMessageLoop loop;
  InputCounter counter;
  HWND hwnd = MakeCountingWindow(L"VzPumpInputRunTestWindow", &counter);
  ASSERT_NE(nullptr, hwnd);

  ::PostMessageW(hwnd, WM_PAINT, 0, 0);
  for (int i = 0; i < kKeys; ++i) PressKey();
  ASSERT_TRUE(WaitForQueuedInput(QS_KEY)) << "the keys never came";
  loop.PostTask([&] { loop.QuitWhenIdle(); });
  loop.Run();
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) ::DispatchMessageW(&msg);
  }
  ::DestroyWindow(hwnd);

  ASSERT_GE(counter.inputsAtPaint, 0) << "the paint never came";
  EXPECT_LE(counter.inputsAtPaint, kInputsAtMost)
      << "the paint waited behind " << counter.inputsAtPaint << " of " << counter.inputs
      << " input messages";
}

// A paint that waits behind input while messages keep being posted, four
// for each task of a chain (its wake-up and three notices to a window): the
// paint is drawn once a bounded part of them has gone, not when they stop
// (it went back to the queue each time, and only the paints the last
// message ahead of it sent back counted as due).
// A toast's first paint waited that way for as long as a test looked at
// the window every 20 ms.
TEST(WinUIMessagePumpInput, APaintWaitsBehindABoundedRunOfPostedMessagesWhileInputWaits) {
  constexpr int kTasks = 400;
  constexpr int kNoticesAtMost = 40;  // the pump's bound and a little
  nbase::UIMessageLoop loop;
  InputCounter painter;
  HWND hwnd = MakeCountingWindow(L"VzPumpPostedRunTestWindow", &painter);
  ASSERT_NE(nullptr, hwnd);

  // A key waits behind the posted messages all the while they come.
  PressKey();
  ASSERT_TRUE(WaitForQueuedInput(QS_KEY)) << "the key never came";
  ::PostMessageW(hwnd, WM_PAINT, 0, 0);
  int tasks = 0;
  std::function<void()> next = [&] {
    if (painter.noticesAtPaint >= 0 || ++tasks >= kTasks) {
      loop.QuitWhenIdle();
      return;
    }
    ::PostMessageW(hwnd, WM_APP, 0, 0);
    ::PostMessageW(hwnd, WM_APP, 0, 0);
    ::PostMessageW(hwnd, WM_APP, 0, 0);
    loop.PostTask(next);
  };
  loop.PostTask(next);
  loop.Run();
  EmptyQueue();
  ::DestroyWindow(hwnd);

  ASSERT_GE(painter.noticesAtPaint, 0) << "the paint never came";
  EXPECT_LE(painter.noticesAtPaint, kNoticesAtMost)
      << "the paint waited behind " << painter.noticesAtPaint << " of " << painter.notices << " notices";
}

}  // namespace

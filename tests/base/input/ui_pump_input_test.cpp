// The UI pump and the system's own input (SendInput on this slot's
// display): input goes before the paints a window posts itself, as windows
// drawn with UpdateLayeredWindow do on every frame of an animation.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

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

}  // namespace

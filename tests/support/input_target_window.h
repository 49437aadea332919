// A topmost test window that records the mouse and key messages it gets,
// for tests whose input goes through the system's own input.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace test {

struct WindowEvent {
  UINT message;
  WPARAM wParam;
  POINT point;  // client coordinates (mouse messages)
};

// A topmost window covering part of the screen that records mouse and key
// messages. It runs its own message loop.
class InputTargetWindow {
 public:
  InputTargetWindow(int x, int y, int width, int height) {
    mThread = std::thread(&InputTargetWindow::Loop, this, x, y, width, height);
    std::unique_lock<std::mutex> hold(mLock);
    mChanged.wait(hold, [this] { return mReady; });
  }
  ~InputTargetWindow() {
    if (mHwnd) PostMessageW(mHwnd, WM_CLOSE, 0, 0);
    mThread.join();
  }
  HWND hwnd() const { return mHwnd; }

  // Brings the window to the front with the keyboard focus.
  bool Activate() {
    for (int i = 0; i < 50; ++i) {
      SetForegroundWindow(mHwnd);
      if (GetForegroundWindow() == mHwnd) return true;
      Sleep(20);
    }
    return false;
  }
  std::vector<WindowEvent> WaitFor(UINT message, size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(mLock);
    mChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return Count(message) >= count; });
    return mEvents;
  }
  // Waits until no message came for quietMs (at most timeoutMs in all).
  void WaitQuiet(int quietMs, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += quietMs) {
      size_t before;
      {
        std::lock_guard<std::mutex> hold(mLock);
        before = mEvents.size();
      }
      Sleep(quietMs);
      std::lock_guard<std::mutex> hold(mLock);
      if (mEvents.size() == before) return;
    }
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.clear();
  }

 private:
  size_t Count(UINT message) const {
    size_t n = 0;
    for (const WindowEvent& e : mEvents) n += e.message == message;
    return n;
  }

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<InputTargetWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (self) {
          WindowEvent e{message, wParam, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}};
          std::lock_guard<std::mutex> hold(self->mLock);
          self->mEvents.push_back(e);
          self->mChanged.notify_all();
        }
        return 0;
      case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }

  void Loop(int x, int y, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &InputTargetWindow::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"VzInputTargetWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"input target", WS_POPUP | WS_VISIBLE,
                                x, y, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    UpdateWindow(hwnd);
    {
      std::lock_guard<std::mutex> hold(mLock);
      mHwnd = hwnd;
      mReady = true;
      mChanged.notify_all();
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<WindowEvent> mEvents;
  HWND mHwnd = nullptr;
  bool mReady = false;
  std::thread mThread;
};

}  // namespace test

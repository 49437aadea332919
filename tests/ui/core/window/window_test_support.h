// Shared pieces of the window tests: a window class of their own, a control
// that records the events it receives, message pumping and buffer pixels.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/control.h"
#include "ui/core/render_context.h"
#include "ui/core/vbox.h"
#include "ui/core/window.h"

namespace ui::test {

inline constexpr wchar_t kWhite[] = L"window_test_white";
inline constexpr wchar_t kRed[] = L"window_test_red";
inline constexpr wchar_t kBlue[] = L"window_test_blue";

// A plain window of the tests' own class. It records the WM_CLOSE results
// and the destructions it sees, and destroys its native window when the
// object goes.
class TestWindow : public Window {
 public:
  ~TestWindow() override {
    if (GetHWND()) ::DestroyWindow(GetHWND());
  }

  std::wstring GetWndClassName() const override { return L"VzWindowTest"; }

  // Creates a pop-up window (no frame, so client = window) and binds it.
  HWND CreateAt(const RECT& rect, bool layered, DWORD style = WS_POPUP, HWND owner = nullptr) {
    const HWND hwnd = Create(owner, L"window test", style, 0, layered, rect);
    if (hwnd) AttachHwnd(hwnd);
    return hwnd;
  }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) mCloseResults.push_back(wParam);
    if (mMessageHook) mMessageHook(message, wParam, lParam);
    return Window::HandleMessage(message, wParam, lParam);
  }

  void OnWindowDestroyed(HWND hwnd) override {
    ++mDestroyedCount;
    Window::OnWindowDestroyed(hwnd);
  }

  // The DC the window took when its handle was attached; null once given back.
  HDC PaintDC() const { return mPaintDC; }

  std::vector<WPARAM> mCloseResults;
  int mDestroyedCount = 0;
  // Sees every message before the window handles it.
  std::function<void(UINT, WPARAM, LPARAM)> mMessageHook;
};

// One event as a control saw it.
struct SeenEvent {
  std::wstring control;
  EventType type;
  WPARAM wParam;
  LPARAM lParam;
  POINT point;
  wchar_t keyChar;
  float pressure;
};

using EventLog = std::vector<SeenEvent>;

// A leaf control that writes every event sent to it (internal ones too)
// into a log the test owns, and raises a click when activated, as a button
// does.
class ProbeControl : public Control {
 public:
  ProbeControl(const std::wstring& name, EventLog* log) : mLog(log) { SetName(name); }

  bool HandleMessage(EventArgs& args) override {
    if (args.mSender == this) {
      mLog->push_back(SeenEvent{GetName(), args.mType, args.mWParam, args.mLParam,
                                args.mMousePoint, args.mKeyChar, args.mPressure});
    }
    return Control::HandleMessage(args);
  }

  void Activate() override { SendEvent(kEventClick); }

 private:
  EventLog* mLog;  // not owned
};

// The types one control saw, in order.
inline std::vector<int> TypesOf(const EventLog& log, const std::wstring& control) {
  std::vector<int> types;
  for (const SeenEvent& event : log) {
    if (event.control == control) types.push_back(event.type);
  }
  return types;
}

// Dispatches what is queued for this thread until the queue stays empty
// (posted paints chain), at most rounds times.
inline void PumpMessages(int rounds = 20) {
  MSG msg;
  for (int i = 0; i < rounds; ++i) {
    bool any = false;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (!any) return;
  }
}

// Pumps until done() or the time is up (generous: the machine is loaded).
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = 10000) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > timeoutMs) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpMessages();
  }
  return true;
}

// One pixel of a render context as stored: premultiplied B, G, R, A.
struct Pixel {
  int b, g, r, a;
};

inline Pixel PixelAt(IRenderContext* render, int x, int y) {
  const auto* bits = static_cast<const uint8_t*>(render->GetBits());
  const uint8_t* p = bits + (static_cast<size_t>(y) * render->GetWidth() + x) * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

inline LPARAM ClientPoint(int x, int y) {
  return MAKELPARAM(x, y);
}

inline LPARAM ScreenPoint(HWND hwnd, int x, int y) {
  POINT point = {x, y};
  ::ClientToScreen(hwnd, &point);
  return MAKELPARAM(point.x, point.y);
}

// A shown, non-layered 200 x 150 window at (100, 100) without shadow whose
// root stacks three probes of height 40: a (0-40), b (40-80), c (80-120),
// laid out by a first paint.
class ProbeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mWindow = std::make_unique<TestWindow>();
    mWindow->GetShadow().SetAttached(false);
    mHwnd = mWindow->CreateAt(RECT{100, 100, 300, 250}, false);
    ASSERT_NE(mHwnd, nullptr);
    mRoot = new VBox();
    mA = AddProbe(L"a");
    mB = AddProbe(L"b");
    mC = AddProbe(L"c");
    ASSERT_TRUE(mWindow->SetRootControl(mRoot));
    ::ShowWindow(mHwnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(mHwnd);
    PumpMessages();
    ASSERT_FALSE(mWindow->IsLayoutPending());
    ASSERT_EQ(mB->GetPos().top, 40);
    mLog.clear();
  }

  ProbeControl* AddProbe(const wchar_t* name) {
    auto* control = new ProbeControl(name, &mLog);
    control->SetFixedHeight(40);
    mRoot->Add(control);
    return control;
  }

  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(mHwnd, message, wParam, lParam);
  }

  void Click(int x, int y) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(x, y));
    Send(WM_LBUTTONUP, 0, ClientPoint(x, y));
  }

  EventLog mLog;
  std::unique_ptr<TestWindow> mWindow;
  HWND mHwnd = nullptr;
  VBox* mRoot = nullptr;
  ProbeControl* mA = nullptr;
  ProbeControl* mB = nullptr;
  ProbeControl* mC = nullptr;
};

}  // namespace ui::test

#include "ui/core/on_screen_keyboard.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/core/form/form_test_support.h"
#include "ui/core/timer_service.h"

namespace ui::test {
namespace {

// A keyboard that records what the manager asks of it.
class RecordingKeyboard : public TouchKeyboardBackend {
 public:
  bool IsSupportedSystem() override { return mSupported; }
  bool IsKeyboardShown() override {
    ++mQueries;
    return mShown;
  }
  void HideKeyboard() override {
    mCalls.push_back(L"hide");
    mShown = false;
  }
  bool ToggleKeyboard() override {
    mCalls.push_back(L"toggle");
    if (mToggleWorks) mShown = !mShown;
    return mToggleWorks;
  }
  void LaunchKeyboard(const std::wstring& path) override { mCalls.push_back(L"launch " + path); }

  bool mSupported = true;
  bool mShown = false;
  bool mToggleWorks = true;
  int mQueries = 0;
  std::vector<std::wstring> mCalls;
};

class OnScreenKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Manager()->SetBackend(&mKeyboard); }
  void TearDown() override { Manager()->SetBackend(nullptr); }

  static OnScreenKeyboardManager* Manager() { return OnScreenKeyboardManager::Instance(); }
  // Runs the UI timers until the manager has looked at the keyboard count times.
  void WaitForApplies(int count) {
    ASSERT_TRUE(PumpUntil([this, count] { return mKeyboard.mQueries >= count; }));
  }

  RecordingKeyboard mKeyboard;
};

TEST_F(OnScreenKeyboardTest, ATapShowsTheKeyboardOnceAfterTheDelay) {
  Manager()->ShowKeyboard(true);
  EXPECT_TRUE(mKeyboard.mCalls.empty());  // not before the timer
  WaitForApplies(1);
  EXPECT_EQ(mKeyboard.mCalls, (std::vector<std::wstring>{L"toggle"}));

  Manager()->ShowKeyboard(true);  // a second tap: already shown
  WaitForApplies(2);
  EXPECT_EQ(mKeyboard.mCalls.size(), 1u);
}

TEST_F(OnScreenKeyboardTest, LosingTheFocusHidesIt) {
  mKeyboard.mShown = true;
  Manager()->ShowKeyboard(false);
  WaitForApplies(1);
  EXPECT_EQ(mKeyboard.mCalls, (std::vector<std::wstring>{L"hide"}));
}

TEST_F(OnScreenKeyboardTest, FocusMovingBetweenInputsKeepsTheKeyboard) {
  mKeyboard.mShown = true;
  Manager()->ShowKeyboard(false);  // kill focus of the first input
  Manager()->ShowKeyboard(true);   // tap on the second, within the delay
  WaitForApplies(2);
  EXPECT_TRUE(mKeyboard.mCalls.empty());
  EXPECT_TRUE(mKeyboard.mShown);
}

TEST_F(OnScreenKeyboardTest, WithoutTheComObjectTheProgramIsStarted) {
  mKeyboard.mToggleWorks = false;
  ASSERT_TRUE(::SetEnvironmentVariableW(L"CommonProgramW6432", L"D:\\Shared Files"));
  Manager()->ShowKeyboard(true);
  WaitForApplies(1);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"CommonProgramW6432", nullptr));
  Manager()->ShowKeyboard(true);
  WaitForApplies(2);
  EXPECT_EQ(mKeyboard.mCalls,
            (std::vector<std::wstring>{
                L"toggle", L"launch D:\\Shared Files\\microsoft shared\\ink\\TabTip.exe",
                L"toggle",
                L"launch C:\\Program Files\\Common Files\\microsoft shared\\ink\\TabTip.exe"}));
}

TEST_F(OnScreenKeyboardTest, OlderSystemsHaveNoKeyboard) {
  mKeyboard.mSupported = false;
  Manager()->SetBackend(&mKeyboard);  // asks the system again
  const size_t queued = TimerService::Instance()->GetQueuedCount();
  const bool wanted = Manager()->IsKeyboardWanted();
  Manager()->ShowKeyboard(!wanted);
  EXPECT_EQ(TimerService::Instance()->GetQueuedCount(), queued);  // no apply queued
  EXPECT_EQ(Manager()->IsKeyboardWanted(), wanted);
  EXPECT_TRUE(mKeyboard.mCalls.empty());
}

// The system keyboard's window, stood in by a window of its class.
class KeyboardWindow {
 public:
  KeyboardWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = SystemTouchKeyboard::kWindowClass;
    ::RegisterClassW(&windowClass);
    mHwnd = ::CreateWindowExW(WS_EX_NOACTIVATE, SystemTouchKeyboard::kWindowClass, L"", WS_POPUP,
                              0, 0, 50, 20, nullptr, nullptr, windowClass.hInstance, nullptr);
    s_closeRequests = 0;
  }
  ~KeyboardWindow() { ::DestroyWindow(mHwnd); }
  HWND Handle() const { return mHwnd; }
  static int s_closeRequests;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
      ++s_closeRequests;
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  HWND mHwnd = nullptr;
};
int KeyboardWindow::s_closeRequests = 0;

TEST(SystemTouchKeyboard, ReadsAndClosesTheKeyboardWindow) {
  SystemTouchKeyboard system;
  EXPECT_FALSE(system.IsKeyboardShown());   // no such window
  system.HideKeyboard();                    // nothing to close

  KeyboardWindow keyboard;
  ASSERT_NE(keyboard.Handle(), nullptr);
  EXPECT_FALSE(system.IsKeyboardShown());  // hidden
  ::ShowWindow(keyboard.Handle(), SW_SHOWNOACTIVATE);
  EXPECT_TRUE(system.IsKeyboardShown());
  ::EnableWindow(keyboard.Handle(), FALSE);
  EXPECT_FALSE(system.IsKeyboardShown());
  ::EnableWindow(keyboard.Handle(), TRUE);

  system.HideKeyboard();
  ASSERT_TRUE(PumpUntil([] { return KeyboardWindow::s_closeRequests > 0; }));
  EXPECT_EQ(KeyboardWindow::s_closeRequests, 1);
}

constexpr CLSID kTipClass = {
    0x4CE576FA, 0x83DC, 0x4F88, {0x95, 0x1C, 0x9D, 0x07, 0x82, 0xB4, 0xE3, 0x76}};

// An object with the keyboard's tip-invocation interface, and its factory.
constexpr IID kTipInterface = {
    0x37C994E7, 0x432B, 0x4834, {0xA2, 0xF7, 0xDC, 0xE1, 0xF1, 0x3B, 0x83, 0x4B}};

class FakeTip : public ITipInvocation, public IClassFactory {
 public:
  // IUnknown (shared by both interfaces; the object lives on the stack).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
    } else if (mHasTip && IsEqualIID(iid, kTipInterface)) {
      *out = static_cast<ITipInvocation*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mReferences; }
  ULONG STDMETHODCALLTYPE Release() override { return --mReferences; }
  HRESULT STDMETHODCALLTYPE Toggle(HWND window) override {
    mToggled.push_back(window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  bool mHasTip = true;
  ULONG mReferences = 1;
  std::vector<HWND> mToggled;
};

TEST(SystemTouchKeyboard, TogglesThroughTheComClass) {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  SystemTouchKeyboard system;
  EXPECT_FALSE(system.ToggleKeyboard());  // the system here has no such class

  // The keyboard's class, served by this process.
  FakeTip tip;
  DWORD cookie = 0;
  ASSERT_EQ(::CoRegisterClassObject(kTipClass, static_cast<IClassFactory*>(&tip),
                                    CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_TRUE(system.ToggleKeyboard());
  ::CoRevokeClassObject(cookie);
  ASSERT_EQ(tip.mToggled.size(), 1u);
  EXPECT_EQ(tip.mToggled[0], ::GetDesktopWindow());
  ::CoUninitialize();
}

TEST(SystemTouchKeyboard, TogglesThroughTheTipInvocationInterface) {
  FakeTip tip;
  EXPECT_TRUE(ToggleTipInvocation(static_cast<IClassFactory*>(&tip)));
  ASSERT_EQ(tip.mToggled.size(), 1u);
  EXPECT_EQ(tip.mToggled[0], ::GetDesktopWindow());
  EXPECT_EQ(tip.mReferences, 1u);  // every reference handed out came back

  tip.mHasTip = false;
  EXPECT_FALSE(ToggleTipInvocation(static_cast<IClassFactory*>(&tip)));
  EXPECT_FALSE(ToggleTipInvocation(nullptr));
  EXPECT_EQ(tip.mToggled.size(), 1u);
}

}  // namespace
}  // namespace ui::test

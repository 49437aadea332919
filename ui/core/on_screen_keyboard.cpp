/*
 * Brings the Windows touch keyboard to a wanted state after a short delay. ShowKeyboard records
 * the wish and queues a timer; when it fires, ApplyKeyboardState compares the wish with what the
 * backend reports and acts only on a difference. Hiding posts a close command to the keyboard's
 * window, while showing tries the COM toggle first and starts the program when that fails.
 */
#include "ui/core/on_screen_keyboard.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "ui/core/global_resources.h"
#include "ui/core/timer_service.h"

namespace ui {
namespace {

constexpr wchar_t kProgramFolderVariable[] = L"CommonProgramW6432";
constexpr wchar_t kProgramBelowFolder[] = L"\\microsoft shared\\ink\\TabTip.exe";
constexpr wchar_t kFallbackProgram[] =
    L"C:\\Program Files\\Common Files\\microsoft shared\\ink\\TabTip.exe";

constexpr CLSID kTipInvocationClass = {
    0x4CE576FA, 0x83DC, 0x4F88, {0x95, 0x1C, 0x9D, 0x07, 0x82, 0xB4, 0xE3, 0x76}};
constexpr IID kTipInvocationInterface = {
    0x37C994E7, 0x432B, 0x4834, {0xA2, 0xF7, 0xDC, 0xE1, 0xF1, 0x3B, 0x83, 0x4B}};

}  // namespace

bool ToggleTipInvocation(IUnknown* object) {
  if (!object) return false;
  ITipInvocation* tip = nullptr;
  if (FAILED(object->QueryInterface(kTipInvocationInterface, reinterpret_cast<void**>(&tip))) ||
      !tip) {
    return false;
  }
  tip->Toggle(::GetDesktopWindow());
  // Balances the reference QueryInterface added; the caller keeps its own reference to object.
  tip->Release();
  return true;
}

bool SystemTouchKeyboard::IsSupportedSystem() {
  return GlobalResources::IsWindows6OrLater(2);
}

bool SystemTouchKeyboard::IsKeyboardShown() {
  const HWND keyboard = ::FindWindowW(kWindowClass, nullptr);
  if (!keyboard) return false;
  const LONG style = ::GetWindowLongW(keyboard, GWL_STYLE);
  // Finding the window is not enough: it can exist while hidden or disabled, and both count as not
  // shown.
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

void SystemTouchKeyboard::HideKeyboard() {
  if (const HWND keyboard = ::FindWindowW(kWindowClass, nullptr)) {
    ::PostMessageW(keyboard, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

bool SystemTouchKeyboard::ToggleKeyboard() {
  IUnknown* tip = nullptr;
  // COM is the caller's: without it on this thread the object cannot be
  // made and the program is started instead.
  const HRESULT result = ::CoCreateInstance(kTipInvocationClass, nullptr,
                                            CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                            kTipInvocationInterface, reinterpret_cast<void**>(&tip));
  if (FAILED(result) || !tip) return false;
  ToggleTipInvocation(tip);
  tip->Release();
  return true;
}

void SystemTouchKeyboard::LaunchKeyboard(const std::wstring& path) {
  // A keyboard that cannot be started is no error worth reporting.
  ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}

OnScreenKeyboardManager::OnScreenKeyboardManager() = default;
OnScreenKeyboardManager::~OnScreenKeyboardManager() = default;

OnScreenKeyboardManager* OnScreenKeyboardManager::Instance() {
  static std::unique_ptr<OnScreenKeyboardManager> instance(new OnScreenKeyboardManager());
  return instance.get();
}

TouchKeyboardBackend* OnScreenKeyboardManager::Backend() {
  return mBackend ? mBackend : &mSystem;
}

void OnScreenKeyboardManager::SetBackend(TouchKeyboardBackend* backend) {
  mBackend = backend;
  // The cached answer belongs to the previous backend, so it is dropped and the next ShowKeyboard
  // asks the new one.
  mSupported = -1;
}

void OnScreenKeyboardManager::ShowKeyboard(bool show) {
  if (mSupported < 0) mSupported = Backend()->IsSupportedSystem() ? 1 : 0;
  if (!mSupported) return;
  mWanted = show;
  // Each request queues its own callback, but they read mWanted only when they run: a show
  // followed by a hide within 10 ms makes both callbacks see false.
  TimerService::Instance()->AddTimer(
      ObtainWeakFlag(), ToWeakCallback([this]() { ApplyKeyboardState(); }), kApplyDelayMs, 1);
}

void OnScreenKeyboardManager::ApplyKeyboardState() {
  TouchKeyboardBackend* backend = Backend();
  const bool shown = backend->IsKeyboardShown();
  // The toggle is relative, so without this check a request to show a visible keyboard would close
  // it.
  if (shown == mWanted) return;
  if (shown) {
    backend->HideKeyboard();
    return;
  }
  if (!backend->ToggleKeyboard()) backend->LaunchKeyboard(KeyboardProgramPath());
}

std::wstring OnScreenKeyboardManager::KeyboardProgramPath() {
  std::wstring folder;
  // A null buffer asks for the size including the terminating null, while the second call returns
  // the length without it. A value of 10 characters gives needed 11 and length 10; a length of
  // needed or more means the value grew in between, and the fallback is used.
  const DWORD needed = ::GetEnvironmentVariableW(kProgramFolderVariable, nullptr, 0);
  if (needed > 0) {
    std::vector<wchar_t> buffer(needed, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(kProgramFolderVariable, buffer.data(), needed);
    if (length > 0 && length < needed) folder.assign(buffer.data(), length);
  }
  if (folder.empty()) return kFallbackProgram;
  return folder + kProgramBelowFolder;
}

}  // namespace ui

// The touch keyboard for text inputs on touch devices: shown when an input
// is tapped, hidden when it loses the focus.
//
// Requests are recorded and applied 10 ms later on the UI thread (through
// the UI timer service), so a quick run of focus changes ends in the state
// asked for last. Showing toggles the keyboard through its COM
// tip-invocation interface, or starts the keyboard program when that object
// cannot be made; hiding asks the keyboard's window to close. The system
// calls sit behind TouchKeyboardBackend (systems without the COM class, and
// tests, use their own). UI thread only.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>
#include <string>

#include "base/weak_callback.h"

namespace ui {

// The touch keyboard's tip-invocation interface; only the position of Toggle
// after IUnknown's methods is fixed. (Declared with external linkage: the
// objects come from outside, which the compiler must not assume otherwise.)
struct ITipInvocation : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle(HWND window) = 0;
};

// Calls Toggle(desktop window) on the object's tip-invocation interface;
// false when the object has none.
bool ToggleTipInvocation(IUnknown* object);

// What the keyboard manager needs of the system.
class TouchKeyboardBackend {
 public:
  virtual ~TouchKeyboardBackend() = default;

  // Windows 8 or later: older systems have no such keyboard.
  virtual bool IsSupportedSystem() = 0;
  // The keyboard's window exists, is visible and not disabled.
  virtual bool IsKeyboardShown() = 0;
  // Asks the keyboard's window (looked up again) to close.
  virtual void HideKeyboard() = 0;
  // Toggles the keyboard through its COM interface; false when the object
  // cannot be made.
  virtual bool ToggleKeyboard() = 0;
  // Starts the keyboard program at path.
  virtual void LaunchKeyboard(const std::wstring& path) = 0;
};

// The system's keyboard: window class "IPTip_Main_Window", the COM class
// {4CE576FA-83DC-4F88-951C-9D0782B4E376} with its interface
// {37C994E7-432B-4834-A2F7-DCE1F13B834B} (Toggle after IUnknown's three
// methods), ShellExecuteW for the program.
class SystemTouchKeyboard : public TouchKeyboardBackend {
 public:
  static constexpr wchar_t kWindowClass[] = L"IPTip_Main_Window";

  bool IsSupportedSystem() override;
  bool IsKeyboardShown() override;
  void HideKeyboard() override;
  bool ToggleKeyboard() override;
  void LaunchKeyboard(const std::wstring& path) override;
};

class OnScreenKeyboardManager : public virtual nbase::SupportWeakCallback {
 public:
  static constexpr int kApplyDelayMs = 10;

  // Made on first use, destroyed at process exit (pending applies expire).
  static OnScreenKeyboardManager* Instance();

  // Records the wanted state and applies it kApplyDelayMs later. Nothing
  // before Windows 8.
  void ShowKeyboard(bool show);
  // Brings the keyboard to the wanted state when it is not there.
  void ApplyKeyboardState();

  bool IsKeyboardWanted() const { return mWanted; }

  // Where the keyboard program lies: below "CommonProgramW6432" when that
  // is set, else below "C:\Program Files\Common Files".
  static std::wstring KeyboardProgramPath();

  // Installs a backend (not owned); null goes back to the system's.
  void SetBackend(TouchKeyboardBackend* backend);

 private:
  OnScreenKeyboardManager();
  friend std::default_delete<OnScreenKeyboardManager>;
  ~OnScreenKeyboardManager() override;

  TouchKeyboardBackend* Backend();

  bool mWanted = false;
  int mSupported = -1;  // -1 until asked once
  SystemTouchKeyboard mSystem;
  TouchKeyboardBackend* mBackend = nullptr;  // not owned; null: mSystem
};

}  // namespace ui

// ui::RichEdit: events, keys, the digits-only paste and focus.
#include <windows.h>
#include <imm.h>
#include <richedit.h>

#include <algorithm>
#include <string>

#include "base/string_util.h"
#include "ui/controls/button.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/txt_win_host.h"
#include "ui/core/control_host.h"
#include "ui/core/on_screen_keyboard.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// Routes the control's events to the text services and holds back the few the edit handles itself.
// HandleMessage is the entry: a disabled edit passes its events to the parent, keys go through
// OnKeyDown and OnChar, which apply the Return, Tab and digits-only rules, and mouse events go
// through ForwardMouse, which shifts the point before sending. Focus changes activate the text
// services first, then update the focused flag, the caret and the touch keyboard. Modifier keys
// are read through one static table of functions shared by all edits, so replacing a reader
// affects every instance.
KeyStateFunctions& KeyState() {
  static KeyStateFunctions functions = {&::GetKeyState, &::GetAsyncKeyState};
  return functions;
}

// The text on the clipboard (Unicode, else ANSI converted); empty when none.
std::wstring ReadClipboardText(HWND owner) {
  std::wstring text;
  // A clipboard that cannot be opened gives the same empty result as one without text, so the
  // caller then pastes nothing.
  if (!::OpenClipboard(owner)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      // The block size bounds the search for the terminator, so text without one is not read past
      // its end: a 10-byte block yields at most 5 characters.
      const size_t limit = ::GlobalSize(data) / sizeof(wchar_t);
      size_t length = 0;
      while (length < limit && chars[length] != L'\0') ++length;
      text.assign(chars, length);
      ::GlobalUnlock(data);
    }
  } else if (HANDLE ansi = ::GetClipboardData(CF_TEXT)) {
    if (const auto* chars = static_cast<const char*>(::GlobalLock(ansi))) {
      const size_t limit = ::GlobalSize(ansi);
      size_t length = 0;
      while (length < limit && chars[length] != '\0') ++length;
      text = nbase::MultiByteToWide(std::string(chars, length), CP_ACP);
      ::GlobalUnlock(ansi);
    }
  }
  ::CloseClipboard();
  return text;
}

// Only ASCII digits count. Typing and pasting both use this test, so they accept the same
// characters.
bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

}  // namespace

void RichEdit::SetKeyStateFunctions(const KeyStateFunctions& functions) {
  KeyState().keyState = functions.keyState ? functions.keyState : &::GetKeyState;
  KeyState().asyncKeyState =
      functions.asyncKeyState ? functions.asyncKeyState : &::GetAsyncKeyState;
}

bool RichEdit::IsKeyDown(int virtualKey) {
  // The high bit of the SHORT means "down", which makes the value negative. The low bit, the
  // toggle state, is ignored.
  return KeyState().keyState(virtualKey) < 0;
}

bool RichEdit::IsAsyncKeyDown(int virtualKey) {
  // Reads the key's state at the moment of the call, whereas IsKeyDown goes by the input messages
  // the thread has already taken from its queue.
  return KeyState().asyncKeyState(virtualKey) < 0;
}

bool RichEdit::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  // With only the mouse disabled, keys and focus events still reach the switch below; a disabled
  // edit handles nothing itself.
  if ((!IsMouseEnabled() && IsMouseEvent(type)) || !IsEnabled()) {
    if (mParent) return mParent->HandleMessageTemplate(args);
    return Control::HandleMessage(args);
  }
  switch (type) {
    case kEventInternalDoubleClick:
      // A read-only edit selects its whole text on a double click; an editable one leaves the
      // choice to the text services.
      if (mReadOnly) {
        SetSel(0, -1);
      } else {
        ForwardMouse(WM_LBUTTONDBLCLK, args);
      }
      return true;
    case kEventInternalSetFocus:
      OnSetFocusEvent();
      return true;
    case kEventInternalKillFocus:
      OnKillFocusEvent();
      return true;
    case kEventKeyDown:
      return OnKeyDown(args);
    case kEventChar:
      return OnChar(args);
    case kEventMouseMove:
      ForwardMouse(WM_MOUSEMOVE, args);
      return true;
    case kEventPointerDown:
      // Only a pointer press brings up the touch keyboard; a mouse press, handled below, does not.
      // OnKillFocusEvent hides it again.
      OnScreenKeyboardManager::Instance()->ShowKeyboard(true);
      ForwardMouse(WM_LBUTTONDOWN, args);
      return true;
    case kEventButtonDown:
      ForwardMouse(WM_LBUTTONDOWN, args);
      return true;
    case kEventButtonUp:
    case kEventPointerUp:
      ForwardMouse(WM_LBUTTONUP, args);
      return true;
    case kEventRButtonDown:
      ForwardMouse(WM_RBUTTONDOWN, args);
      return true;
    case kEventRButtonUp:
      ForwardMouse(WM_RBUTTONUP, args);
      return true;
    case kEventScrollWheel:
      // Ctrl+wheel belongs to zooming, not scrolling.
      if (IsAsyncKeyDown(VK_CONTROL)) return true;
      return ScrollableBox::HandleMessage(args);
    case kEventSetCursor:
      if (mHost && mHost->DoSetCursor(args.mMousePoint)) return true;
      ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
      return true;
    case kEventImeStartComposition: {
      Window* window = GetWindow();
      const HWND hwnd = window ? window->GetHWND() : nullptr;
      if (hwnd) {
        const POINT scroll = GetScrollOffset();
        COMPOSITIONFORM form = {};
        form.dwStyle = CFS_POINT;
        // The composition window needs the caret without the scroll offset, and at least 1: caret
        // x 120 with offset 100 gives 20, caret x 90 gives 1 rather than -10.
        form.ptCurrentPos.x = std::max<LONG>(mCaretPos.x - scroll.x, 1);
        form.ptCurrentPos.y = std::max<LONG>(mCaretPos.y - scroll.y, 1);
        if (HIMC context = ::ImmGetContext(hwnd)) {
          ::ImmSetCompositionWindow(context, &form);
          ::ImmReleaseContext(hwnd, context);
        }
      }
      // PaintCaret draws nothing while this is set, so the edit's own caret stays hidden during a
      // composition. It is set even when there is no window to position.
      mComposing = true;
      return true;
    }
    case kEventImeEndComposition:
      mComposing = false;
      return true;
    default:
      return ScrollableBox::HandleMessage(args);
  }
}

void RichEdit::ForwardMouse(UINT message, const EventArgs& args) {
  // The event's point is in window coordinates whatever the source (mouse
  // or pointer); the text services lay the text out in content coordinates.
  const POINT scroll = GetScrollOffset();
  // The offset is added here and subtracted for the composition window: a click at y 40 with
  // offset 200 is sent as 240.
  const int x = args.mMousePoint.x + scroll.x;
  const int y = args.mMousePoint.y + scroll.y;
  const LPARAM point = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  TxSendMessage(message, args.mWParam, point, nullptr);
}

bool RichEdit::OnKeyDown(EventArgs& args) {
  const WPARAM key = args.mWParam;
  if (key == VK_RETURN && mWantReturnMsg && !IsAsyncKeyDown(VK_SHIFT)) {
    const bool ctrl = IsAsyncKeyDown(VK_CONTROL);
    // Ctrl must match the setting exactly. With mReturnMsgWantCtrl false, plain Return raises the
    // event and Ctrl+Return continues to the text services; with true it is the reverse.
    // Shift+Return always continues.
    if (ctrl == mReturnMsgWantCtrl) {
      if (mWindow) mWindow->NotifyControl(this, kEventReturn, 0, 0);
      return true;
    }
  }
  if (mNumberOnly) {
    const bool ctrl = IsKeyDown(VK_CONTROL);
    // Both paste shortcuts are caught before WM_KEYDOWN is sent, because the text services would
    // insert the clipboard text unfiltered.
    const bool paste = (key == 'V' && ctrl) || (key == VK_INSERT && IsKeyDown(VK_SHIFT) && !ctrl);
    if (paste) {
      PasteDigitsOnly();
      return true;
    }
  }
  TxSendMessage(WM_KEYDOWN, key, args.mLParam, nullptr);
  return true;
}

bool RichEdit::OnChar(EventArgs& args) {
  const auto c = static_cast<wchar_t>(args.mWParam);
  if (c == L'\t' && !mWantTab) {
    SendEvent(kEventTab, args.mWParam, args.mLParam);
    return true;
  }
  // Control characters are editing commands (backspace, Ctrl+A, Ctrl+C...),
  // not text; Tab and the line breaks are text.
  const bool command = c < L' ' && c != L'\t' && c != L'\r' && c != L'\n';
  // Commands such as backspace (8) pass, so a number can still be edited. Letters, Tab and line
  // breaks are dropped but reported as handled.
  if (mNumberOnly && !command && !IsDigit(c)) return true;
  TxSendMessage(WM_CHAR, args.mWParam, args.mLParam, nullptr);
  return true;
}

bool RichEdit::PasteDigitsOnly() {
  if (!mHost || mReadOnly) return true;
  Window* window = GetWindow();
  const std::wstring text = ReadClipboardText(window ? window->GetHWND() : nullptr);
  std::wstring digits;
  for (wchar_t c : text) {
    if (IsDigit(c)) digits.push_back(c);
  }
  if (digits.empty()) return true;
  // The digits go in as a paste would put them, within the text limit; the
  // clipboard stays as the user left it.
  const CHARRANGE selection = GetSel();
  // The selection is about to be replaced, so it does not count against the limit. With a limit of
  // 10 and 8 characters of which 3 are selected, 5 are kept and 5 may go in: "12-34 567" becomes
  // "1234567" and is cut to "12345".
  const int kept = GetTextLength() - (selection.cpMax - selection.cpMin);
  const int room = mLimitText - kept;
  if (room <= 0) return true;
  if (static_cast<int>(digits.size()) > room) digits.resize(static_cast<size_t>(room));
  ReplaceSel(digits, true);
  return true;
}

void RichEdit::ActivateInPlace() {
  if (!mHost || !mHost->GetTextServices()) return;
  // Set before the call and taken back on failure, so the host does not stay marked active when
  // the text services refuse.
  mHost->SetInPlaceActive(true);
  if (FAILED(mHost->GetTextServices()->OnTxInPlaceActivate(nullptr))) {
    mHost->SetInPlaceActive(false);
  }
}

void RichEdit::OnSetFocusEvent() {
  ActivateInPlace();
  // Focused first: the text services place the caret while they take the
  // focus, and a caret is shown only in a focused edit.
  mFocused = true;
  TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
  const CHARRANGE selection = GetSel();
  // The caret shows only for an empty selection; with characters 3 to 7 selected it stays hidden.
  ShowCaret(selection.cpMin == selection.cpMax);
  Invalidate();
}

void RichEdit::OnKillFocusEvent() {
  ActivateInPlace();
  // Sent while mFocused is still true; the flag is cleared only after the caret has been hidden.
  TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);
  ShowCaret(false);
  mFocused = false;
  if (mReadOnly) SetSel(-1, 0);
  Invalidate();
  OnScreenKeyboardManager::Instance()->ShowKeyboard(false);
}

}  // namespace ui

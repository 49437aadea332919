// ui::Window's router: Win32 mouse, keyboard, focus, hover and size messages
// become control events, and the window keeps its per-control state (focus,
// hover, pressed, key-down controls, mouse tracking and the tooltip).
#include <windowsx.h>

#include "base/pointer_input.h"
#include "ui/core/box.h"
#include "ui/core/rich_edit_kind.h"
#include "ui/core/ui_message_filter.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// The tooltip's window class is the common controls' own. Their library is
// loaded for the first tooltip rather than with the program: loading it at
// start cost the first sight of a window tens of milliseconds under some
// systems. Never unloaded; the program's manifest picks its version.
bool LoadCommonControls() {
  // Runs once, and a failure is remembered as well: later calls return false without another
  // attempt, and the window goes on without tooltips.
  static const bool loaded = [] {
    HMODULE library = ::LoadLibraryW(L"comctl32.dll");
    if (!library) return false;
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // The function is looked up at run time, so the program does not import it. The step through
    // void* avoids a direct cast between unlike function types.
    auto init = reinterpret_cast<InitFunction>(
        reinterpret_cast<void*>(::GetProcAddress(library, "InitCommonControlsEx")));
    const INITCOMMONCONTROLSEX classes = {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    return init && init(&classes) != FALSE;
  }();
  return loaded;
}

// Added to a message that a native child sent to this window before it is sent back to that child:
// WM_COMMAND, 0x0111, returns as 0x2111. Child window procedures have to expect the same offset.
constexpr UINT kReflectBase = 0x2000;
// Used until a tooltip window exists that can be asked for its own initial delay.
constexpr UINT kDefaultHoverTimeMs = 400;
// Synthetic button-ups of a closing window are judged here, outside every
// control, so that nothing is activated by the close itself.
constexpr POINT kOutsidePoint = {-0x3FFFFFFF, -0x3FFFFFFF};

POINT PointFromLParam(LPARAM lParam) {
  return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// State of one walk over the controls. A null start asks for the first tab stop; last is the
// latest tab stop passed, and nextIsIt is set once a forward walk has met start.
struct TabSearch {
  Control* start;
  Control* last;
  bool forward;
  bool nextIsIt;
};

// Returning null continues the walk and a control ends it. With three tab stops and the focus on
// the second, a forward walk marks the second and returns the third; a backward walk notes the
// first in last and returns it on reaching the second.
Control* NextTabStop(Control* control, LPVOID data) {
  auto* search = static_cast<TabSearch*>(data);
  // Tested before the tab-stop check, so a focused control that is no tab stop itself still marks
  // the place to go on from.
  if (control == search->start) {
    if (search->forward) {
      search->nextIsIt = true;
      return nullptr;
    }
    return search->last;  // null goes on: the start was the first tab stop
  }
  if (!control->IsAllowTabStop()) return nullptr;
  search->last = control;
  return (search->nextIsIt || !search->start) ? control : nullptr;
}

}  // namespace

// Filters come first, then the window's own handling. When handled stays false the message goes on
// to the previous window procedure, which is why many cases act and still leave it false.
LRESULT Window::DoHandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  for (IUIMessageFilter* filter : mMessageFilters) {
    bool filterHandled = false;
    const LRESULT result = filter->FilterMessage(message, wParam, lParam, filterHandled);
    // A filter cannot swallow mouse moves: the hover state and the mouse tracking would fall
    // behind the real position.
    if (filterHandled && message != WM_MOUSEMOVE) {
      handled = true;
      return result;
    }
  }

  switch (message) {
    case WM_SIZE:
      OnSizeMessage(wParam);
      handled = true;
      return 0;
    case WM_KILLFOCUS:
      OnKillFocusMessage(wParam, lParam);
      return 0;
    case WM_PAINT:
      PaintWindow();
      handled = true;
      return 0;
    case WM_CLOSE:
      OnCloseMessage();
      return 0;
    case WM_ERASEBKGND:
      handled = true;
      // Tells the system that the background is done; PaintWindow draws the contents on WM_PAINT,
      // and an erase before it would flicker.
      return 1;
    case WM_SETCURSOR:
      handled = OnSetCursorMessage(wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      if (lParam == 0) {
        handled = true;
        return 0;
      }
      // The notification goes back to the child it came from, and handled stays false so that the
      // previous procedure gets it too.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      ::SendMessageW(header->hwndFrom, kReflectBase + WM_NOTIFY, wParam, lParam);
      return 0;
    }
    case WM_CONTEXTMENU:
      OnContextMenuMessage(wParam, lParam);
      return 0;
    case WM_KEYDOWN:
      if (OnKeyDownMessage(wParam, lParam)) return 1;
      return 0;
    case WM_KEYUP:
      // The key-up goes to the control that got the key-down, even if the focus has moved since.
      // The member is cleared first because the handler may end the control.
      if (Control* control = mKeyDownControl) {
        mKeyDownControl = nullptr;
        control->SendEvent(kEventKeyUp, wParam, lParam, static_cast<wchar_t>(wParam));
      }
      return 0;
    case WM_CHAR:
      if (mFocusControl) {
        mFocusControl->SendEvent(kEventChar, wParam, lParam, static_cast<wchar_t>(wParam));
      }
      return 0;
    case WM_IME_STARTCOMPOSITION:
      if (mFocusControl) {
        mFocusControl->SendEvent(kEventImeStartComposition, wParam, lParam,
                                 static_cast<wchar_t>(LOWORD(wParam)));
      }
      return 0;
    case WM_IME_ENDCOMPOSITION:
      if (mFocusControl) {
        mFocusControl->SendEvent(kEventImeEndComposition, wParam, lParam,
                                 static_cast<wchar_t>(wParam));
      }
      return 0;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // Menu and accelerator commands have no control handle in lParam, so there is no child to
      // send them back to.
      if (lParam == 0) return 0;
      handled = true;
      return ::SendMessageW(reinterpret_cast<HWND>(lParam), message + kReflectBase, wParam,
                            lParam);
    case WM_MOUSEMOVE:
      OnMouseMoveMessage(wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      OnButtonDownMessage(kEventButtonDown, true, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUpMessage(kEventButtonUp, true, wParam, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      // Takes no focus, as the first press of the pair has already been through the WM_LBUTTONDOWN
      // case.
      OnButtonDownMessage(kEventInternalDoubleClick, false, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
      OnButtonDownMessage(kEventRButtonDown, true, wParam, lParam);
      return 0;
    case WM_RBUTTONUP:
      // The pressed control stays: the WM_CONTEXTMENU that follows is its.
      OnButtonUpMessage(kEventRButtonUp, false, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheelMessage(wParam, lParam);
      return 0;
    case WM_TOUCH:
      OnTouchMessage(wParam, lParam);
      return 0;
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERLEAVE:
    case WM_POINTERCAPTURECHANGED: {
      LRESULT result = 0;
      handled = OnPointerMessage(message, wParam, lParam, &result);
      return result;
    }
    case WM_MOUSEHOVER:
      handled = OnMouseHoverMessage(lParam);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeaveMessage();
      return 0;
    case kMsgDeferredDeletion:
      DeleteDeferredControls();
      handled = true;
      return 0;
    default:
      return 0;
  }
}

void Window::OnSizeMessage(WPARAM wParam) {
  if (mFocusControl) {
    // The handler may close the window, so the weak flag is checked before any member is used
    // again. The same pattern guards the other methods that send events.
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    mFocusControl->SendEvent(kEventWindowSize);
    if (alive.expired()) return;
  }
  // The root is null until the layout is built, and sizes can arrive earlier. Minimising matches
  // neither case below, so the shadow keeps its state.
  if (mRoot) mRoot->Arrange();
  if (wParam == SIZE_MAXIMIZED) {
    mShadow.MaximizedOrRestored(true);
  } else if (wParam == SIZE_RESTORED) {
    mShadow.MaximizedOrRestored(false);
  }
}

void Window::OnKillFocusMessage(WPARAM wParam, LPARAM lParam) {
  // WM_KILLFOCUS carries a window handle, not a point: the release is
  // judged at the last known mouse position.
  Control* target = mPointerControl ? mPointerControl
                    : mTouchControl ? mTouchControl
                                    : mPressedControl;
  // A control that does not ask for a release here keeps its pressed state and the capture. For
  // the others the three members are cleared before the event, so that a handler which opens
  // another window finds no press still pending.
  if (!target || !target->IsButtonUpOnFocusLoss()) return;
  ::ReleaseCapture();
  mMouseCaptured = false;
  mPressedControl = nullptr;
  mTouchControl = nullptr;
  mPointerControl = nullptr;
  target->SendEvent(kEventButtonUp, wParam, lParam, 0, 0.0f, mLastMousePos);
}

void Window::OnCloseMessage() {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  if (Control* hover = mHoverControl) hover->SendEvent(kEventMouseLeave);
  // Each control is read again: a handler may have ended one of the others.
  for (Control** slot : {&mPressedControl, &mTouchControl, &mPointerControl}) {
    if (alive.expired()) return;
    if (Control* control = *slot) {
      control->SendEvent(kEventButtonUp, 0, 0, 0, 0.0f, kOutsidePoint);
    }
  }
  if (alive.expired()) return;
  // Sends the focus control its kill-focus events while the window still exists; those handlers
  // may end the window, hence the check after it.
  SetFocusControl(nullptr);
  if (alive.expired()) return;
  // Only a focus this window holds goes back to its owner: one that never
  // had it (a toast shown without activation) would take it from the window
  // that has it, and a menu closes when it loses the focus.
  const HWND focus = ::GetFocus();
  // GetFocus sees only the calling thread's focus and gives null when another thread has it. A
  // native child that holds the focus counts as this window.
  if (!focus || (focus != mHwnd && !::IsChild(mHwnd, focus))) return;
  if (HWND owner = ::GetWindow(mHwnd, GW_OWNER)) ::SetFocus(owner);
}

bool Window::OnSetCursorMessage(WPARAM wParam, LPARAM lParam) {
  // Outside the client area the system picks the cursor, such as the arrows for the borders that
  // OnNcHitTest reports.
  if (LOWORD(lParam) != HTCLIENT) return false;
  // During a press the cursor stays as it is, even when the mouse moves over other controls.
  if (mPressedControl || mTouchControl || mPointerControl) return true;
  POINT point;
  ::GetCursorPos(&point);
  ::ScreenToClient(mHwnd, &point);
  mLastMousePos = point;
  Control* control = FindControlAt(point);
  if (!control) return false;
  control->SendEvent(kEventSetCursor, wParam, lParam, 0, 0.0f, point);
  return true;
}

void Window::OnContextMenuMessage(WPARAM wParam, LPARAM lParam) {
  POINT point = PointFromLParam(lParam);
  ::ScreenToClient(mHwnd, &point);
  mLastMousePos = point;
  Control* pressed = mPressedControl;
  // Opened from the keyboard, the message usually finds no pressed control and is only passed on.
  // After a right click the control is still set, because WM_RBUTTONUP did not clear it.
  if (!pressed) return;
  ::ReleaseCapture();
  mMouseCaptured = false;
  mPressedControl = nullptr;
  // The event carries the control's own address in lParam in place of the point from the message.
  pressed->SendEvent(kEventInternalMenu, wParam, reinterpret_cast<LPARAM>(pressed), 0, 0.0f,
                     point);
}

bool Window::OnKeyDownMessage(WPARAM wParam, LPARAM lParam) {
  Control* focus = mFocusControl;
  if (!focus) return false;
  if (wParam == VK_TAB) {
    const auto* edit = dynamic_cast<const RichEditKind*>(focus);
    // An edit that wants tabs gets no key-down event for this key; the tab reaches it as a
    // character through WM_CHAR.
    if (focus->IsVisible() && focus->IsEnabled() && edit && edit->IsWantTab()) return false;
    // GetKeyState is negative while the key is down, so zero or more means that Shift is up and
    // the focus moves forward.
    MoveFocusByTab(::GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  // Set before the event, so that the matching WM_KEYUP finds its control even if the handler
  // moves the focus.
  mKeyDownControl = focus;
  focus->SendEvent(kEventKeyDown, wParam, lParam, static_cast<wchar_t>(wParam));
  return false;
}

void Window::OnMouseMoveMessage(WPARAM wParam, LPARAM lParam) {
  // While a touch or pointer press is active, mouse messages are ignored, so that one gesture does
  // not reach the controls twice.
  if (mTouchControl || mPointerControl) return;
  // A hover request ends once it has fired, so OnMouseHoverMessage clears the flag and the next
  // move asks again.
  if (!mMouseTracking) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = mHwnd;
    track.dwHoverTime = mTooltipWindow ? static_cast<DWORD>(::SendMessageW(
                                             mTooltipWindow, TTM_GETDELAYTIME, TTDT_INITIAL, 0))
                                       : kDefaultHoverTimeMs;
    ::TrackMouseEvent(&track);
    mMouseTracking = true;
  }
  const POINT point = PointFromLParam(lParam);
  mLastMousePos = point;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  // False means that the control under the mouse is not this window's own or that the window has
  // ended; no move is sent in either case.
  if (!UpdateHoverControl(point, wParam, lParam) || alive.expired()) return;
  // A pressed control gets the moves even when the mouse has left it, which dragging needs.
  if (Control* target = mPressedControl ? mPressedControl : mControlUnderMouse) {
    target->SendEvent(kEventMouseMove, wParam, lParam, 0, 0.0f, point);
  }
}

void Window::OnButtonDownMessage(EventType type, bool takeFocus, WPARAM wParam, LPARAM lParam) {
  if (mTouchControl || mPointerControl) return;
  ::SetFocus(mHwnd);
  const POINT point = PointFromLParam(lParam);
  mLastMousePos = point;
  Control* control = FindControlAt(point);
  if (!IsOwnControl(control)) return;
  // Set before the focus changes, so focus handlers already see the press. If one of them ends the
  // control or the window, the capture is not taken and the button event is not sent.
  mPressedControl = control;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  const std::weak_ptr<nbase::WeakFlag> controlAlive = control->ObtainWeakFlag();
  if (takeFocus) {
    control->SetFocus();
    if (alive.expired() || controlAlive.expired()) return;
  }
  ::SetCapture(mHwnd);
  mMouseCaptured = true;
  control->SendEvent(type, wParam, lParam, 0, 0.0f, point);
}

void Window::OnButtonUpMessage(EventType type, bool clearPressed, WPARAM wParam, LPARAM lParam) {
  const POINT point = PointFromLParam(lParam);
  mLastMousePos = point;
  ::ReleaseCapture();
  mMouseCaptured = false;
  Control* pressed = mPressedControl;
  // The capture is given up above this test, so it does not linger when the pressed control has
  // ended in the meantime.
  if (!pressed) return;
  // Cleared first: the release may open a modal loop or end the control.
  if (clearPressed) mPressedControl = nullptr;
  pressed->SendEvent(type, wParam, lParam, 0, 0.0f, point);
}

void Window::OnMouseWheelMessage(WPARAM wParam, LPARAM lParam) {
  POINT point = PointFromLParam(lParam);
  ::ScreenToClient(mHwnd, &point);
  mLastMousePos = point;
  Control* control = FindControlAt(point);
  if (!IsOwnControl(control)) return;
  // The delta is signed: -120 is widened through INT_PTR and keeps its sign when the receiver
  // casts WPARAM back. The lParam goes on in the screen coordinates it came in.
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  control->SendEvent(kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(delta)), lParam);
}

bool Window::OnMouseHoverMessage(LPARAM lParam) {
  mMouseTracking = false;
  const POINT point = PointFromLParam(lParam);
  Control* control = FindControlAt(point);
  if (!control) return false;
  const std::weak_ptr<nbase::WeakFlag> controlAlive = control->ObtainWeakFlag();
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  // The event goes to the control that has the hover, while the tooltip below describes the one
  // found at the point. The handler may end either the window or that control, so both flags were
  // taken before it.
  if (Control* hover = mHoverControl) hover->SendEvent(kEventMouseHover, 0, 0, 0, 0.0f, point);
  if (alive.expired()) return true;
  if (controlAlive.expired()) return true;

  const std::wstring text = control->GetToolTipText();
  mToolTip = TOOLINFOW{};
  mToolTip.cbSize = sizeof(mToolTip);
  mToolTip.uFlags = TTF_IDISHWND;
  mToolTip.hwnd = mHwnd;
  // One tool stands for the whole window, identified by this handle. It is added once, and later
  // hovers only replace its text and rectangle through TTM_SETTOOLINFOW.
  mToolTip.uId = reinterpret_cast<UINT_PTR>(mHwnd);
  mToolTip.rect = control->GetPos(true);
  mToolTip.hinst = ::GetModuleHandleW(nullptr);
  mToolTip.lpszText = const_cast<LPWSTR>(text.c_str());
  if (!mTooltipWindow && LoadCommonControls()) {
    mTooltipWindow = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mHwnd, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
    if (mTooltipWindow) {
      ::SendMessageW(mTooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&mToolTip));
    }
  }
  if (mTooltipWindow) {
    ::SendMessageW(mTooltipWindow, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
    ::SendMessageW(mTooltipWindow, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&mToolTip));
    ::SendMessageW(mTooltipWindow, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&mToolTip));
  }
  // The text lives no longer than this call; the tooltip has copied it.
  mToolTip.lpszText = nullptr;
  return true;
}

void Window::HideTooltip() {
  if (mTooltipWindow) {
    ::SendMessageW(mTooltipWindow, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&mToolTip));
  }
}

void Window::OnMouseLeaveMessage() {
  HideTooltip();
  // An lParam of -1 reads as the point (-1, -1), outside the client area, so UpdateHoverControl
  // finds no control and sends the hovered one its leave event. The flag is cleared only
  // afterwards; otherwise this made-up move would start the tracking again.
  if (mMouseTracking) ::SendMessageW(mHwnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
  mMouseTracking = false;
}

// Sends leave to the old control before enter to the new one. Returns false when the control
// belongs elsewhere or a handler ended the window; a caller must then touch no member.
bool Window::UpdateHoverControl(POINT point, WPARAM wParam, LPARAM lParam) {
  Control* control = FindControlAt(point);
  mControlUnderMouse = control;
  if (control && !IsOwnControl(control)) return false;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  std::weak_ptr<nbase::WeakFlag> controlAlive;
  if (control) controlAlive = control->ObtainWeakFlag();
  if (mHoverControl && mHoverControl != control) {
    mHoverControl->SendEvent(kEventMouseLeave, 0, 0, 0, 0.0f, point);
    if (alive.expired()) return false;
    mHoverControl = nullptr;
    HideTooltip();
  }
  if (control && control != mHoverControl && !controlAlive.expired()) {
    control->SendEvent(kEventMouseEnter, wParam, lParam, 0, 0.0f, point);
    if (alive.expired()) return false;
    // Stored after the enter event and only if the control outlived it, so mHoverControl does not
    // keep a control that its own handler ended.
    if (!controlAlive.expired()) mHoverControl = control;
  }
  return true;
}

void Window::SetFocusControl(Control* control) {
  // The native focus moves to the window first, since key messages arrive only there; a null
  // control just takes the focus away and needs no such step.
  if (mHwnd && ::GetFocus() != mHwnd && control && control != mFocusControl) ::SetFocus(mHwnd);
  if (control == mFocusControl) return;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  std::weak_ptr<nbase::WeakFlag> controlAlive;
  if (control) controlAlive = control->ObtainWeakFlag();

  if (Control* old = mFocusControl) {
    // The order is fixed: the old control's internal event, clearing the member, the public kill
    // event, then the same pair for the new control. Each step can run handlers, so the window is
    // checked after each.
    old->SendEvent(kEventInternalKillFocus);
    if (alive.expired()) return;
    // The holder now: a handler of the kill event may have moved the focus.
    Control* holder = mFocusControl;
    mFocusControl = nullptr;
    if (holder) NotifyControl(holder, kEventKillFocus, 0, 0);
    if (alive.expired()) return;
  }
  if (!control || controlAlive.expired()) return;
  // The old control has lost the focus by now, so a hidden or disabled target leaves the window
  // without a focus control.
  if (!IsOwnControl(control) || !control->IsVisible() || !control->IsEnabled()) return;
  mFocusControl = control;
  control->SendEvent(kEventInternalSetFocus);
  if (alive.expired()) return;
  // Read again, because the internal event may have moved the focus to another control or dropped
  // it.
  if (mFocusControl) NotifyControl(mFocusControl, kEventSetFocus, 0, 0);
}

bool Window::MoveFocusByTab(bool forward) {
  if (mLayoutPending && forward) {
    // Tab stops are not where they will be: repaint (and lay out) first.
    if (mHwnd) ::InvalidateRect(mHwnd, nullptr, FALSE);
    return true;
  }
  if (!mRoot) return true;
  const UINT flags = kFindVisible | kFindEnabled | kFindMeFirst;
  TabSearch search = {mFocusControl, nullptr, forward, false};
  // The visible and enabled flags keep hidden and disabled controls out of the walk.
  Control* next = mRoot->FindControl(NextTabStop, &search, flags);
  if (!next) {
    if (forward) {
      // Nothing follows the focus control, so a new walk with a null start returns the first tab
      // stop.
      TabSearch first = {nullptr, nullptr, true, false};
      next = mRoot->FindControl(NextTabStop, &first, flags);
    } else {
      // A backward walk that began at the first tab stop ran through to the end, so last holds the
      // final one and the focus wraps round to it.
      next = search.last;
    }
  }
  if (next) SetFocusControl(next);
  return true;
}

}  // namespace ui

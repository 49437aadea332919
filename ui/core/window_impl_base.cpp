/*
 * Routes a form's native messages through a table of overridable handlers and ties the life of the
 * form object to its native window. HandleMessage picks one handler; a handler that clears handled
 * sends the message on to Window::HandleMessage. OnCreate runs inside the native creation call, so
 * its failure comes back through OnWindowDestroyed while Create is still on the stack, and
 * mInCreate with mDestroyedInCreate moves the deletion out to Create. Hit tests and size limits
 * subtract the shadow padding before they use the size box, the caption rectangle and the minimum
 * and maximum sizes. One layout-error presenter is shared by all forms.
 */
#include "ui/core/window_impl_base.h"

#include <algorithm>
#include <cwchar>

#include "base/log.h"
#include "ui/core/box.h"
#include "ui/core/button_kind.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/layout_builder.h"
#include "ui/core/rich_edit_kind.h"

namespace ui {
namespace {

// In the Microsoft runtime's wide printf functions %s takes a wide string, which is what
// ShowLayoutError passes.
constexpr wchar_t kLayoutErrorFormat[] = L"Failed to load xml file %s";
constexpr wchar_t kLayoutErrorCaption[] = L"Reviri";
constexpr size_t kLayoutErrorTextSize = 260;  // characters, terminator included
// Offered to the root as the available width and height, large enough that the estimate follows
// the content and not this limit.
constexpr int kAutoSizeLimit = 99999;
constexpr UINT kDpiChangedMessage = 0x02E0;  // WM_DPICHANGED
// Twelve characters hold the longest name, "restorebtn", which takes ten and its terminator. A
// longer name needs a larger bound.
constexpr wchar_t kCaptionButtons[][12] = {L"closebtn", L"minbtn", L"maxbtn", L"restorebtn"};

// A function-local static is constructed at its first use, so a presenter can be set before any
// form exists. It starts empty, which selects the message box.
WindowImplBase::LayoutErrorPresenter& ErrorPresenter() {
  static WindowImplBase::LayoutErrorPresenter presenter;
  return presenter;
}

void ShowLayoutError(const std::wstring& path) {
  // The text is cut to the size of the message buffer.
  wchar_t text[kLayoutErrorTextSize] = {};
  // _snwprintf writes no terminator when it cuts the text. One character less than the buffer is
  // offered, so the last zero of the initialised array stays: the fixed words take 24 characters,
  // which leaves 235 of the 259 for the path.
  _snwprintf(text, kLayoutErrorTextSize - 1, kLayoutErrorFormat, path.c_str());
  LogPrintfW(L"form: %s", text);
  if (ErrorPresenter()) {
    ErrorPresenter()(text, kLayoutErrorCaption);
  } else {
    ::MessageBoxW(nullptr, text, kLayoutErrorCaption, MB_ICONERROR);
  }
}

// The signed client coordinates packed in a mouse message's lParam.
int SignedLow(LPARAM value) { return static_cast<short>(LOWORD(value)); }
// The cast through short keeps the sign: a word of 0xFFF6 gives -10, where the unsigned value
// would be 65526. Monitors left of or above the primary one have such negative coordinates.
int SignedHigh(LPARAM value) { return static_cast<short>(HIWORD(value)); }

// False for null as well, because dynamic_cast of a null pointer gives null; AttachCaptionButtons
// relies on this for names the layout does not have.
bool IsButton(Control* control) { return dynamic_cast<ButtonKind*>(control) != nullptr; }

// Returns the work area in virtual-screen coordinates; monitorRect is optional and receives the
// whole monitor. Both stay all zero if the system call fails, as the structure is cleared first.
RECT MonitorWorkArea(HWND hwnd, RECT* monitorRect) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  if (monitorRect) *monitorRect = monitor.rcMonitor;
  return monitor.rcWork;
}

}  // namespace

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

// Without this style the system sends no WM_LBUTTONDBLCLK to the window, and the router would have
// no double click to turn into a control event.
UINT WindowImplBase::GetWndClassStyle() const {
  return CS_DBLCLKS;
}

HWND WindowImplBase::Create(HWND parent, const std::wstring& name, DWORD style, DWORD exStyle,
                            bool layered, const RECT& rect) {
  // OnWindowDestroyed reads this flag and does not delete the form while it is set, so the members
  // used after the native call are still there when the layout fails.
  mInCreate = true;
  const HWND hwnd = Window::Create(parent, name, style, exStyle, layered, rect);
  mInCreate = false;
  if (mDestroyedInCreate || !hwnd) {
    // The native window is gone (a layout that could not be built) or was
    // never made (no class, an owner that is no window): the form ends
    // here, as it would have on WM_NCDESTROY.
    delete this;
    return nullptr;
  }
  return hwnd;
}

void WindowImplBase::OnWindowDestroyed(HWND hwnd) {
  // Taken before the base call, since that call can run handlers that delete this object.
  // Afterwards only the local weak pointer may be read until it is known to be alive.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  Window::OnWindowDestroyed(hwnd);
  if (alive.expired()) return;  // a close handler ended the form already
  ForgetControl(mRoot);
  if (mInCreate) {
    mDestroyedInCreate = true;
    return;
  }
  // Must stay the last step: no member may be touched from here on, and callers up the stack have
  // to check a weak flag of their own.
  delete this;
}

// Each handler starts with handled true, so an override that does nothing but return swallows the
// message. A handler that ends the form has to leave handled true, because the call at the end
// runs on this object. Messages without a case, such as WM_LBUTTONDBLCLK, go straight to that
// call.
LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = true;
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE:
      result = OnCreate(message, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(message, wParam, lParam, handled);
      break;
    case WM_SIZE:
      result = OnSize(message, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(message, wParam, lParam, handled);
      break;
    case WM_KILLFOCUS:
      result = OnKillFocus(message, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(message, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(message, wParam, lParam, handled);
      break;
    case WM_WINDOWPOSCHANGING:
      result = OnWindowPosChanging(message, wParam, lParam, handled);
      break;
    case WM_NCCALCSIZE:
      result = OnNcCalcSize(message, wParam, lParam, handled);
      break;
    case WM_NCHITTEST:
      result = OnNcHitTest(message, wParam, lParam, handled);
      break;
    case WM_NCPAINT:
      result = OnNcPaint(message, wParam, lParam, handled);
      break;
    case WM_NCACTIVATE:
      result = OnNcActivate(message, wParam, lParam, handled);
      break;
    case WM_NCLBUTTONDBLCLK:
      result = OnNcLButtonDblClk(message, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(message, wParam, lParam, handled);
      break;
    case WM_CHAR:
      result = OnChar(message, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(message, wParam, lParam, handled);
      break;
    case WM_MOUSEMOVE:
      result = OnMouseMove(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONDOWN:
      result = OnLButtonDown(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONUP:
      result = OnLButtonUp(message, wParam, lParam, handled);
      break;
    case WM_MOUSEWHEEL:
      result = OnMouseWheel(message, wParam, lParam, handled);
      break;
    case WM_MOUSEHOVER:
      result = OnMouseHover(message, wParam, lParam, handled);
      break;
    case kDpiChangedMessage:
      result = OnDpiChanged(message, wParam, lParam, handled);
      break;
    default:
      handled = false;
      break;
  }
  if (handled) return result;
  // The router and then the previous procedure; Window's own handling
  // copes with a form that ends on the way.
  return Window::HandleMessage(message, wParam, lParam);
}

void WindowImplBase::InitWindow() {}

// WS_CAPTION consists of WS_BORDER and WS_DLGFRAME, so both bits are removed; the others, such as
// WS_THICKFRAME, stay as they were passed to Create. OnCreate writes the result back, and an
// override can choose another style.
DWORD WindowImplBase::GetWindowStyle() const {
  return static_cast<DWORD>(::GetWindowLongW(mHwnd, GWL_STYLE)) & ~static_cast<DWORD>(WS_CAPTION);
}

std::wstring WindowImplBase::GetSecondaryName() const {
  return std::wstring();
}

Control* WindowImplBase::CreateCustomControl(const std::wstring& /*className*/) {
  return nullptr;
}

LRESULT WindowImplBase::OnCreate(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                 bool& handled) {
  handled = true;
  ::SetWindowLongW(mHwnd, GWL_STYLE, static_cast<LONG>(GetWindowStyle()));
  AttachHwnd(mHwnd);
  // In this non-const method the inner call picks the form's own override. Its folder is stored in
  // the window first, and the path below is read back through Window's getter; no separator is
  // added between folder and file.
  SetLayoutFolder(GetLayoutFolder());
  const std::wstring path = Window::GetLayoutFolder() + GetLayoutFile();

  // The member pointer names a virtual method, so the call reaches the form's override and not the
  // base version that returns null.
  const auto customControl = MakeWeakClosure(&WindowImplBase::CreateCustomControl);
  LayoutBuilder builder;
  Control* built = builder.Create(
      path, [customControl](const std::wstring& name) { return customControl(name); }, this,
      nullptr, nullptr);
  // A failed build gives null here too, so both failures take the same path; deleting a null
  // pointer does nothing.
  Box* root = dynamic_cast<Box*>(built);
  if (!root) {
    // A root that is no box cannot hold the shadow or be the window's root.
    delete built;
    ShowLayoutError(path);
    // A result of -1 makes the system destroy the window and the native creation call return null.
    // OnWindowDestroyed then marks the form and Create deletes it.
    return -1;
  }
  // The box that Attach returns becomes the root, so from here on sizes are taken from it and not
  // from the box the builder made.
  root = mShadow.Attach(root);
  SetRootControl(root);
  // Runs before the fit and the wiring: what a form changes on its controls here counts in the
  // estimate, and buttons it adds under a caption name are found by AttachCaptionButtons.
  InitWindow();
  FitToAutoSizedRoot();
  AttachCaptionButtons();
  return 0;
}

void WindowImplBase::FitToAutoSizedRoot() {
  if (!mRoot) return;
  // One auto-sized side is enough; both sides of the window are then set from the estimate.
  if (mRoot->GetFixedWidth() != kSizeAuto && mRoot->GetFixedHeight() != kSizeAuto) return;
  const SIZE size = mRoot->EstimateSize(SIZE{kAutoSizeLimit, kAutoSizeLimit});
  // The minimum is applied first and the maximum second, so the maximum wins when they conflict:
  // an estimate of 300 with a minimum of 400 and a maximum of 350 gives 350.
  int width = (std::max)(static_cast<int>(size.cx), mRoot->GetMinWidth());
  if (mRoot->GetMaxWidth() >= 0) width = (std::min)(width, mRoot->GetMaxWidth());
  int height = (std::max)(static_cast<int>(size.cy), mRoot->GetMinHeight());
  // A maximum of "stretch" or "auto" is no limit; an empty auto-sized box
  // measures far below zero.
  if (mRoot->GetMaxHeight() >= 0) height = (std::min)(height, mRoot->GetMaxHeight());
  ::MoveWindow(mHwnd, 0, 0, (std::max)(width, 0), (std::max)(height, 0), FALSE);
}

void WindowImplBase::AttachCaptionButtons() {
  for (const wchar_t* name : kCaptionButtons) {
    Control* control = FindControlByName(name);
    // Only buttons over a plain control (not a box) are caption buttons.
    if (!IsButton(control) || dynamic_cast<Box*>(control)) continue;
    control->AddClickHandler(MakeWeakClosure(&WindowImplBase::OnCaptionButtonClick));
  }
}

bool WindowImplBase::OnCaptionButtonClick(EventArgs* args) {
  // An event without a sender cannot be matched to a button and is passed over.
  if (!args || !args->mSender) return true;
  const std::wstring& name = args->mSender->GetName();
  Control* maxButton = FindControlByName(L"maxbtn");
  Control* restoreButton = FindControlByName(L"restorebtn");
  if (name == L"closebtn") {
    // Closing may end the form, so nothing of the form or of args is read after this call.
    Close(1);
  } else if (name == L"minbtn") {
    ::SendMessageW(mHwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    if (maxButton && restoreButton) {
      // The two buttons swap only when the layout has both; with just one of them it stays
      // visible, and the command below is sent either way.
      maxButton->SetFadeVisible(false);
      restoreButton->SetFadeVisible(true);
    }
    ::SendMessageW(mHwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    if (maxButton && restoreButton) {
      maxButton->SetFadeVisible(true);
      restoreButton->SetFadeVisible(false);
    }
    ::SendMessageW(mHwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  return true;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Lets the message reach Window's router and then the previous procedure. An override that
  // leaves handled true stops this WM_CLOSE here.
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (::IsIconic(mHwnd)) {
    handled = false;
    return 0;
  }
  // For a deactivation (wParam 0) TRUE lets the change go on; for an activation the system ignores
  // the result. Since handled stays true, the default procedure does not draw its own caption. A
  // minimised window is left to the default.
  return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, bool& /*handled*/) {
  return 0;  // the whole window is client area
}

LRESULT WindowImplBase::OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, bool& handled) {
  // The structure is edited in place and still passed on, so later handling sees the new
  // rectangle. Only a maximised window with a frame change is touched, and on the primary monitor
  // the system's values stand.
  handled = false;
  auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
  if (!position || !::IsZoomed(mHwnd) || !(position->flags & SWP_FRAMECHANGED)) return 0;
  const HMONITOR monitor = ::MonitorFromWindow(mHwnd, MONITOR_DEFAULTTONEAREST);
  const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (monitor == primary) return 0;
  // A maximised form on another monitor keeps that monitor's work area.
  const RECT work = MonitorWorkArea(mHwnd, nullptr);
  position->x = work.left;
  position->y = work.top;
  position->cx = work.right - work.left;
  position->cy = work.bottom - work.top;
  return 0;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool& /*handled*/) {
  // Left handled so that the default procedure paints no system frame over the form.
  return 0;
}

LRESULT WindowImplBase::OnNcLButtonDblClk(UINT, WPARAM, LPARAM, bool& /*handled*/) {
  // The drag area reports HTCAPTION, for which the default action of a double click is to maximise
  // or restore; leaving the message handled suppresses that.
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool& /*handled*/) {
  // This message carries screen coordinates, unlike the client coordinates of WM_MOUSEMOVE, hence
  // the conversion.
  POINT point = {SignedLow(lParam), SignedHigh(lParam)};
  ::ScreenToClient(mHwnd, &point);
  RECT rect = {0, 0, 0, 0};
  ::GetClientRect(mHwnd, &rect);
  // The shadow belongs to the client area but not to the form.
  const RECT padding = GetShadowPadding();
  rect.left += padding.left;
  rect.top += padding.top;
  rect.right -= padding.right;
  rect.bottom -= padding.bottom;

  // A maximised form has no resize borders. Otherwise, with a client width of 400, a padding of 10
  // and a size box of 4, x from 10 to 13 is the left border and 387 to 390 the right one. The top
  // and bottom bands are tested before the sides so that the corners give diagonal resizing.
  if (!::IsZoomed(mHwnd)) {
    const RECT& s = mSizeBox;
    auto column = [&](LRESULT left, LRESULT right, LRESULT middle) {
      if (point.x >= rect.left && point.x < rect.left + s.left) return left;
      if (point.x > rect.right - s.right && point.x <= rect.right) return right;
      return middle;
    };
    if (point.y < rect.top + s.top) {
      if (point.y < rect.top) return HTCLIENT;
      return column(HTTOPLEFT, HTTOPRIGHT, HTTOP);
    }
    if (point.y > rect.bottom - s.bottom) {
      if (point.y > rect.bottom) return HTCLIENT;
      return column(HTBOTTOMLEFT, HTBOTTOMRIGHT, HTBOTTOM);
    }
    if (point.x < rect.left + s.left) return point.x < rect.left ? HTCLIENT : HTLEFT;
    if (point.x > rect.right - s.right) return point.x > rect.right ? HTCLIENT : HTRIGHT;
  }

  // The drag area: caption.bottom is a height from the top, not a margin.
  const RECT& c = mCaptionRect;
  // With a top padding of 10, a caption top of 0 and a bottom of 32, y from 10 to 41 drags the
  // window.
  const bool inDragArea = point.x >= rect.left + c.left && point.x < rect.right - c.right &&
                          point.y >= rect.top + c.top && point.y < rect.top + c.bottom;
  if (!inDragArea) return HTCLIENT;
  Control* control = FindControlAt(point);
  // Buttons and rich edits inside the drag area must stay HTCLIENT, or they would get no client
  // mouse messages and could not be clicked.
  if (!control || IsButton(control) || dynamic_cast<RichEditKind*>(control)) return HTCLIENT;
  return HTCAPTION;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& handled) {
  handled = false;
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  if (!info) return 0;
  RECT monitor = {0, 0, 0, 0};
  // MINMAXINFO wants the position relative to the monitor: with a monitor starting at x 1920 and a
  // work area starting there too, the offset gives 0.
  RECT work = MonitorWorkArea(mHwnd, &monitor);
  ::OffsetRect(&work, -monitor.left, -monitor.top);
  // A maximised form covers the work area, not the whole monitor.
  info->ptMaxPosition = POINT{work.left, work.top};
  info->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};

  // A limit counts only when something is left of it without the shadow.
  const RECT padding = GetShadowPadding();
  const int widthPadding = padding.left + padding.right;
  const int heightPadding = padding.top + padding.bottom;
  // Zero means no limit. A limit of 20 with 10 of padding on each side leaves 0 and is skipped
  // too; any other is written whole, shadow included.
  if (mMaxSize.cx != 0 && mMaxSize.cx - widthPadding != 0) info->ptMaxTrackSize.x = mMaxSize.cx;
  if (mMaxSize.cy != 0 && mMaxSize.cy - heightPadding != 0) info->ptMaxTrackSize.y = mMaxSize.cy;
  if (mMinSize.cx != 0 && mMinSize.cx - widthPadding != 0) info->ptMinTrackSize.x = mMinSize.cx;
  if (mMinSize.cy != 0 && mMinSize.cy - heightPadding != 0) info->ptMinTrackSize.y = mMinSize.cy;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnDpiChanged(UINT, WPARAM, LPARAM, bool& handled) {
  // The scale is updated before the padding is rescaled, so that the padding does not follow the
  // old one. The message is passed on.
  handled = false;
  // The scale follows the screen width, not the DPI the message carries.
  DpiScaler::Instance()->UpdateScale();
  if (mShadow.IsAttached() && mShadow.GetShadowBox()) mShadow.RescalePadding();
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  if (::IsIconic(mHwnd)) return 0;
  if (mRoundCorner.cx == 0 && mRoundCorner.cy == 0) return 0;
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(mHwnd, &window);
  // Region coordinates start at the window's corner, so only the size counts. A rounded region
  // leaves out its right and bottom edges, hence the extra pixel: a width of 300 passes 301.
  HRGN region = ::CreateRoundRectRgn(0, 0, window.right - window.left + 1,
                                     window.bottom - window.top + 1, mRoundCorner.cx,
                                     mRoundCorner.cy);
  // The system owns the region from here on.
  if (region && !::SetWindowRgn(mHwnd, region, TRUE)) ::DeleteObject(region);
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam,
                                     bool& /*handled*/) {
  // The low four bits of the command are the system's own.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);  // the form's OnClose decides
    return 0;
  }
  // Called directly with handled left true, so that HandleMessage returns this result and does not
  // pass the command on a second time.
  return Window::HandleMessage(message, wParam, lParam);
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

void WindowImplBase::BringToFront() {
  if (!::IsWindow(mHwnd)) return;
  // SW_RESTORE also activates the window, so this path needs no SetForegroundWindow.
  if (::IsIconic(mHwnd)) {
    ::ShowWindow(mHwnd, SW_RESTORE);
    return;
  }
  if (!::IsWindowVisible(mHwnd)) ::ShowWindow(mHwnd, SW_SHOW);
  ::SetForegroundWindow(mHwnd);
}

void WindowImplBase::SetWindowTitle(const std::wstring& title) {
  ::SetWindowTextW(mHwnd, title.c_str());
}

// DoHandleMessage hands each filter a false flag, so a form registered as a filter stops nothing
// unless it overrides this.
LRESULT WindowImplBase::FilterMessage(UINT, WPARAM, LPARAM, bool& /*handled*/) {
  return 0;
}

void WindowImplBase::SetLayoutErrorPresenter(const LayoutErrorPresenter& presenter) {
  ErrorPresenter() = presenter;
}

}  // namespace ui

// ui::Window: the native window, its class and procedures, closing, the
// modal loop and placement.
#include "ui/core/window.h"

#include "base/log.h"
#include "ui/core/box.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/global_resources.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/layered_surface.h"
#include "ui/core/render_context.h"
#include "ui/core/render_factory.h"
#include "ui/core/timer_service.h"
#include "ui/core/touch_input_api.h"

namespace ui {

namespace {

constexpr wchar_t kSuperClassProperty[] = L"WndX";
constexpr DWORD kCaptionBits = WS_CAPTION;
constexpr int kCloseDelayMs = 300;

HINSTANCE ModuleInstance() {
  return ::GetModuleHandleW(nullptr);
}

}  // namespace

bool InvokeEventHandlers(const EventCallbackList& handlers, EventArgs* args) {
  for (const EventCallback& handler : handlers) {
    if (!handler) continue;  // an empty entry would throw when called
    if (!handler(args)) return false;
  }
  return true;
}

Window::Window() {
  MakeDefaultFont();
}

Window::~Window() {
  // A delayed close may still wait in the timer service with a bare pointer to this window; the
  // expired flag makes the service drop it unrun.
  mTimerFlag.Cancel();
  // The native window may outlive this object: its later messages must not
  // reach freed memory.
  if (mHwnd && ::IsWindow(mHwnd)) {
    // Cleared only if it still holds this object, since an extended class may keep its own user
    // data here. RouteMessage then finds null and falls back to DefWindowProcW.
    if (::GetWindowLongPtrW(mHwnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
      ::SetWindowLongPtrW(mHwnd, GWLP_USERDATA, 0);
    }
    if (::GetPropW(mHwnd, kSuperClassProperty) == this) {
      ::SetPropW(mHwnd, kSuperClassProperty, nullptr);
    }
  }
  // Taken out first, so that a control's destructor that calls back into the window cannot change
  // the list being walked.
  std::vector<Control*> deferred;
  deferred.swap(mDeferredDeletions);
  for (Control* control : deferred) delete control;
  Box* root = mRoot;
  mRoot = nullptr;
  delete root;
  if (mDefaultFont.mFont) ::DeleteObject(mDefaultFont.mFont);
  mDefaultFont.mFont = nullptr;
  mClassMap.clear();
  mOptionGroups.clear();
  if (mTooltipWindow) ::DestroyWindow(mTooltipWindow);
  mTooltipWindow = nullptr;
  if (mPaintDC && mHwnd) ::ReleaseDC(mHwnd, mPaintDC);
  mPaintDC = nullptr;
}

void Window::MakeDefaultFont() {
  LOGFONTW font = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  font.lfCharSet = DEFAULT_CHARSET;
  mDefaultFont.mFont = ::CreateFontIndirectW(&font);
  mDefaultFont.mFaceName = font.lfFaceName;
  mDefaultFont.mSize = -font.lfHeight;
  mDefaultFont.mBold = font.lfWeight >= FW_BOLD;
  mDefaultFont.mUnderline = font.lfUnderline != 0;
  mDefaultFont.mItalic = font.lfItalic != 0;
  if (HDC dc = ::CreateCompatibleDC(nullptr)) {
    HGDIOBJ old = ::SelectObject(dc, mDefaultFont.mFont);
    ::GetTextMetricsW(dc, &mDefaultFont.mTextMetric);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
}

std::wstring Window::GetWndClassName() const {
  return std::wstring();
}

std::wstring Window::GetBaseClassName() const {
  return std::wstring();
}

UINT Window::GetWndClassStyle() const {
  return 0;
}

bool Window::RegisterWindowClass() {
  const std::wstring className = GetWndClassName();
  WNDCLASSW windowClass = {};
  windowClass.style = GetWndClassStyle();
  windowClass.lpfnWndProc = OwnClassProc;
  windowClass.hInstance = ModuleInstance();
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = className.c_str();
  if (::RegisterClassW(&windowClass) != 0) return true;
  const DWORD error = ::GetLastError();
  // A second window of the same class lands here; the class registered first serves it, with the
  // style given then.
  if (error == ERROR_CLASS_ALREADY_EXISTS) return true;
  LogPrintfW(L"window: RegisterClassW(%s) failed: %lu", className.c_str(), error);
  return false;
}

// Copies the existing class under a new name and puts SuperClassProc in front of its procedure.
// The copy keeps the class's extra byte counts, which the old procedure may rely on.
bool Window::RegisterSuperClass() {
  const std::wstring baseName = GetBaseClassName();
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  if (!::GetClassInfoExW(nullptr, baseName.c_str(), &windowClass) &&
      !::GetClassInfoExW(ModuleInstance(), baseName.c_str(), &windowClass)) {
    LogPrintfW(L"window: no class %s to superclass", baseName.c_str());
    return false;
  }
  const std::wstring className = GetWndClassName();
  // Saved before registering and in each window object: when the class already exists, this window
  // still needs the procedure to forward to.
  mPreviousWndProc = windowClass.lpfnWndProc;
  windowClass.lpfnWndProc = SuperClassProc;
  windowClass.hInstance = ModuleInstance();
  windowClass.lpszClassName = className.c_str();
  if (::RegisterClassExW(&windowClass) != 0) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_CLASS_ALREADY_EXISTS) return true;
  LogPrintfW(L"window: RegisterClassExW(%s) failed: %lu", className.c_str(), error);
  return false;
}

HWND Window::Create(HWND parent, const std::wstring& name, DWORD style, DWORD exStyle,
                    bool layered, const RECT& rect) {
  const bool registered = GetBaseClassName().empty() ? RegisterWindowClass() : RegisterSuperClass();
  if (!registered) return nullptr;
  // Set before CreateWindowExW, which already sends messages to this object while it runs.
  mLayered = layered;
  if (layered) exStyle |= WS_EX_LAYERED;
  const std::wstring className = GetWndClassName();
  // The last argument comes back in WM_NCCREATE, where RouteMessage binds the handle to this
  // object and sets mHwnd, so handlers run during creation can use it.
  mHwnd = ::CreateWindowExW(exStyle, className.c_str(), name.c_str(), style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                            ModuleInstance(), this);
  if (!mHwnd) {
    LogPrintfW(L"window: CreateWindowExW(%s) failed: %lu", className.c_str(), ::GetLastError());
    return nullptr;
  }
  // Windows gives an overlapped window a caption even when the style did not ask for one, so the
  // bits are read back and removed after creation.
  const LONG currentStyle = ::GetWindowLongW(mHwnd, GWL_STYLE);
  if (currentStyle & kCaptionBits) {
    ::SetWindowLongW(mHwnd, GWL_STYLE, currentStyle & ~static_cast<LONG>(kCaptionBits));
  }
  if (layered) PrepareLayeredSurface(mHwnd);
  return mHwnd;
}

LRESULT CALLBACK Window::OwnClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteMessage(hwnd, message, wParam, lParam, false);
}

LRESULT CALLBACK Window::SuperClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteMessage(hwnd, message, wParam, lParam, true);
}

// Finds the object of a handle and gives it the message. Messages before WM_NCCREATE, such as
// WM_GETMINMAXINFO, and those after the unbinding find no object and get default handling.
LRESULT Window::RouteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                             bool inProperty) {
  // A superclassed window keeps the object in a property: the class it
  // extends may use the user data itself.
  auto bind = [hwnd, inProperty](Window* window) {
    if (inProperty) {
      ::SetPropW(hwnd, kSuperClassProperty, window);
    } else {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
  };
  Window* window = nullptr;
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    window = static_cast<Window*>(create->lpCreateParams);
    if (window) {
      window->mHwnd = hwnd;
      bind(window);
    }
  } else {
    window = inProperty ? static_cast<Window*>(::GetPropW(hwnd, kSuperClassProperty))
                        : reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The last message of a window skips HandleMessage: the previous procedure finishes first,
    // then the binding, DC and handle go, and only then are the close handlers told.
    if (message == WM_NCDESTROY && window) {
      const LRESULT result =
          ::CallWindowProcW(window->mPreviousWndProc, hwnd, message, wParam, lParam);
      bind(nullptr);
      // The paint DC belongs to the handle that goes now.
      if (window->mPaintDC) ::ReleaseDC(hwnd, window->mPaintDC);
      window->mPaintDC = nullptr;
      // A stale handle could name another window later.
      window->mHwnd = nullptr;
      // May delete the window object, for handlers can end it; nothing below may touch it, and the
      // result is already in a local.
      window->OnWindowDestroyed(hwnd);
      return result;
    }
  }
  if (window) return window->HandleMessage(message, wParam, lParam);
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = mHwnd;
  const WNDPROC previous = mPreviousWndProc;
  // A handler may destroy the window and, with a form, this object.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  bool handled = false;
  const LRESULT result = DoHandleMessage(message, wParam, lParam, handled);
  if (handled) return result;
  if (alive.expired()) {
    // The object is gone but the native window may still live and need its default processing;
    // with both gone the answer is 0.
    return ::IsWindow(hwnd) ? ::CallWindowProcW(previous, hwnd, message, wParam, lParam) : 0;
  }
  return ::CallWindowProcW(mPreviousWndProc, mHwnd ? mHwnd : hwnd, message, wParam, lParam);
}

void Window::AttachHwnd(HWND hwnd) {
  // The old DC is released against the old handle, before mHwnd changes. The new one is held until
  // WM_NCDESTROY, the next attach or the destructor.
  if (mPaintDC && mHwnd) ::ReleaseDC(mHwnd, mPaintDC);
  mHwnd = hwnd;
  mPaintDC = ::GetDC(hwnd);
  IRenderFactory* factory = GlobalResources::GetRenderFactory();
  mRenderContext = factory ? factory->CreateRenderContext() : nullptr;
  if (!mRenderContext) LogPrintfW(L"window: no render factory, the window will not paint");
  if (auto registerTouch = TouchInputApi::Get().registerTouchWindow) registerTouch(hwnd, 0);
}

void Window::ShowWindow(bool show, bool takeFocus) {
  if (!::IsWindow(mHwnd)) return;
  ::ShowWindow(mHwnd, !show ? SW_HIDE : takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
}

void Window::Close(UINT result) {
  // The owner is enabled while this window still exists; otherwise Windows would activate some
  // other window when this one goes. Clearing mModal keeps a second Close from moving the focus
  // again.
  if (mModal) {
    const HWND owner = ::GetWindow(mHwnd, GW_OWNER);
    if (owner) {
      ::EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
    mModal = false;
  }
  if (!mHwnd || !::IsWindow(mHwnd)) return;
  mClosing = true;
  if (mRoot && GlobalResources::IsWindows6OrLater(0)) {
    mRoot->SetFadeVisible(false);
    // Runs once, after the delay that leaves the fade its time. The lambda holds a bare this,
    // guarded by the flag: the destructor and OnWindowDestroyed cancel it, and the timer is then
    // dropped. The handle is read when the timer fires, not now.
    TimerService::Instance()->AddTimer(
        mTimerFlag.ObtainWeakFlag(),
        [this, result]() {
          if (mHwnd) ::PostMessageW(mHwnd, WM_CLOSE, result, 0);
        },
        kCloseDelayMs, 1);
    return;
  }
  ::PostMessageW(mHwnd, WM_CLOSE, result, 0);
}

void Window::OnWindowDestroyed(HWND hwnd) {
  if (auto unregisterTouch = TouchInputApi::Get().unregisterTouchWindow) unregisterTouch(hwnd);
  // The close is final: a delayed close still pending has nothing to do.
  mTimerFlag.Cancel();

  EventArgs args;
  args.mType = kEventWindowClose;
  args.mTimestamp = ::GetTickCount();
  args.mMousePoint = mLastMousePos;
  // A close handler may delete this object; args and this flag copy live on the stack and outlast
  // it.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  auto run = [&](int type) {
    auto it = mWindowEventMap.find(type);
    if (it == mWindowEventMap.end()) return;
    // Copied: a handler may attach more handlers or end the window object.
    const EventCallbackList handlers = it->second;
    // A handler returning false ends only its own list; the catch-all handlers still run after the
    // close handlers.
    InvokeEventHandlers(handlers, &args);
  };
  run(kEventWindowClose);
  // run reads mWindowEventMap, which is freed with the object.
  if (alive.expired()) return;
  run(kEventAll);
}

void Window::AttachWindowEvent(EventType type, const EventCallback& callback) {
  if (callback) mWindowEventMap[type].push_back(callback);
}

void Window::AddMessageFilter(IUIMessageFilter* filter) {
  if (!filter) return;
  // A filter is listed once, so a single RemoveMessageFilter is enough to take it out.
  for (IUIMessageFilter* existing : mMessageFilters) {
    if (existing == filter) return;
  }
  mMessageFilters.push_back(filter);
}

void Window::RemoveMessageFilter(IUIMessageFilter* filter) {
  for (auto it = mMessageFilters.begin(); it != mMessageFilters.end(); ++it) {
    if (*it == filter) {
      mMessageFilters.erase(it);
      return;
    }
  }
}

// Centres over the owner, or over the monitor's work area when there is no owner or it is
// minimised, then shifts the window back into the work area. Work area 0 to 1920, owner 1500 to
// 1900, width 800: x = 1700 - 400 = 1300, whose right edge 2100 is too far, so x becomes 1120.
void Window::CenterWindow() {
  RECT window;
  if (!::GetWindowRect(mHwnd, &window)) return;
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const HWND owner = ::GetWindow(mHwnd, GW_OWNER);

  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : mHwnd, MONITOR_DEFAULTTONEAREST),
                    &monitor);
  const RECT work = monitor.rcWork;
  RECT centre = work;
  if (owner && !::IsIconic(owner)) ::GetWindowRect(owner, &centre);

  int x = (centre.left + centre.right) / 2 - width / 2;
  int y = (centre.top + centre.bottom) / 2 - height / 2;
  if (x < work.left) {
    x = work.left;
  } else if (x + width > work.right) {
    x = work.right - width;
  }
  if (y < work.top) {
    y = work.top;
  } else if (y + height > work.bottom) {
    y = work.bottom - height;
  }
  ::SetWindowPos(mHwnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Blocks the caller but pumps messages for the whole thread, so its other windows keep painting
// and timers keep running; only the owner is disabled.
void Window::RunModalLoop(HWND owner) {
  ShowWindow(true, true);
  ::EnableWindow(owner, FALSE);
  const HWND hwnd = mHwnd;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  bool quit = false;
  WPARAM quitCode = 0;
  MSG msg;
  while (::IsWindow(hwnd)) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT was taken out of the queue; its code is kept to post it again below.
    if (got == 0) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (got == -1) break;  // a broken queue would spin for ever
    // The owner is enabled before the close is dispatched: a disabled owner could not take the
    // activation when this window is destroyed.
    if (msg.message == WM_CLOSE && msg.hwnd == hwnd) {
      ::EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::EnableWindow(owner, TRUE);
  ::SetFocus(owner);
  // Posted only after this loop has ended; the outer loop then gets the quit too instead of
  // running on.
  if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
  // A form destroyed in the loop has deleted itself: leave it alone.
  if (::IsWindow(hwnd) && !alive.expired()) mModal = true;
}

void Window::SetTitleById(const std::wstring& id) {
  ::SetWindowTextW(mHwnd, LangStringTable::Instance().GetString(id).c_str());
}

RECT Window::GetRectWithoutShadow() const {
  RECT rect = {0, 0, 0, 0};
  ::GetWindowRect(mHwnd, &rect);
  if (mShadow.IsAttached()) {
    const RECT padding = mShadow.GetPadding();
    rect.left += padding.left;
    rect.top += padding.top;
    rect.right -= padding.right;
    rect.bottom -= padding.bottom;
  }
  return rect;
}

void Window::SetInitialSize(int cx, int cy, bool scale) {
  if (scale) {
    DpiScaler::Instance()->ScaleInt(cx);
    DpiScaler::Instance()->ScaleInt(cy);
  }
  // Added after the scaling, so the padding itself is not scaled here: an unscaled 400 by 300 with
  // 10 on each side is stored as 420 by 320.
  if (mShadow.IsAttached()) {
    const RECT padding = mShadow.GetPadding();
    cx += padding.left + padding.right;
    cy += padding.top + padding.bottom;
  }
  mInitialSize = SIZE{cx, cy};
  if (!mRoot && mHwnd) {
    ::SetWindowPos(mHwnd, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

RECT Window::GetShadowPadding() const {
  return mShadow.IsAttached() ? mShadow.GetPadding() : RECT{0, 0, 0, 0};
}

void Window::InvalidateClientRect(const RECT& rect) {
  // mHwnd is null after WM_NCDESTROY, and InvalidateRect with a null handle would repaint every
  // window on the screen.
  if (!mHwnd) return;
  ::InvalidateRect(mHwnd, &rect, FALSE);
  // A window painted with UpdateLayeredWindow gets no WM_PAINT of its own.
  if (mLayered) ::PostMessageW(mHwnd, WM_PAINT, 0, 0);
}

}  // namespace ui

// The bridge between one Win32 top-level or pop-up window and the control
// tree: it registers (or superclasses) the window class, creates the native
// window, routes its messages to the controls as events, lays the tree out
// and paints it into a back buffer that goes to the screen, and owns what is
// per window (root, focus, hover, pressed and capture pointers, the name
// table, option groups, the window's own classes, deferred deletions, the
// shadow and the window's weak flags).
//
// Every form derives from it through ui::WindowImplBase. Window message
// 0x8001 (WM_APP + 1) is private: it deletes the controls handed to
// DeferControlDeletion. UI thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/weak_callback.h"
#include "ui/core/control_host.h"
#include "ui/core/event_args.h"
#include "ui/core/window_shadow.h"

namespace ui {

class AnimationPlayer;
class Box;
class Control;
class IRenderContext;
class IUIMessageFilter;

// Message that deletes the controls of the deferred-deletion list.
constexpr UINT kMsgDeferredDeletion = WM_APP + 1;

// Runs the handlers in order with the same record; false at the first one
// that returns false (the rest do not run), true otherwise. Empty entries
// are skipped.
bool InvokeEventHandlers(const EventCallbackList& handlers, EventArgs* args);

// The font a window makes for its own use (from the system's GUI font).
struct WindowFont {
  HFONT mFont = nullptr;
  std::wstring mFaceName;
  int mSize = 0;  // pixels
  bool mBold = false;
  bool mUnderline = false;
  bool mItalic = false;
  TEXTMETRICW mTextMetric = {};
};

class Window : public ControlHost, public virtual nbase::SupportWeakCallback {
 public:
  Window();
  ~Window() override;

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The order of these operations is part of the contract: forms and the
  // form base append after them.
  // The class name to register (every real window returns its own).
  virtual std::wstring GetWndClassName() const;
  // Non-empty: Create superclasses that existing class.
  virtual std::wstring GetBaseClassName() const;
  virtual UINT GetWndClassStyle() const;
  // Registers the class and creates the native window; null on failure.
  // layered adds WS_EX_LAYERED and makes the paint go through
  // UpdateLayeredWindow. Caption bits are removed from the created window.
  virtual HWND Create(HWND parent, const std::wstring& name, DWORD style, DWORD exStyle,
                      bool layered = true, const RECT& rect = RECT{0, 0, 0, 0});
  // Fades the root out and posts WM_CLOSE (wParam = result) 300 ms later;
  // without a root (or before Vista) posts it at once.
  virtual void Close(UINT result = IDOK);
  // From Close on: the window is on its way out (fading), though still shown.
  bool IsClosing() const { return mClosing; }
  virtual void ShowWindow(bool show = true, bool takeFocus = true);
  // After WM_NCDESTROY: raises the window-close event (39), then the
  // catch-all handlers. The native handle is already unbound.
  virtual void OnWindowDestroyed(HWND hwnd);
  // DoHandleMessage, then the previous window procedure for what is left.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Called once per root by the first paint that lays it out.
  virtual void ShowWithFade();
  // Called once per root after that paint has put its picture up: for the
  // start-up work the window's first sight need not wait for.
  virtual void OnFirstPaint() {}

  // The tree's view of the window (ControlHost).
  Window* AsWindow() override { return this; }
  Control* GetRoot() const override;
  void SetArrangeNeeded() override { mLayoutPending = true; }
  void InvalidateClientRect(const RECT& rect) override;
  RECT GetShadowPadding() const override;
  Control* GetFocusControl() const override { return mFocusControl; }
  void SetFocusControl(Control* control) override;
  Control* GetHoverControl() const override { return mHoverControl; }
  POINT GetLastMousePos() const override { return mLastMousePos; }
  void NotifyControl(Control* control, EventType type, WPARAM wParam, LPARAM lParam) override;
  void RegisterControlNames(Control* subtreeRoot) override;
  void DeferControlDeletion(Control* control) override;
  void ForgetControl(Control* control) override;
  std::wstring GetClassAttributes(const std::wstring& className) const override;
  std::wstring GetLayoutFolder() const override { return mLayoutFolder; }

  // Native window ---------------------------------------------------------

  HWND GetHWND() const { return mHwnd; }
  // Binds the handle: takes its DC, makes a new back buffer from the global
  // render factory and registers for touch input.
  void AttachHwnd(HWND hwnd);
  bool IsLayeredWindow() const { return mLayered; }
  int GetWindowAlpha() const { return mWindowAlpha; }
  // The back buffer that the paint composes and hands to the screen.
  IRenderContext* GetRenderContext() const { return mRenderContext.get(); }

  void CenterWindow();
  // Disables the owner and dispatches messages until this window is gone
  // (or WM_QUIT, which is posted again for the outer loop).
  void RunModalLoop(HWND owner);
  bool IsModal() const { return mModal; }
  // Marks a window shown modal by its own show operation, so that Close
  // re-enables and focuses the owner.
  void SetModal(bool modal) { mModal = modal; }
  // Window title from the language table.
  void SetTitleById(const std::wstring& id);
  RECT GetRectWithoutShadow() const;

  // Window's own handlers (only the window-close event and kEventAll are
  // raised). Empty callbacks are ignored.
  void AttachWindowEvent(EventType type, const EventCallback& callback);

  void AddMessageFilter(IUIMessageFilter* filter);
  void RemoveMessageFilter(IUIMessageFilter* filter);

  // The router: Win32 messages to control events. handled true means the
  // caller returns the result without further processing.
  LRESULT DoHandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  // Control tree --------------------------------------------------------

  // Replaces the root (the old one is deleted on the next 0x8001); false for
  // null. The next paint lays the tree out and fades the window in.
  bool SetRootControl(Box* root);
  Box* GetRootControl() const { return mRoot; }
  // Attaches a control (under parent, or its own parent) and registers the
  // names of its subtree; false for null.
  bool AdoptControl(Control* control, Box* parent);
  void SetLayoutFolder(const std::wstring& folder);

  // Exact lookup in the name table.
  Control* FindControlByName(const std::wstring& name) const;
  // First control below parent (the root when null) whose name equals name
  // ignoring case.
  Control* FindChildByName(Box* parent, const std::wstring& name) const;
  // The index-th control (from 0, in visiting order) below parent whose
  // dynamic class is exactly type; null when there are fewer.
  Control* FindNthControlOfType(Box* parent, const std::type_info& type, int index) const;
  template <typename T>
  T* FindNthControlOfType(Box* parent, int index) const {
    return static_cast<T*>(FindNthControlOfType(parent, typeid(T), index));
  }
  // Topmost visible, mouse-enabled control at a client point; null without a root.
  Control* FindControlAt(POINT point) const;

  bool JoinOptionGroup(const std::wstring& group, Control* control);
  const std::vector<Control*>* FindOptionGroup(const std::wstring& group) const;
  void LeaveOptionGroup(const std::wstring& group, Control* control);

  // The window's own attribute classes (Class elements of its layout).
  void AddClass(const std::wstring& name, const std::wstring& attributeList);

  // Routing helpers the controls call ----------------------------------------

  // Sends mouse-leave / mouse-enter as the control under point changes;
  // false when the point is over a control of another window.
  bool UpdateHoverControl(POINT point, WPARAM wParam, LPARAM lParam);
  // Moves the focus to the next (or previous) tab stop, wrapping.
  bool MoveFocusByTab(bool forward = true);

  Control* GetPressedControl() const { return mPressedControl; }
  Control* GetKeyDownControl() const { return mKeyDownControl; }
  Control* GetControlUnderMouse() const { return mControlUnderMouse; }
  Control* GetTouchControl() const { return mTouchControl; }
  Control* GetPointerControl() const { return mPointerControl; }
  bool IsMouseCaptured() const { return mMouseCaptured; }
  bool IsMouseTracking() const { return mMouseTracking; }
  HWND GetTooltipWindow() const { return mTooltipWindow; }
  bool IsLayoutPending() const { return mLayoutPending; }
  bool IsFirstPaintPending() const { return mFirstPaintPending; }
  size_t GetDeferredDeletionCount() const { return mDeferredDeletions.size(); }

  // Sizes and shapes from the layout --------------------------------------

  SIZE GetMinInfo() const { return mMinSize; }
  void SetMinInfo(SIZE size) { mMinSize = size; }
  SIZE GetMaxInfo() const { return mMaxSize; }
  void SetMaxInfo(SIZE size) { mMaxSize = size; }
  SIZE GetInitialSize() const { return mInitialSize; }
  // scale: DPI-scale cx and cy first. The attached shadow's padding is added;
  // before a root exists the native window takes the size at once.
  void SetInitialSize(int cx, int cy, bool scale = true);
  RECT GetSizeBox() const { return mSizeBox; }
  void SetSizeBox(const RECT& sizeBox) { mSizeBox = sizeBox; }
  RECT GetAlphaFixCorner() const { return mAlphaFixCorner; }
  void SetAlphaFixCorner(const RECT& corner) { mAlphaFixCorner = corner; }
  SIZE GetRoundCorner() const { return mRoundCorner; }
  void SetRoundCorner(SIZE corner) { mRoundCorner = corner; }
  RECT GetCaptionRect() const { return mCaptionRect; }
  void SetCaptionRect(const RECT& caption) { mCaptionRect = caption; }
  double GetHeightPercent() const { return mHeightPercent; }
  void SetHeightPercent(double percent) { mHeightPercent = percent; }
  WindowShadow& GetShadow() { return mShadow; }
  const WindowShadow& GetShadow() const { return mShadow; }
  const WindowFont& GetDefaultFont() const { return mDefaultFont; }

  // A callable running method on this window while it lives; after the
  // window object is gone it does nothing (and returns the default value).
  template <typename Class, typename Result, typename... Params>
  nbase::WeakCallback<std::function<Result(Params...)>> MakeWeakClosure(
      Result (Class::*method)(Params...)) {
    Class* self = static_cast<Class*>(this);
    return ToWeakCallback(std::function<Result(Params...)>(
        [self, method](Params... params) { return (self->*method)(params...); }));
  }

 protected:
  // Painting (WM_PAINT) and the fade-in's step.
  void PaintWindow();
  void OnFadeStep(int alpha);
  bool PushWindowAlpha();
  // The back buffer onto the layered window at destination, with the window alpha.
  bool PutUpBackBuffer(POINT destination, SIZE size);
  // The player of the window's fade (null when it has none).
  AnimationPlayer* FadePlayer();

  // Procedure that receives what the window leaves unhandled.
  WNDPROC GetPreviousWndProc() const { return mPreviousWndProc; }

  HWND mHwnd = nullptr;
  WNDPROC mPreviousWndProc = ::DefWindowProcW;
  Box* mRoot = nullptr;  // owned
  std::map<int, EventCallbackList> mWindowEventMap;
  SIZE mMinSize = {0, 0};
  SIZE mMaxSize = {0, 0};
  SIZE mInitialSize = {0, 0};
  RECT mSizeBox = {0, 0, 0, 0};
  RECT mAlphaFixCorner = {0, 0, 0, 0};
  SIZE mRoundCorner = {0, 0};
  RECT mCaptionRect = {0, 0, 0, 0};
  double mHeightPercent = 0.0;
  HDC mPaintDC = nullptr;
  std::unique_ptr<IRenderContext> mRenderContext;
  bool mLayered = true;
  int mWindowAlpha = 255;
  // Size of the picture the last UpdateLayeredWindow put on the screen
  // (0 x 0: none yet); a fade step at that size only changes the alpha.
  SIZE mLayeredPictureSize = {0, 0};
  bool mFirstPaintPending = true;
  // Set while a paint takes the fade's step itself: the step only sets the
  // alpha, which that paint's picture then goes up with.
  bool mPaintTakesFadeStep = false;
  HWND mTooltipWindow = nullptr;
  TOOLINFOW mToolTip = {};
  Control* mFocusControl = nullptr;  // not owned (nor the pointers below)
  Control* mControlUnderMouse = nullptr;
  Control* mHoverControl = nullptr;
  Control* mPressedControl = nullptr;
  Control* mKeyDownControl = nullptr;
  POINT mLastMousePos = {-1, -1};
  Control* mTouchControl = nullptr;
  POINT mLastTouchPos = {-1, -1};
  Control* mPointerControl = nullptr;
  bool mLayoutPending = false;
  bool mMouseTracking = false;
  bool mMouseCaptured = false;
  std::wstring mLayoutFolder;
  WindowFont mDefaultFont;
  std::map<std::wstring, std::wstring> mClassMap;
  std::map<std::wstring, std::vector<Control*>> mOptionGroups;
  std::vector<IUIMessageFilter*> mMessageFilters;  // not owned
  std::vector<Control*> mDeferredDeletions;         // owned
  std::map<std::wstring, Control*> mNameMap;
  nbase::WeakCallbackFlag mTimerFlag;  // the delayed close
  WindowShadow mShadow;
  bool mModal = false;
  bool mClosing = false;

 private:
  static LRESULT CALLBACK OwnClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SuperClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT RouteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              bool inProperty);

  bool RegisterWindowClass();
  bool RegisterSuperClass();
  void MakeDefaultFont();

  // Router pieces (window_message.cpp, window_touch.cpp).
  void OnSizeMessage(WPARAM wParam);
  void OnKillFocusMessage(WPARAM wParam, LPARAM lParam);
  void OnCloseMessage();
  bool OnSetCursorMessage(WPARAM wParam, LPARAM lParam);
  void OnContextMenuMessage(WPARAM wParam, LPARAM lParam);
  bool OnKeyDownMessage(WPARAM wParam, LPARAM lParam);
  void OnMouseMoveMessage(WPARAM wParam, LPARAM lParam);
  void OnButtonDownMessage(EventType type, bool takeFocus, WPARAM wParam, LPARAM lParam);
  void OnButtonUpMessage(EventType type, bool clearPressed, WPARAM wParam, LPARAM lParam);
  void OnMouseWheelMessage(WPARAM wParam, LPARAM lParam);
  bool OnMouseHoverMessage(LPARAM lParam);
  void OnMouseLeaveMessage();
  void OnTouchMessage(WPARAM wParam, LPARAM lParam);
  bool OnPointerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void DeleteDeferredControls();
  void HideTooltip();
  // A control that belongs to this window (and so may get its events).
  bool IsOwnControl(const Control* control) const;
};

}  // namespace ui

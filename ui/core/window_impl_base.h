// The base of every form: a frameless window built from its skin layout.
//
// On WM_CREATE the form's layout (layout folder + layout file) is built by
// the layout builder, wrapped in the window shadow, set as root and handed to
// InitWindow; the caption buttons "closebtn", "minbtn", "maxbtn" and
// "restorebtn" are wired. The non-client area is the form's own: the whole
// window is client area, the resize borders come from the layout's
// "sizebox" and the drag area from its "caption", a maximised form covers the
// work area of its monitor, and "roundcorner" shapes the window region.
//
// Forms are made with new and delete themselves when their native window is
// destroyed (also when Create fails); no pointer to a form may be used
// after that. UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/core/ui_message_filter.h"
#include "ui/core/window.h"

// <windowsx.h> has a macro of this name; the form base's operation wins.
#ifdef GetWindowStyle
#undef GetWindowStyle
#endif

namespace ui {

class WindowImplBase : public Window, public IUIMessageFilter {
 public:
  // What a form shows when its layout cannot be built: text and caption
  // (a message box by default; tests record it instead).
  using LayoutErrorPresenter =
      std::function<void(const std::wstring& text, const std::wstring& caption)>;

  WindowImplBase();
  ~WindowImplBase() override;

  // Window's operations (the first nine slots) that the form base changes.
  // Every form names its class.
  std::wstring GetWndClassName() const override = 0;
  UINT GetWndClassStyle() const override;
  // As Window::Create; a form whose creation fails has deleted itself when
  // this returns null.
  HWND Create(HWND parent, const std::wstring& name, DWORD style, DWORD exStyle,
              bool layered = true, const RECT& rect = RECT{0, 0, 0, 0}) override;
  // Window's behaviour, then the form forgets its root and deletes itself.
  void OnWindowDestroyed(HWND hwnd) override;
  // The handler table below, then DoHandleMessage and the previous window
  // procedure for what the handlers leave.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The form base's operations, in contract order.
  // Called once the root is set: forms find their controls and attach their
  // handlers here.
  virtual void InitWindow();
  // The current style without the caption bits.
  virtual DWORD GetWindowStyle() const;
  virtual std::wstring GetSecondaryName() const;
  // A control for an element name the layout builder does not know; null.
  virtual Control* CreateCustomControl(const std::wstring& className);

  // Message handlers: handled arrives true; a handler that leaves it true
  // ends the processing with its result.
  virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnWindowPosChanging(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcPaint(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcLButtonDblClk(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcHitTest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseHover(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnDpiChanged(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnChar(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  // Restores a minimised form, or shows a hidden one and brings it forward.
  virtual void BringToFront();
  virtual void SetWindowTitle(const std::wstring& title);
  // Folder of the form's layout below the resource path ("basic") and the
  // layout file in it. Forms override these two (non-const); the window's
  // own GetLayoutFolder() const keeps the stored folder that images use.
  using Window::GetLayoutFolder;
  virtual std::wstring GetLayoutFolder() = 0;
  virtual std::wstring GetLayoutFile() = 0;

  // WM_CREATE: builds the root; -1 when the layout cannot be built.
  LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // Click handler of the caption buttons; always true.
  bool OnCaptionButtonClick(EventArgs* args);

  // IUIMessageFilter: 0, handled left alone.
  LRESULT FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Replaces the layout-error message box (null restores it).
  static void SetLayoutErrorPresenter(const LayoutErrorPresenter& presenter);

 private:
  // Sizes the native window to an auto-sized root's estimate.
  void FitToAutoSizedRoot();
  void AttachCaptionButtons();

  // Set while Create runs: a destruction then only marks the form, which
  // Create deletes once the native creation call has returned.
  bool mInCreate = false;
  bool mDestroyedInCreate = false;
};

}  // namespace ui

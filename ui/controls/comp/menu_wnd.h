// The pop-up menu window: a layout of the skin's "menu" folder shown at a
// screen point, whose rows are menu elements ("MenuElement"). While it is
// open its owner's frame stays drawn as active; it closes itself when it
// loses the focus or Esc is pressed.
//
// Make one with new and Init it; it deletes itself when its native window is
// destroyed, so nobody owns it and no pointer to it may be kept past its
// closing (hold its weak flag to find out). Each showing of a menu is a new
// object. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

namespace roz_comp {

// Name of the menu's native window.
constexpr wchar_t kMenuWindowName[] = L"ROZ_REVIRI_MENU_WINDOW";

// The top-most window of hwnd's parent (owner) chain, hwnd itself when it
// has none.
HWND TopMostAncestor(HWND hwnd);

class CMenuWnd : public ui::WindowImplBase {
 public:
  // parent: owner of the pop-up, may be null.
  explicit CMenuWnd(HWND parent);

  // Builds the window from "menu\" + skinFile, shows it with its top-left
  // corner at (x, y) in screen coordinates and keeps the top-most ancestor's
  // frame active. Null when the native window could not be made: the object
  // has then deleted itself.
  HWND Init(const std::wstring& skinFile, int x, int y);

  std::wstring GetWndClassName() const override;
  // Closes on focus loss and on Esc; the rest is the form base's.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A menu element for exactly "MenuElement"; null for any other name.
  ui::Control* CreateCustomControl(const std::wstring& className) override;
  std::wstring GetLayoutFolder() override;
  std::wstring GetLayoutFile() override;

  HWND GetParentWindow() const { return mParent; }
  POINT GetPosition() const { return mPosition; }
  const std::wstring& GetSkinType() const { return mSkinType; }

 private:
  HWND mParent = nullptr;  // not owned
  POINT mPosition = {0, 0};
  std::wstring mSkinFile;
  std::wstring mSkinType;
};

}  // namespace roz_comp

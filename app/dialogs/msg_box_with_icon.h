// One-button notice with the layout's icon: a text given already translated
// in "label_content" and "btn_ok", which closes it. Shown modal over its
// owner. Made with new; it deletes itself with its window. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

namespace ui {
class Control;
}

class MsgBoxWithIcon : public ui::WindowImplBase {
 public:
  MsgBoxWithIcon() = default;

  std::wstring GetWndClassName() const override { return L"MsgBoxWithIcon"; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"msg_icon.xml"; }

  void SetContent(const std::wstring& text) { mContent = text; }
  // Creates the window owned by |owner| (title "Dialog", layered), centres
  // it, disables the owner, shows it with the focus and marks it modal.
  // False when the window cannot be created.
  bool ShowOwnerModal(HWND owner);

 private:
  std::wstring mContent;
  // Each box keeps its own controls, so two boxes open at once stay apart.
  ui::Control* mOkButton = nullptr;
  ui::Control* mIcon = nullptr;
  ui::Control* mContentLabel = nullptr;
};

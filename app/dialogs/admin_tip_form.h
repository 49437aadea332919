// The tip shown when the file server's firewall rule needs administrator
// rights. Made with new; it deletes itself with its window. UI thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

class AdminTipForm : public ui::WindowImplBase {
 public:
  std::wstring GetWndClassName() const override { return L"AdminTipForm"; }
  void InitWindow() override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"msg_admin.xml"; }

  // Modal over |owner| (the main window); returns once it is closed.
  void ShowModal(HWND owner);
};

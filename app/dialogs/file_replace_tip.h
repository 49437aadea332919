// Asked before a staged file is replaced by a chosen file of the same name.
// Made with new; it deletes itself with its window. UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/core/window_impl_base.h"

// 1 once OK was pressed in the last replace prompt.
extern uint8_t g_replaceConfirmed;

class FileReplaceTip : public ui::WindowImplBase {
 public:
  std::wstring GetWndClassName() const override { return L"FileReplaceTip"; }
  void InitWindow() override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"FileReplaceTip.xml"; }

  // Modal over |owner|; true only when the user confirmed. The form is gone
  // when this returns.
  bool ShowModal(HWND owner);
};

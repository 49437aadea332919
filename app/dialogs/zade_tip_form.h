// One-button notice about the room devices (ZADE) and other short refusals:
// a language text in "label_content" and "btn_ok", which closes it. It has no
// owner and stays above other windows. Made with new; it deletes itself with
// its window. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

class ZADETipForm : public ui::WindowImplBase {
 public:
  explicit ZADETipForm(const std::wstring& textId) : mTextId(textId) {}

  std::wstring GetWndClassName() const override { return L"ZADETipForm"; }
  void InitWindow() override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"msg_zade.xml"; }

  // Creates the native window without owner, titled "ZADETipForm" (so that
  // CloseWindowsByTitle finds it); false when it cannot be created, after
  // which the form is gone.
  bool CreateTip();

 private:
  std::wstring mTextId;
};

// Makes a ZADETipForm for |textId|, creates it, makes it top-most, centres
// it and shows it with the focus; null when the window cannot be created.
ZADETipForm* ShowZADETip(const std::wstring& textId);

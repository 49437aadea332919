// One-button tip about reverse casting ("TV-Mirror"): a text in "content"
// and "btn_yes"; a click anywhere in it closes it. Shown with
// ShowOwnerModal. Made with new; it deletes itself with its window. UI
// thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

class TVMirrorTipForm : public ui::WindowImplBase {
 public:
  TVMirrorTipForm();

  std::wstring GetWndClassName() const override { return L"TVMirrorTipForm"; }
  UINT GetWndClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring GetLayoutFolder() override { return mLayoutFolder; }
  std::wstring GetLayoutFile() override { return mLayoutFile; }
  virtual std::wstring GetDialogClassName() const { return GetWndClassName(); }
  // Closes the tip with result 1; the click counts as handled.
  virtual bool OnClicked(ui::EventArgs* args);

  // Another layout of the msg folder; before the window is created.
  void SetLayoutFile(const std::wstring& file) { mLayoutFile = file; }
  // translate: |text| is a language id whose text is shown. Applied at once
  // when the window exists; the unset marker leaves the layout's text.
  void SetContent(const std::wstring& text, bool translate);
  const std::wstring& GetContent() const { return mContent; }

 private:
  void ApplyContent();

  std::wstring mLayoutFolder = L"msg";
  // The skin's file is "TVMirrorTipForm.xml"; the archive finds names
  // without regard to case.
  std::wstring mLayoutFile = L"TvMirrorTipForm.xml";
  std::wstring mContent;
};

// The base of the settings menu's dialogs: one click handler for the whole
// window, "btn_yes" and "btn_no" closing it, four optional texts, and the
// owner given back when the dialog closes. Made with new; it deletes itself
// with its window. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

class DuiMessageBox : public ui::WindowImplBase {
 public:
  DuiMessageBox(const std::wstring& layoutFolder, const std::wstring& layoutFile);

  std::wstring GetWndClassName() const override { return L"MsgBox"; }
  UINT GetWndClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  // Escape goes to OnEscape; the rest to the base.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring GetLayoutFolder() override { return mLayoutFolder; }
  std::wstring GetLayoutFile() override { return mLayoutFile; }

  virtual std::wstring GetDialogClassName() const { return L"MsgBox"; }
  // Every click in the dialog: "btn_yes" and "btn_no" close it (result 0);
  // true when the click was taken.
  virtual bool OnClicked(ui::EventArgs* args);
  // The window-close event; nothing to do.
  virtual bool OnWindowClose(ui::EventArgs* args);
  // Escape: what the dialog's dismissing button does; here closing as
  // "btn_no" does.
  virtual void OnEscape();

  // Optional texts of "title", "content", "btn_yes" and "btn_no"; the unset
  // marker leaves the layout's text, an empty text hides the control. Set
  // before the window is created.
  void SetOptionalTexts(const std::wstring& title, const std::wstring& content,
                        const std::wstring& yes, const std::wstring& no);

  bool IsClosedByButton() const { return mClosedByButton; }

 protected:
  // Marks the close as the user's answer and closes the window.
  void CloseByButton(UINT result);

  std::wstring mLayoutFolder;
  std::wstring mLayoutFile;
  std::wstring mTexts[4];
  ui::Control* mTextControls[4] = {};
  bool mClosedByButton = false;
  bool mReenableOwnerOnClose = true;
};

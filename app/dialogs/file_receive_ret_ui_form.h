// How the downloads of an accepted offer ended: succeeded and failed counts,
// and the way to the receive folder when anything arrived. Not modal; made
// with new, it deletes itself with its window. UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/core/window_impl_base.h"

class FileReceiveRetUIForm : public ui::WindowImplBase {
 public:
  FileReceiveRetUIForm(int succeeded, int failed);

  std::wstring GetWndClassName() const override { return L"FileReceiveRetUIForm"; }
  void InitWindow() override;
  // Escape closes the form as its OK does.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"FileReceiveRetUIForm.xml"; }

  // Creates the window without owner, centred on the work area, shown with
  // the focus. False when it cannot be created (the form is then gone).
  bool ShowCentered();

  // Opens a folder in the shell ("explore"); tests replace it.
  using FolderOpener = std::function<void(const std::wstring& folder)>;
  static void SetFolderOpener(FolderOpener opener);

 private:
  int mSucceeded;
  int mFailed;
};

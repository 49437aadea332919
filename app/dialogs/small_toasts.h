// Two toasts with fixed layouts: the slide-show notice (closed together by
// its title, "PPTExitToast") and the notice that a receiver shares files
// while the PC is not on its network. Made with new; each deletes itself
// with its window. Esc closes them, a focus loss does not. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

class PPTExitToast : public ui::WindowImplBase {
 public:
  explicit PPTExitToast(const std::wstring& textId) : mTextId(textId) {}

  std::wstring GetWndClassName() const override { return L"PPTExitToast"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"msg_pptexit_toast.xml"; }

  // Owned by |owner|, titled "PPTExitToast" so that CloseWindowsByTitle
  // finds it; centred and shown with the focus. False when the window
  // cannot be created.
  bool ShowToast(HWND owner);

 private:
  std::wstring mTextId;
};

class SameLanToast : public ui::WindowImplBase {
 public:
  explicit SameLanToast(int fileCount) : mFileCount(fileCount) {}

  std::wstring GetWndClassName() const override { return L"SameLanToast"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"msg_samelan_toast.xml"; }

  // Owned by the main window (g_mainHwnd), centred and shown with the
  // focus. False when the window cannot be created.
  bool ShowOverMainWindow();

 private:
  int mFileCount;
};

// The text of a SameLanToast: STRID_FILE_RECEIVE_NETTIP filled with the
// receiver's name and the number of files, at most 255 characters.
std::wstring SameLanToastText(const std::wstring& receiverName, int fileCount);

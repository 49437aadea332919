// The message box: a title, a text or a text entry, one or two buttons, and
// a result callback (0 for OK or Enter, 1 for Cancel) that runs on the UI
// thread before the box closes. Shown with ShowOwnerModal. Made with new;
// it deletes itself with its window. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "base/lock.h"
#include "ui/controls/label.h"
#include "ui/core/window_impl_base.h"

namespace ui {
class RichEdit;
}  // namespace ui

class MsgBox : public ui::WindowImplBase {
 public:
  using ResultCallback = int (*)(MsgBox* box, int result);

  enum ButtonMode : int {
    kOkCancel = 0,
    kOkOnly = 1,
    kAcceptRefuse = 2,  // any other value leaves both buttons as laid out
  };

  MsgBox(const std::wstring& title, ResultCallback callback);
  ~MsgBox() override;

  std::wstring GetWndClassName() const override { return L"MsgBox"; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"msg.xml"; }

  // Set before the box is shown.
  void SetContent(const std::wstring& text) { mContent = text; }
  void SetPromptText(const std::wstring& text) { mPromptText = text; }
  void SetButtonMode(int mode) { mButtonMode = mode; }
  void SetEntryMode(bool entry) { mEntryMode = entry; }
  void SetUserData(int data) { mUserData = data; }
  void SetCaptionVisible(bool visible) { mCaptionVisible = visible; }

  const std::wstring& GetTitle() const { return mTitle; }
  // After OK in entry mode: what the user typed.
  const std::wstring& GetContent() const { return mContent; }
  int GetUserData() const { return mUserData; }

 private:
  bool OnOk(bool byButton);
  bool OnCancel();

  std::wstring mTitle;
  std::wstring mContent;
  std::wstring mPromptText;
  ResultCallback mCallback;
  int mButtonMode = kOkCancel;
  bool mEntryMode = false;
  int mUserData = 0;
  bool mCaptionVisible = true;
  // Held while a button reads the entry, calls the callback and closes.
  nbase::Lock mLock;
  // Set by the first answer: a second press or Enter (a nested loop in the
  // callback, or input during the fade-out) answers nothing.
  bool mAnswered = false;

  ui::Label* mTitleLabel = nullptr;
  ui::Label* mContentLabel = nullptr;
  ui::RichEdit* mEntry = nullptr;
  ui::Control* mEntryContainer = nullptr;
};

// The about dialog: the running version, and the only face of the update
// road. Its pages follow the update state it receives as WM_UPDATE_STATE:
// page 1 (version, checking indicator while a check runs, or the word that
// the check got no answer), page 2 (a newer version, Update), page 3
// (download progress, Cancel), page 4 (download failed, or the installation
// did not start). Shown with ShowOwnerModal over the main window. UI thread
// only.
#pragma once

#include <windows.h>

#include "app/dialogs/dui_message_box.h"

#include "ui/controls/label.h"

namespace ui {
class Progress;
}  // namespace ui

class DuiSysAboutDialog : public DuiMessageBox {
 public:
  DuiSysAboutDialog();

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  bool OnClicked(ui::EventArgs* args) override;
  // The shown page's dismissing button: OK, Cancel, the download's Cancel
  // or the failure's OK.
  void OnEscape() override;

 private:
  void OnUpdateState(int state);
  // A button of the dialog, by name; false for another name.
  bool OnButton(const std::wstring& name);
  void ShowPage(ui::Control* page);
  // The checking line tells that the check got no answer.
  void ShowCheckFailed();
  // Page 4 with the text of |textId|.
  void ShowFailure(const wchar_t* textId);

  ui::Control* mAboutPage = nullptr;
  ui::Label* mCurrentVersion = nullptr;
  ui::Control* mCheckingWait = nullptr;
  ui::Control* mCheckingIcon = nullptr;
  ui::Label* mCheckingText = nullptr;
  ui::Control* mNeedUpdatePage = nullptr;
  ui::Label* mNewVersion = nullptr;
  ui::Control* mDownloadingPage = nullptr;
  ui::Label* mPercent = nullptr;
  ui::Progress* mProgress = nullptr;
  ui::Control* mDownloadFailPage = nullptr;
  ui::Label* mFailureText = nullptr;
};

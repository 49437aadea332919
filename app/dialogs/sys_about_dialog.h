// The about dialog: the running version, and the only face of the update
// road. Its pages follow the update state it receives as WM_UPDATE_STATE:
// page 1 (version, checking indicator while a check runs), page 2 (a newer
// version, Update), page 3 (download progress, Cancel), page 4 (download
// failed, or the installation did not start). Shown with ShowOwnerModal over the main window. UI thread only.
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

 private:
  void OnUpdateState(int state);
  void ShowPage(ui::Control* page);
  // Page 4 with the text of |textId|.
  void ShowFailure(const wchar_t* textId);

  ui::Control* mAboutPage = nullptr;
  ui::Label* mCurrentVersion = nullptr;
  ui::Control* mCheckingWait = nullptr;
  ui::Control* mNeedUpdatePage = nullptr;
  ui::Label* mNewVersion = nullptr;
  ui::Control* mDownloadingPage = nullptr;
  ui::Label* mPercent = nullptr;
  ui::Progress* mProgress = nullptr;
  ui::Control* mDownloadFailPage = nullptr;
  ui::Label* mFailureText = nullptr;
};

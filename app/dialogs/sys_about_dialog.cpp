#include "app/dialogs/sys_about_dialog.h"

#include <utility>

#include "app/dialogs/notice_support.h"
#include "app/dialogs/update_check.h"
#include "base/log.h"
#include "ui/controls/label.h"
#include "ui/controls/progress.h"

DuiSysAboutDialog::DuiSysAboutDialog() : DuiMessageBox(L"basic", L"dialog_about.xml") {}

void DuiSysAboutDialog::InitWindow() {
  DuiMessageBox::InitWindow();
  mReenableOwnerOnClose = false;
  mAboutPage = FindControlByName(L"layout_about");
  mCurrentVersion = dynamic_cast<ui::Label*>(FindControlByName(L"label_current_version"));
  mCheckingWait = FindControlByName(L"layout_checking_wait");
  mCheckingIcon = FindControlByName(L"checking_icon");
  mCheckingText = dynamic_cast<ui::Label*>(FindControlByName(L"label_checking"));
  mNeedUpdatePage = FindControlByName(L"layout_need_update");
  mNewVersion = dynamic_cast<ui::Label*>(FindControlByName(L"label_new_version"));
  mDownloadingPage = FindControlByName(L"layout_downloading");
  mPercent = dynamic_cast<ui::Label*>(FindControlByName(L"dl_percent"));
  mProgress = dynamic_cast<ui::Progress*>(FindControlByName(L"dl_progress"));
  mDownloadFailPage = FindControlByName(L"layout_downloadfail");
  mFailureText = dynamic_cast<ui::Label*>(FindControlByName(L"label_download_fail"));
  if (mAboutPage) mAboutPage->SetVisible(true);
  if (mNeedUpdatePage) mNeedUpdatePage->SetVisible(false);
  if (mDownloadingPage) mDownloadingPage->SetVisible(false);
  HUpdateCheck::StartCheck(GetHWND());
  if (mCurrentVersion) {
    mCurrentVersion->SetText(FillPlaceholders(
        LangText(L"STRID_ABOUT_CURRENT_VERSION"),
        {FormatVersionNumber(g_UpdateCheckptr->currentVersion)}));
  }
}

LRESULT DuiSysAboutDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_UPDATE_STATE) return DuiMessageBox::HandleMessage(message, wParam, lParam);
  OnUpdateState(static_cast<int>(wParam));
  return 0;
}

void DuiSysAboutDialog::ShowPage(ui::Control* page) {
  for (ui::Control* each : {mAboutPage, mNeedUpdatePage, mDownloadingPage, mDownloadFailPage}) {
    if (each) each->SetVisible(each == page);
  }
}

void DuiSysAboutDialog::ShowFailure(const wchar_t* textId) {
  if (mFailureText) mFailureText->SetTextId(textId);
  ShowPage(mDownloadFailPage);
}

void DuiSysAboutDialog::ShowCheckFailed() {
  if (mCheckingIcon) mCheckingIcon->SetVisible(false);
  if (mCheckingText) mCheckingText->SetTextId(L"STRID_ABOUT_CHECK_FAILED");
  if (mCheckingWait) mCheckingWait->SetVisible(true);
}

void DuiSysAboutDialog::OnUpdateState(int state) {
  HUpdateCheck* check = g_UpdateCheckptr;
  switch (state) {
    case HUpdateCheck::Cancelled:
    case HUpdateCheck::Newest:
      // A check that got no answer says so where the check was shown
      // running; the version shown stays the only word otherwise.
      if (state == HUpdateCheck::Newest && check && check->checkFailed) {
        ShowCheckFailed();
      } else if (mCheckingWait) {
        mCheckingWait->SetVisible(false);
      }
      g_updateCancelled = 0;
      break;
    case HUpdateCheck::NeedDownload:
      if (mNewVersion && check) {
        mNewVersion->SetText(FillPlaceholders(LangText(L"STRID_ABOUT_NEW_VERSION"),
                                              {FormatVersionNumber(check->newVersion)}));
      }
      ShowPage(mNeedUpdatePage);
      break;
    case HUpdateCheck::Downloading: {
      const int progress = check ? check->progress.load() : 0;
      // An unknown size shows as 0 %.
      const int percent = progress < 0 ? 0 : progress / 100;
      ShowPage(mDownloadingPage);
      if (mProgress) mProgress->SetValue(percent);
      if (mPercent) {
        mPercent->SetText(FillPlaceholders(LangText(L"STRID_ABOUT_DOWNLOAD_PERCENT"),
                                           {std::to_wstring(percent)}));
      }
      break;
    }
    case HUpdateCheck::DownloadSucceeded: {
      HUpdateCheck::InstallFailure failure = HUpdateCheck::InstallFailure::kNone;
      if (!g_updateCancelled && check && !check->DoUpdate(&failure)) {
        // The package could not be installed: the user sees the failure and
        // may try again. A script that did not start is no download failure.
        ShowFailure(failure == HUpdateCheck::InstallFailure::kReplacementNotStarted
                        ? L"STRID_UPDATE_NOT_STARTED"
                        : L"STRID_DOWNLOAD_FAIL");
        break;
      }
      CloseByButton(1);
      break;
    }
    case HUpdateCheck::DownloadFailed:
      ShowFailure(L"STRID_DOWNLOAD_FAIL");
      break;
    default:
      break;
  }
}

bool DuiSysAboutDialog::OnClicked(ui::EventArgs* args) {
  OnButton(args && args->mSender ? args->mSender->GetName() : std::wstring());
  return true;
}

void DuiSysAboutDialog::OnEscape() {
  const std::pair<ui::Control*, const wchar_t*> pages[] = {
      {mAboutPage, L"btn_yes"},
      {mNeedUpdatePage, L"btn_no"},
      {mDownloadingPage, L"btn_cancel_dl"},
      {mDownloadFailPage, L"btn_download_fail"},
  };
  for (const auto& page : pages) {
    if (page.first && page.first->IsVisible() && OnButton(page.second)) return;
  }
  DuiMessageBox::OnEscape();
}

bool DuiSysAboutDialog::OnButton(const std::wstring& name) {
  if (name == L"btn_yes" || name == L"btn_no") {
    CloseByButton(0);
    LogPrintfW(L"about dialog: %ls", name.c_str());
    return true;
  }
  if (name == L"btn_do_dl") {
    if (g_UpdateCheckptr) g_UpdateCheckptr->StartDownload();
  } else if (name == L"btn_cancel_dl") {
    LogPrintf("about dialog: download cancelled");
    g_updateCancelled = 1;
    CloseByButton(2);
  } else if (name == L"btn_download_fail") {
    CloseByButton(2);
  } else {
    return false;
  }
  return true;
}

LRESULT DuiSysAboutDialog::OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (g_UpdateCheckptr) g_UpdateCheckptr->Unregister();
  return DuiMessageBox::OnClose(message, wParam, lParam, handled);
}

/*
 * Tells the user how many offered files arrived and how many failed, and offers to open the
 * receive folder. ShowCentered creates the window, InitWindow chooses text and buttons from the
 * two counts, and OK, Escape and the detail button each close it.
 */
#include "app/dialogs/file_receive_ret_ui_form.h"

#include <shellapi.h>

#include "app/dialogs/notice_support.h"
#include "engine/net/shared_file_download.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"

namespace {

// A static inside a function is built on first use, so the opener can be set at any time. It
// starts empty, which means the shell is used.
FileReceiveRetUIForm::FolderOpener& Opener() {
  static FileReceiveRetUIForm::FolderOpener opener;
  return opener;
}

void OpenFolder(const std::wstring& folder) {
  if (Opener()) {
    Opener()(folder);
    return;
  }
  ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

FileReceiveRetUIForm::FileReceiveRetUIForm(int succeeded, int failed) : mSucceeded(succeeded), mFailed(failed) {}

void FileReceiveRetUIForm::SetFolderOpener(FolderOpener opener) { Opener() = std::move(opener); }

void FileReceiveRetUIForm::InitWindow() {
  if (auto* ok = dynamic_cast<ui::Button*>(FindControlByName(L"btn_ok"))) {
    ok->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Close(IDOK);
      return true;
    }));
  }
  auto* detail = dynamic_cast<ui::Button*>(FindControlByName(L"btn_look_detail"));
  if (detail) {
    detail->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      OpenFolder(GetSharedFileFolder());
      Close(IDOK);
      return true;
    }));
  }
  // With 0 succeeded and 2 failed the failure text gets only "2"; with 3 and 1 the usual text gets
  // "3" and "1", in that order.
  const bool nothingArrived = mSucceeded < 1;
  const std::wstring text =
      nothingArrived
          ? FillPlaceholders(LangText(L"STRID_FILE_RECEIVE_FAIL_RET"), {std::to_wstring(mFailed)}, 255)
          : FillPlaceholders(LangText(L"STRID_FILE_RECEIVE_RET"),
                             {std::to_wstring(mSucceeded), std::to_wstring(mFailed)}, 255);
  if (auto* content = dynamic_cast<ui::Label*>(FindControlByName(L"label_content"))) content->SetText(text);
  if (nothingArrived) {
    // Nothing arrived, so the disabled look-alike takes the place of the detail button.
    if (detail) detail->SetVisible(false);
    if (auto* disabled = FindControlByName(L"btn_look_detail_disabled")) disabled->SetVisible(true);
  }
}

LRESULT FileReceiveRetUIForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    Close(IDOK);
    // Handled here, so the base class does not see the key as well.
    return 0;
  }
  return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
}

bool FileReceiveRetUIForm::ShowCentered() {
  if (!Create(nullptr, L"Dialog", kNoticeStyle, 0, true)) return false;
  PlaceNotice(this);
  ShowWindow(true, true);
  return true;
}

/*
 * Runs a modal OK or Cancel form whose OK handler reports through g_replaceConfirmed, since
 * ShowModal cannot read a member once the form has deleted itself.
 */
#include "app/dialogs/file_replace_tip.h"

#include "app/dialogs/notice_support.h"
#include "ui/controls/button.h"

uint8_t g_replaceConfirmed = 0;

void FileReplaceTip::InitWindow() {
  if (auto* ok = dynamic_cast<ui::Button*>(FindControlByName(L"btn_ok"))) {
    ok->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      g_replaceConfirmed = 1;
      Close(IDOK);
      return true;
    }));
  }
  if (auto* cancel = dynamic_cast<ui::Button*>(FindControlByName(L"btn_cancel"))) {
    cancel->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Close(IDCANCEL);
      return true;
    }));
  }
}

bool FileReplaceTip::ShowModal(HWND owner) {
  if (!Create(owner, L"Dialog", 0, 0, true)) return false;
  PlaceNotice(this);
  // Cleared before the loop, so an OK from an earlier prompt cannot confirm this one.
  g_replaceConfirmed = 0;
  RunModalLoop(owner);
  return g_replaceConfirmed == 1;
}

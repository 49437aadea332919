#include "app/dialogs/msg_box_with_icon.h"

#include "app/dialogs/notice_support.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"

void MsgBoxWithIcon::InitWindow() {
  mOkButton = FindControlByName(L"btn_ok");
  mIcon = FindControlByName(L"label_icon");
  mContentLabel = FindControlByName(L"label_content");
  if (auto* ok = dynamic_cast<ui::Button*>(mOkButton)) {
    ok->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Close(1);
      return true;
    }));
    ok->SetTextId(L"STRING_OK");
    ok->SetVisible(true);
  }
  if (auto* label = dynamic_cast<ui::Label*>(mContentLabel)) label->SetText(mContent);
}

LRESULT MsgBoxWithIcon::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  ReleaseModalOwner(this);
  handled = false;
  return 0;
}

bool MsgBoxWithIcon::ShowOwnerModal(HWND owner) {
  if (!Create(owner, L"Dialog", kNoticeStyle, 0, true)) return false;
  PlaceNotice(this);
  if (owner) ::EnableWindow(owner, FALSE);
  ShowWindow(true, true);
  SetModal(true);
  return true;
}

#include "app/dialogs/admin_tip_form.h"

#include "app/dialogs/notice_support.h"
#include "ui/controls/button.h"

void AdminTipForm::InitWindow() {
  if (auto* ok = dynamic_cast<ui::Button*>(FindControlByName(L"btn_ok"))) {
    ok->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Close(IDOK);
      return true;
    }));
  }
}

void AdminTipForm::ShowModal(HWND owner) {
  if (!Create(owner, L"AdminTipForm", 0xCE0008, 0, true)) return;
  PlaceNotice(this);
  RunModalLoop(owner);
}

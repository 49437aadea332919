#include "app/dialogs/zade_tip_form.h"

#include "app/dialogs/notice_support.h"
#include "app/shell/font_override.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"

void ZADETipForm::InitWindow() {
  if (auto* ok = dynamic_cast<ui::Button*>(FindControlByName(L"btn_ok"))) {
    ok->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Close(1);
      return true;
    }));
  }
  if (auto* content = dynamic_cast<ui::Label*>(FindControlByName(L"label_content"))) {
    ApplyFormFont(content, kFontZadeTipContent);
    content->SetTextId(mTextId);
  }
}

bool ZADETipForm::CreateTip() {
  return Create(nullptr, L"ZADETipForm", kToastStyle, 0, true) != nullptr;
}

ZADETipForm* ShowZADETip(const std::wstring& textId) {
  auto* tip = new ZADETipForm(textId);
  if (!tip->CreateTip()) return nullptr;  // the form has deleted itself
  ::SetWindowPos(tip->GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PlaceNotice(tip);
  tip->ShowWindow(true, true);
  return tip;
}

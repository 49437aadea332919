#include "app/dialogs/tv_mirror_tip_form.h"

#include "app/dialogs/notice_support.h"
#include "app/shell/font_override.h"
#include "ui/controls/label.h"
#include "ui/core/box.h"

TVMirrorTipForm::TVMirrorTipForm() : mContent(kUnsetText) {}

void TVMirrorTipForm::InitWindow() {
  if (ui::Box* root = GetRootControl()) {
    root->AddBubbledEventHandler(ui::kEventClick,
                                 ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
  }
  ApplyContent();
}

LRESULT TVMirrorTipForm::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  ReleaseModalOwner(this);
  handled = false;
  return 0;
}

bool TVMirrorTipForm::OnClicked(ui::EventArgs*) {
  Close(1);
  return true;
}

void TVMirrorTipForm::SetContent(const std::wstring& text, bool translate) {
  mContent = translate ? LangText(text) : text;
  if (GetHWND()) ApplyContent();
}

void TVMirrorTipForm::ApplyContent() {
  ui::Control* content = FindControlByName(L"content");
  if (!content || mContent == kUnsetText) return;
  if (mContent.empty()) content->SetFadeVisible(false);
  if (auto* label = dynamic_cast<ui::Label*>(content)) {
    label->SetTextId(L"");  // the layout's id would win over the text
    label->SetText(mContent);
    ApplyFormFont(label, kFontTvMirrorTipContent);
  }
}

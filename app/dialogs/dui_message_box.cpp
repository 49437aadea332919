#include "app/dialogs/dui_message_box.h"

#include "app/dialogs/notice_support.h"
#include "ui/controls/label.h"
#include "ui/controls/rich_edit.h"
#include "ui/core/box.h"

namespace {

const wchar_t* const kTextControlNames[4] = {L"title", L"content", L"btn_yes", L"btn_no"};

void ApplyOptionalText(ui::Control* control, const std::wstring& text) {
  if (!control || text == kUnsetText) return;
  if (text.empty()) control->SetFadeVisible(false);
  if (auto* label = dynamic_cast<ui::Label*>(control)) {
    label->SetText(text);
  } else if (auto* labelBox = dynamic_cast<ui::LabelBox*>(control)) {
    labelBox->SetText(text);
  } else if (auto* edit = dynamic_cast<ui::RichEdit*>(control)) {
    edit->SetText(text);
  }
}

}  // namespace

DuiMessageBox::DuiMessageBox(const std::wstring& layoutFolder, const std::wstring& layoutFile)
    : mLayoutFolder(layoutFolder), mLayoutFile(layoutFile) {
  for (std::wstring& text : mTexts) text = kUnsetText;
}

void DuiMessageBox::SetOptionalTexts(const std::wstring& title, const std::wstring& content,
                                     const std::wstring& yes, const std::wstring& no) {
  mTexts[0] = title;
  mTexts[1] = content;
  mTexts[2] = yes;
  mTexts[3] = no;
}

void DuiMessageBox::InitWindow() {
  if (ui::Box* root = GetRootControl()) {
    root->AddBubbledEventHandler(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) {
                                   return OnClicked(args);
                                 }));
  }
  AttachWindowEvent(ui::kEventWindowClose,
                    ToWeakCallback([this](ui::EventArgs* args) { return OnWindowClose(args); }));
  for (int i = 0; i < 4; ++i) {
    mTextControls[i] = FindControlByName(kTextControlNames[i]);
    ApplyOptionalText(mTextControls[i], mTexts[i]);
  }
}

LRESULT DuiMessageBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    OnEscape();
    return 0;
  }
  return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
}

void DuiMessageBox::OnEscape() { CloseByButton(0); }

bool DuiMessageBox::OnClicked(ui::EventArgs* args) {
  const std::wstring name = args && args->mSender ? args->mSender->GetName() : std::wstring();
  if (name != L"btn_yes" && name != L"btn_no") return false;
  CloseByButton(0);
  return true;
}

bool DuiMessageBox::OnWindowClose(ui::EventArgs*) {
  return true;
}

void DuiMessageBox::CloseByButton(UINT result) {
  mClosedByButton = true;
  Close(result);
}

LRESULT DuiMessageBox::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Still modal means closed by the system (Alt+F4) rather than by Close:
  // the owner is given back then too, or it would stay disabled.
  const HWND owner = GetHWND() ? ::GetWindow(GetHWND(), GW_OWNER) : nullptr;
  if (owner && (mReenableOwnerOnClose || mClosedByButton || IsModal())) {
    SetModal(false);
    ::EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  handled = false;
  return 0;
}

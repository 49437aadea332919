/*
 * Shows a form that asks for confirmation or for a text. InitWindow fits the layout to the button
 * and entry modes, which must therefore be set before it runs. OnOk and OnCancel pass the answer
 * to the callback once and then close the window, sharing mAnswered under mLock.
 */
#include "app/dialogs/msg_box.h"

#include "app/dialogs/notice_support.h"
#include "app/shell/font_override.h"
#include "base/log.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/controls/rich_edit.h"

MsgBox::MsgBox(const std::wstring& title, ResultCallback callback)
    : mTitle(title), mCallback(callback) {}

MsgBox::~MsgBox() {
  LogPrintf("MsgBox::~MsgBox");
}

void MsgBox::InitWindow() {
  LogPrintf("MsgBox::InitWindow %p", static_cast<void*>(this));
  if (ui::Control* caption = FindControlByName(L"hBox_caption")) {
    caption->SetVisible(mCaptionVisible);
  }
  // A control absent from the layout comes back as null, and its set-up is skipped.
  auto* ok = dynamic_cast<ui::Button*>(FindControlByName(L"btn_ok"));
  auto* cancel = dynamic_cast<ui::Button*>(FindControlByName(L"btn_cancel"));
  if (ok) ok->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) { return OnOk(true); }));
  if (cancel) cancel->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) { return OnCancel(); }));
  mTitleLabel = dynamic_cast<ui::Label*>(FindControlByName(L"label_title"));
  mContentLabel = dynamic_cast<ui::Label*>(FindControlByName(L"label_content"));
  mEntry = dynamic_cast<ui::RichEdit*>(FindControlByName(L"richedit_content_enabled"));
  if (mEntry) {
    mEntry->SetFont(FormFontId(kFontMsgBoxContent));
    mEntry->AddReturnHandler(ToWeakCallback([this](ui::EventArgs*) { return OnOk(false); }));
  }
  mEntryContainer = FindControlByName(L"hbox_content_edited_container");

  if (mTitleLabel) mTitleLabel->SetText(mTitle);

  // Any other mode leaves the buttons' text and visibility as the layout has them.
  const bool knownMode =
      mButtonMode == kOkCancel || mButtonMode == kOkOnly || mButtonMode == kAcceptRefuse;
  if (knownMode && ok) {
    ok->SetTextId(mButtonMode == kAcceptRefuse ? L"STRING_ACCEPT" : L"STRING_OK");
    ok->SetVisible(true);
  }
  if (knownMode && cancel) {
    if (mButtonMode == kOkOnly) {
      cancel->SetVisible(false);
    } else {
      cancel->SetTextId(mButtonMode == kAcceptRefuse ? L"STRING_REFUSE" : L"STRING_CANCEL");
      cancel->SetVisible(true);
    }
  }

  if (mEntryMode) {
    if (mEntryContainer) mEntryContainer->SetVisible(true);
    if (mEntry) {
      mEntry->SetVisible(true);
      mEntry->SetText(L"");
      LRESULT ignored = 0;
      mEntry->TxSendMessage(WM_CLEAR, 0, 0, &ignored);
      mEntry->SetPromptText(mPromptText);
    }
    if (mContentLabel) mContentLabel->SetVisible(false);
  } else {
    if (mEntryContainer) mEntryContainer->SetVisible(false);
    if (mEntry) mEntry->SetVisible(false);
    if (mContentLabel) {
      mContentLabel->SetVisible(true);
      mContentLabel->SetText(mContent);
    }
  }
  LogPrintf("MsgBox::InitWindow %p done", static_cast<void*>(this));
}

bool MsgBox::OnOk(bool byButton) {
  nbase::AutoLock guard(mLock);
  // A second click or Return before the window is gone would otherwise call the callback again.
  if (mAnswered) return true;
  mAnswered = true;
  if (byButton) LogPrintf("MsgBox::OnOk");
  // In entry mode the typed text replaces mContent before the callback runs, so mContent is
  // current by then.
  if (mEntryMode && mEntry) mContent = mEntry->GetText();
  if (mCallback) mCallback(this, 0);
  Close(1);
  return true;
}

bool MsgBox::OnCancel() {
  nbase::AutoLock guard(mLock);
  if (mAnswered) return true;
  mAnswered = true;
  // 1 stands for cancel and 0 for OK; Close gets 1 both times, so the answer travels only through
  // the callback.
  if (mCallback) mCallback(this, 1);
  Close(1);
  return true;
}

LRESULT MsgBox::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  LogPrintf("MsgBox::OnClose");
  ReleaseModalOwner(this);
  // Left unhandled so the message goes on to the default closing. The callback is not called here;
  // only OnOk and OnCancel do that.
  handled = false;
  return 0;
}

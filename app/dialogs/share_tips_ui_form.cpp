#include "app/dialogs/share_tips_ui_form.h"

#include <vector>

#include "app/dialogs/name_fitted_text.h"
#include "app/dialogs/notice_sources.h"
#include "app/dialogs/notice_support.h"
#include "app/shell/font_override.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"

namespace {

constexpr size_t kTextLimit = 255;  // texts fit a 256-character buffer

}  // namespace

ShareTipsUIForm::ShareTipsUIForm() : mResult(std::make_shared<ShareTipsResult>()) {}

void ShareTipsUIForm::InitWindow() {
  if (auto* accept = dynamic_cast<ui::Button*>(FindControlByName(L"btn_accept"))) {
    accept->SetTextId(L"STRING_ACCEPT");
    accept->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Answer(true);
      return true;
    }));
  }
  if (auto* refuse = dynamic_cast<ui::Button*>(FindControlByName(L"btn_refuse"))) {
    refuse->SetTextId(L"STRING_REFUSE");
    refuse->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      Answer(false);
      return true;
    }));
  }
  const std::wstring format = LangText(L"STRID_SHARE_INVITATION");
  const std::vector<std::wstring> values = {ConnectedReceiverName().substr(0, kTextLimit)};
  mTitle = FillPlaceholders(format, values, kTextLimit);
  mContent = LangText(L"STRID_SHARE_TIPS");
  auto* title = dynamic_cast<ui::Label*>(FindControlByName(L"label_title"));
  auto* content = dynamic_cast<ui::Label*>(FindControlByName(L"label_content"));
  if (content) content->SetText(mContent);
  ApplyFormFont(title, kFontShareTipsTitle);
  ApplyFormFont(content, kFontShareTipsContent);
  // In the font it is measured in: a long receiver name is cut with an
  // ellipsis where the title's lines end, the sentence is shown whole.
  ShowWithFittedName(title, format, values, 0);
}

void ShareTipsUIForm::Answer(bool accepted) {
  // A second press while the window fades out is no second answer.
  if (mResult->clickedAccept || mResult->clickedRefuse) return;
  (accepted ? mResult->clickedAccept : mResult->clickedRefuse) = 1;
  if (mCallback) mCallback(accepted ? 0 : 1);
  Close(1);
}

LRESULT ShareTipsUIForm::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  mResult->closed = 1;
  ReleaseModalOwner(this);
  handled = false;
  return 0;
}

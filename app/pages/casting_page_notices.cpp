// The program's own notices behind the casting page's notice services: the
// general toast, the reverse-casting tip, the casting-code prompt, the
// wrong-code box and the receiver's cast invitation, all over the main
// window. UI thread only.
#include "app/pages/casting_page_notices.h"

#include <map>
#include <memory>

#include "app/dialogs/msg_box.h"
#include "app/dialogs/msg_box_with_icon.h"
#include "app/dialogs/notice_support.h"
#include "app/dialogs/share_tips_ui_form.h"
#include "app/dialogs/tv_mirror_tip_form.h"
#include "app/dialogs/update_toast.h"
#include "base/log.h"
#include "engine/media/record_manager.h"

namespace {

HWND MainWindow() { return recordManager.mMainWnd.load(); }

// The prompt's answer by box: MsgBox reports through a plain function.
std::map<MsgBox*, std::function<void(int, const std::wstring&)>>& PromptAnswers() {
  static std::map<MsgBox*, std::function<void(int, const std::wstring&)>> answers;
  return answers;
}

int OnPromptResult(MsgBox* box, int result) {
  auto it = PromptAnswers().find(box);
  if (it == PromptAnswers().end()) return 0;
  auto answer = std::move(it->second);
  PromptAnswers().erase(it);
  answer(result, result == 0 ? box->GetContent() : std::wstring());
  return 0;
}

// The one open invitation and its answer.
struct Invitation {
  std::weak_ptr<nbase::WeakFlag> alive;
  ShareTipsUIForm* form = nullptr;
  std::function<void(int)> answer;
};

Invitation& OpenInvitation() {
  static Invitation invitation;
  return invitation;
}

void OnInvitationResult(int result) {
  auto answer = std::move(OpenInvitation().answer);
  OpenInvitation() = Invitation();
  if (answer) answer(result);
}

}  // namespace

void UseProgramNotices(CastingPageServices* s) {
  s->showToast = [](const std::wstring& layout, const std::wstring& textId, bool closeButton,
                    int ms, const std::wstring& colour) {
    auto* toast = new UpdateToast(textId, layout, closeButton, false);
    if (!toast->ShowToast(MainWindow())) return;  // it has deleted itself
    toast->SetAutoClose(ms);
    if (!colour.empty()) toast->SetTextColor(colour);
  };
  s->showTvMirrorTip = [](const std::wstring& textId) {
    auto* tip = new TVMirrorTipForm();
    tip->SetContent(textId, true);
    ShowOwnerModal(tip, MainWindow());
  };
  s->showCodePrompt = [](std::function<void(int, const std::wstring&)> answer) {
    auto* box = new MsgBox(LangText(L"STRID_TITLE_SCREENCODE"), &OnPromptResult);
    box->SetEntryMode(true);
    box->SetPromptText(LangText(L"STRID_ENTERPINCODE"));
    PromptAnswers()[box] = std::move(answer);
    if (!ShowOwnerModal(box, MainWindow())) {
      // The box is gone: the start must not wait for it.
      auto it = PromptAnswers().find(box);
      if (it != PromptAnswers().end()) {
        auto cancel = std::move(it->second);
        PromptAnswers().erase(it);
        cancel(1, std::wstring());
      }
    }
  };
  s->showWrongCode = [] {
    auto* box = new MsgBoxWithIcon();
    box->SetContent(LangText(L"STRID_TIP_SCREENCODE"));
    box->ShowOwnerModal(MainWindow());
  };
  s->showShareRequest = [](std::function<void(int)> answer) {
    auto* form = new ShareTipsUIForm();
    form->SetResultCallback(&OnInvitationResult);
    OpenInvitation().alive = form->ObtainWeakFlag();
    OpenInvitation().form = form;
    OpenInvitation().answer = std::move(answer);
    if (!ShowOwnerModal(form, MainWindow())) OnInvitationResult(1);
  };
  s->closeShareRequest = [] {
    Invitation& open = OpenInvitation();
    if (open.form && open.alive.lock()) {
      open.answer = nullptr;  // closed by the page: no answer back
      open.form->Close(1);
    }
    OpenInvitation() = Invitation();
  };
}

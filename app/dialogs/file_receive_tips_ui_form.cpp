/*
 * Asks whether to accept files a receiver offers and answers no by itself when the countdown runs
 * out. ShowModalWithCountdown creates the form, has the misc thread post one window message per
 * step and blocks in the modal loop; a button or the last step stores the answer and closes the
 * form. The answer lives in a shared bool that outlasts the form, while the two global flags only
 * record which button was pressed. FileShareSenderName supplies the name to show.
 */
#include "app/dialogs/file_receive_tips_ui_form.h"

#include <winsock2.h>

#include "app/dialogs/name_fitted_text.h"
#include "app/dialogs/notice_support.h"
#include "base/log.h"
#include "base/string_util.h"
#include "base/thread_registry.h"
#include "base/time_delta.h"
#include "engine/net/receiver_registry.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"

uint8_t clickedAccept = 0;
uint8_t clickedRefuse = 0;

namespace {

// A count, since one prompt can open inside another's modal loop; the inner one closing must not
// make IsOpen false.
int g_openPrompts = 0;
int g_tickIntervalMs = 1000;
constexpr size_t kTextLimit = 255;  // texts fit a 256-character buffer

}  // namespace

FileReceiveTipsUIForm::FileReceiveTipsUIForm(int fileCount, const std::wstring& senderName)
    : mFileCount(fileCount), mSenderName(senderName) {}

FileReceiveTipsUIForm::~FileReceiveTipsUIForm() = default;

bool FileReceiveTipsUIForm::IsOpen() { return g_openPrompts > 0; }

// Zero or a negative value restores 1000. A countdown already running keeps its interval.
void FileReceiveTipsUIForm::SetTickIntervalMs(int ms) { g_tickIntervalMs = ms > 0 ? ms : 1000; }

void FileReceiveTipsUIForm::InitWindow() {
  if (auto* accept = dynamic_cast<ui::Button*>(FindControlByName(L"btn_accept"))) {
    accept->SetText(LangText(L"STRING_ACCEPT"));
    accept->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      clickedAccept = 1;
      *mAccepted = true;
      Close(IDOK);
      return true;
    }));
  }
  if (auto* refuse = dynamic_cast<ui::Button*>(FindControlByName(L"btn_refuse"))) {
    refuse->SetText(LangText(L"STRING_REFUSE"));
    refuse->AddClickHandler(ToWeakCallback([this](ui::EventArgs*) {
      clickedRefuse = 1;
      *mAccepted = false;
      Close(IDCANCEL);
      return true;
    }));
  }
  SetTitle();
  // A long sender name is cut, never the sentence around it.
  ShowWithFittedName(dynamic_cast<ui::Label*>(FindControlByName(L"label_content")),
                     LangText(L"STRID_FILE_RECEIVE_SHARECOUNT"),
                     {mSenderName.substr(0, kTextLimit), std::to_wstring(mFileCount)}, 0);
}

void FileReceiveTipsUIForm::SetTitle() {
  if (auto* title = dynamic_cast<ui::Label*>(FindControlByName(L"label_title"))) {
    title->SetText(FillPlaceholders(LangText(L"STRID_FILE_RECEIVE"), {std::to_wstring(mCountdown)}, kTextLimit));
  }
}

LRESULT FileReceiveTipsUIForm::OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  LogPrintf("file share prompt closed: accept=%d refuse=%d\n", clickedAccept, clickedRefuse);
  return ui::WindowImplBase::OnClose(message, wParam, lParam, handled);
}

LRESULT FileReceiveTipsUIForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCountdownTickMessage) {
    OnCountdownTick();
    return 0;
  }
  return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
}

void FileReceiveTipsUIForm::OnCountdownTick() {
  if (!GetHWND()) return;
  SetTitle();
  // The title is written before the count drops: the first step shows 10 and leaves 9, the tenth
  // shows 1, reaches 0 and refuses. Both global flags are then 0, which tells a timeout from a
  // pressed Refuse.
  if (--mCountdown <= 0) {
    clickedAccept = 0;
    *mAccepted = false;
    Close(IDCANCEL);
  }
}

bool FileReceiveTipsUIForm::ShowModalWithCountdown(HWND owner) {
  if (!Create(owner, L"Dialog", kNoticeStyle, 0, true)) return false;
  PlaceNotice(this);
  clickedAccept = 0;
  clickedRefuse = 0;
  mCountdown = kCountdownSeconds;
  *mAccepted = false;
  const std::shared_ptr<bool> accepted = mAccepted;  // the form deletes itself
  // The step touches only the window handle (a value): the form belongs to
  // the UI thread and may be gone by the time a step runs.
  const HWND hwnd = GetHWND();
  // Posted before the modal loop, which does not return until the prompt is closed.
  nbase::ThreadRegistry::PostRepeatedTask(
      kThreadMisc,
      mCountdownFlag.ToWeakCallback(nbase::StdClosure([hwnd] { ::PostMessageW(hwnd, kCountdownTickMessage, 0, 0); })),
      nbase::TimeDelta::FromMilliseconds(g_tickIntervalMs), kCountdownSeconds);
  ++g_openPrompts;
  RunModalLoop(owner);
  --g_openPrompts;
  return *accepted;
}

std::wstring FileShareSenderName(const std::string& dongleReceiverName, const sockaddr_in& peer) {
  if (!dongleReceiverName.empty()) {
    std::wstring name = nbase::Utf8ToWide(dongleReceiverName);
    // Counted in wide characters after the conversion, not in UTF-8 bytes. A name that converts to
    // nothing falls through to the registry.
    if (name.size() > 64) name.resize(64);
    if (!name.empty()) return name;
  }
  ReceiverInfo info;
  if (ReceiverRegistry::Instance().FindByAddress(peer, &info)) {
    // The whole name the receiver gave, not the 40-character record: the
    // prompt cuts it with an ellipsis where its room ends.
    std::wstring name = ReceiverDisplayName(info);
    if (!name.empty()) return name;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&peer.sin_addr.s_addr);
  return std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(b[2]) + L"." +
         std::to_wstring(b[3]);
}

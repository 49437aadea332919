// Reverse casting buttons of the casting page: one empty request to the
// receiver to begin or end showing its screen on this PC. The page switches
// (SetTVMirror / ResetTVMirror) when the receiver's stream starts or ends.
#include "app/pages/mirror_type_select_box.h"
#include "base/log.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"

namespace {

void PostToast(MirrorTypeSelectBox* page, const wchar_t* textId, bool closeButton,
               const wchar_t* colour) {
  std::wstring id = textId;
  std::wstring c = colour;
  page->PostToPage([id, closeButton, c] {
    const auto& toast = CastingServices().showToast;
    if (toast) toast(L"msg_edition_toast.xml", id, closeButton, 3000, c);
  });
}

}  // namespace

bool MirrorTypeSelectBox::ControlSend(uint16_t type) {
  // The connection routes the request like any other message of its class
  // (the side channel when it carries that class), under its send lock.
  const int sent = recordManager.tvClient.Send(type, nullptr, 0);
  LogPrintf("func:%s,line:%d,request %u sent %d", __func__, __LINE__, type, sent);
  return sent > 0;
}

bool MirrorTypeSelectBox::OnTvMirrorStartClicked(ui::EventArgs* /*args*/) {
  LogPrintf("func:%s,line:%d,reverse casting start", __func__, __LINE__);
  const int edition = g_receiverEdition.load();
  if (edition == 0 || edition == 3) {
    PostToast(this, L"STRID_TIP7", false, L"");
    return true;
  }
  const bool dongle = InDongleMode();
  const CastingPageServices& s = CastingServices();
  const bool dpSharing = dongle && s.dongleIsDp && s.dongleIsDp() &&
                         s.dongleShareControlState && s.dongleShareControlState() == 1;
  if (recordManager.mCastState.load() == 1 || dpSharing) {
    PostToPage([] {
      const auto& tip = CastingServices().showTvMirrorTip;
      if (tip) tip(L"STRID_PLEASE_EXIT_MIRROR");
    });
    return true;
  }
  if (dongle) {
    if (tvMirrorStart) tvMirrorStart->SetEnabled(false);
    hidClient.SendTVMessage(TYPE_TV_MIRROR_START, nullptr, 0);
    return true;
  }
  if (recordManager.mCastState.load() != 0) {
    LogPrintf("func:%s,line:%d,already reverse casting", __func__, __LINE__);
    return true;
  }
  // The button waits for the receiver only when the request went out;
  // otherwise the presenter can press it again.
  if (ControlSend(TYPE_TV_MIRROR_START) && tvMirrorStart) tvMirrorStart->SetEnabled(false);
  return true;
}

bool MirrorTypeSelectBox::OnTvMirrorStopClicked(ui::EventArgs* /*args*/) {
  if (InDongleMode()) {
    if (tvMirrorStop) tvMirrorStop->SetEnabled(false);
    if (hidClient.IsOpen()) hidClient.SendTVMessage(TYPE_TV_MIRROR_STOP, nullptr, 0);
    LogPrintf("func:%s,line:%d,dongle reverse casting stop", __func__, __LINE__);
    return true;
  }
  if (OnTVMirrorStop()) LogPrintf("func:%s,line:%d,stop requested", __func__, __LINE__);
  return true;
}

bool MirrorTypeSelectBox::OnTVMirrorStop() {
  LogPrintf("func:%s,line:%d,reverse casting stop", __func__, __LINE__);
  if (recordManager.mCastState.load() != 2) {
    LogPrintf("func:%s,line:%d,not reverse casting", __func__, __LINE__);
    ResetTVMirror();
    return false;
  }
  const bool sent = ControlSend(TYPE_TV_MIRROR_STOP);
  if (sent && tvMirrorStop) tvMirrorStop->SetEnabled(false);
  return sent;
}

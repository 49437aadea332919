#include "app/pages/casting_page_bridge.h"

#include "app/pages/casting_page_services.h"
#include "app/pages/mirror_type_select_box.h"
#include "base/log.h"

CastingPageBridge::CastingPageBridge(MirrorTypeSelectBox* page)
    : mPage(page), mAlive(page->ObtainWeakFlag()), mUiThreadId(::GetCurrentThreadId()) {}

void CastingPageBridge::Run(std::function<void(MirrorTypeSelectBox*)> call) {
  std::weak_ptr<nbase::WeakFlag> alive = mAlive;
  MirrorTypeSelectBox* page = mPage;
  auto task = [alive, page, call] {
    if (alive.lock()) call(page);
  };
  if (::GetCurrentThreadId() == mUiThreadId) {
    task();
    return;
  }
  const auto& post = CastingServices().postUiTask;
  if (!post || !post(task, 0)) {
    LogPrintf("func:%s,line:%d,page call not handed to the UI thread", __func__, __LINE__);
  }
}

void CastingPageBridge::SetDeviceName(const std::wstring& name) {
  Run([name](MirrorTypeSelectBox* p) { p->SetDeviceName(name); });
}

void CastingPageBridge::OnDisconnect() {
  Run([](MirrorTypeSelectBox* p) { p->OnDisconnect(); });
}

void CastingPageBridge::SetTVMirror() {
  Run([](MirrorTypeSelectBox* p) { p->SetTVMirror(); });
}

void CastingPageBridge::EnableTvMirrorButtons() {
  Run([](MirrorTypeSelectBox* p) { p->EnableTvMirrorButtons(); });
}

void CastingPageBridge::ShowBall() {
  Run([](MirrorTypeSelectBox* p) { p->ShowBall(); });
}

void CastingPageBridge::ShowBallIfMenuClosed() {
  Run([](MirrorTypeSelectBox* p) { p->ShowBallIfMenuClosed(); });
}

void CastingPageBridge::HideBall() {
  Run([](MirrorTypeSelectBox* p) { p->HideBall(); });
}

void CastingPageBridge::UpdateBallList(const std::vector<ClientListEntry>& list) {
  Run([list](MirrorTypeSelectBox* p) { p->UpdateBallList(list, static_cast<int>(list.size())); });
}

void CastingPageBridge::RefreshBallButtons() {
  Run([](MirrorTypeSelectBox* p) { p->RefreshBallButtons(); });
}

void CastingPageBridge::OnTvMirrorStartClicked(int /*source*/) {
  Run([](MirrorTypeSelectBox* p) { p->OnTvMirrorStartClicked(nullptr); });
}

void CastingPageBridge::SetBallAndFilePushAllowed(bool allowed) {
  Run([allowed](MirrorTypeSelectBox* p) { p->SetBallAllowed(allowed); });
}

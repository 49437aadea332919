// The casting page as the receiver session sees it. The session calls in
// from its receive thread or from UI tasks; every call is handed to the UI
// thread (run at once when already there) and dropped once the page is gone.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/weak_callback.h"
#include "engine/net/casting_page.h"

class MirrorTypeSelectBox;

class CastingPageBridge : public CastingPage {
 public:
  explicit CastingPageBridge(MirrorTypeSelectBox* page);

  void SetDeviceName(const std::wstring& name) override;
  void OnDisconnect() override;
  void SetTVMirror() override;
  void EnableTvMirrorButtons() override;
  void ShowBall() override;
  void ShowBallIfMenuClosed() override;
  void HideBall() override;
  void UpdateBallList(const std::vector<ClientListEntry>& list) override;
  void RefreshBallButtons() override;
  void OnTvMirrorStartClicked(int source) override;
  void SetBallAndFilePushAllowed(bool allowed) override;

 private:
  void Run(std::function<void(MirrorTypeSelectBox*)> call);

  MirrorTypeSelectBox* mPage;
  std::weak_ptr<nbase::WeakFlag> mAlive;
  DWORD mUiThreadId;
};

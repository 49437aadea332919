// What the receiver session calls on the live casting page. The page (app
// side) implements it and registers itself with TVClient::SetCastingPage;
// every call is skipped while none is registered. Calls come from the
// connection's receive thread: the page hands UI work to its own thread.
#pragma once

#include <string>
#include <vector>

#include "engine/net/client_list.h"

class CastingPage {
 public:
  virtual ~CastingPage() = default;
  virtual void SetDeviceName(const std::wstring& name) = 0;
  virtual void OnDisconnect() = 0;
  virtual void SetTVMirror() = 0;
  // Enables the reverse-casting start and stop buttons.
  virtual void EnableTvMirrorButtons() = 0;
  virtual void ShowBall() = 0;
  // The ball after a new list of senders: shown, but an open ball menu stays
  // open (it shows the list), where ShowBall would close it.
  virtual void ShowBallIfMenuClosed() = 0;
  virtual void HideBall() = 0;
  virtual void UpdateBallList(const std::vector<ClientListEntry>& list) = 0;
  virtual void RefreshBallButtons() = 0;
  virtual void OnTvMirrorStartClicked(int source) = 0;
  // Receiver version 30 or more: ball and file push allowed and the file-push
  // button shown; otherwise both hidden and an open ball menu closed.
  virtual void SetBallAndFilePushAllowed(bool allowed) = 0;
};

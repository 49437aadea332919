// What the receiver session calls on the live casting page. The page (app
// side) implements it and registers itself with TVClient::SetCastingPage;
// every call is skipped while none is registered. Calls come from the
// connection's receive thread: the page hands UI work to its own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One sender of the receiver's TYPE_CLIENT_LIST.
struct ClientListEntry {
  uint64_t clientId = 0;
  wchar_t name[40] = {};
  int32_t position = 0;  // 1-based order in the list
  uint8_t isLock = 0;
  uint8_t speaker = 0;
  uint8_t isShare = 0;
  uint8_t isStop = 0;
  uint8_t isReverseMirroring = 0;
  std::string clientMode;
  uint8_t hasExeclusive = 0;  // the same in every entry: some sender is locked
};

class CastingPage {
 public:
  virtual ~CastingPage() = default;
  virtual void SetDeviceName(const std::wstring& name) = 0;
  virtual void OnDisconnect() = 0;
  virtual void SetTVMirror() = 0;
  // Enables the reverse-casting start and stop buttons.
  virtual void EnableTvMirrorButtons() = 0;
  virtual void ShowBall() = 0;
  virtual void HideBall() = 0;
  virtual void UpdateBallList(const std::vector<ClientListEntry>& list) = 0;
  virtual void RefreshBallButtons() = 0;
  virtual void OnTvMirrorStartClicked(int source) = 0;
  // Receiver version 30 or more: ball and file push allowed and the file-push
  // button shown; otherwise both hidden and an open ball menu closed.
  virtual void SetBallAndFilePushAllowed(bool allowed) = 0;
};

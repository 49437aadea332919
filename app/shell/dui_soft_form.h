// The main window of software mode (casting over the network): discovery
// and the receiver refresher, the switch between the not-connected box, the
// receiver list and the casting page, and the control connection's
// messages. UI thread only, except GetDeviceListThreadSoftV1.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/shell/basic_form.h"

class DuiSoftForm : public BasicForm {
 public:
  DuiSoftForm();
  ~DuiSoftForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  // The start-up work the first sight of the window need not wait for: the
  // tray icon and the switch of the default playback device.
  void OnFirstPaint() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  void ShowNotConnectedBox();
  void ShowDeviceListBox();
  void ShowMirrorTypeSelectBox();

  // Body of the refresher thread.
  void GetDeviceListThreadSoftV1();

 private:
  // generation: the number of the connection a WM_TV_DISCONNECT is about.
  void OnTVConnectSoftV1(UINT message, uint32_t generation);
  void OnConnectFail();
  // A connection the user saw come up ended without the user's asking (the
  // receiver went away, the network failed): a toast names the receiver
  // and says so, and that a cast running on it ended.
  void TellConnectionLost(uint32_t generation, const sockaddr_in& peer, bool wasCasting);
  void OnScreenCode();
  // A receiver new to the registry: listed at once, unless a refresh for
  // new receivers ran less than 100 ms ago; then the ones that answer
  // meanwhile are listed together when those 100 ms are over.
  void OnReceiverAdded();
  void RefreshForNewReceivers();

  bool firstPaintDone = false;
  std::thread refreshThread;
  std::atomic<bool> refreshRunning{true};
  HANDLE refreshStopEvent = nullptr;  // auto-reset, owned
  bool newReceiverRefreshWaiting = false;  // the 100 ms after a refresh run
  bool newReceiverRefreshPending = false;  // a receiver came within them
  // The connection whose casting page was shown (WM_TV_CONNECTED), until
  // its end was handled.
  bool connectionShown = false;
  uint32_t shownGeneration = 0;
  // Lives as long as the form: the refresher's queued UI task checks it
  // before touching the form (the task may run after the form is gone).
  std::shared_ptr<std::atomic<bool>> alive;
};

// Set once discovery was started in this process; cleared on destruction.
extern std::atomic<bool> g_discoveryStarted;

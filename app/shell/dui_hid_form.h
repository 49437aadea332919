// The main window of dongle mode (casting through the USB dongle): opens
// the dongle link, registers the handlers of the dongle's packets, shows
// the dongle's connection progress and, once connected, the casting page.
// UI thread only; the dongle handlers reach it through posted messages and
// UI tasks.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/shell/basic_form.h"
#include "base/weak_callback.h"

class DuiHIDForm : public BasicForm {
 public:
  DuiHIDForm();
  ~DuiHIDForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Refreshes the connection view from the dongle state below.
  void UpdateConnectView();
  // Shows the casting page, made on first use.
  void ShowMirrorTypeSelectBox();
  // The connect time: without a connection before it ends, the failure
  // view shows, and again at the end of every connect time after it until
  // a connection or pairing stops the timer. Restarting it counts from now.
  void RestartConnectTimer();
  void StopConnectTimer();

 private:
  void OnConnectTimeout();

  nbase::WeakCallbackFlag mConnectTimer;  // last: no timer runs on a dying form
};

// Connection state of the dongle, written by the status handler and the
// timer, read by UpdateConnectView.
extern std::atomic<bool> g_hidConnectTimerArmed;
extern std::atomic<bool> g_hidConnectFailed;
extern std::atomic<int> g_hidConnected;
extern std::atomic<int> g_hidPairState;
extern std::atomic<bool> g_hidPairTimerStarted;

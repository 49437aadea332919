// The receiver list page of software mode: one row per discovered receiver
// (through DeviceVItemProvider), a click on a row connects to it, the
// refresh indicator, and the address / casting-code entry.
//
// UI thread only. The main window builds the page with CreateDeviceListBox,
// adds it to its container and afterwards only shows and hides it.
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

#include "app/pages/code_or_ip_entry.h"
#include "engine/net/receiver_info.h"
#include "ui/core/vbox.h"

namespace ui {
class CircleProgress;
class VirtualTileBox;
}  // namespace ui

class DeviceListBox : public ui::VBox {
 public:
  static constexpr wchar_t kLayoutFile[] = L"basic\\device_list_box.xml";
  // The refresh indicator's spin: this many steps, this far apart.
  static constexpr int kSpinSteps = 16;
  static constexpr int kSpinStepMs = 10;
  // Height the list gets per receiver, before DPI scaling.
  static constexpr int kHeightPerReceiver = 100;

  DeviceListBox();
  ~DeviceListBox() override;

  // Finds the controls and attaches the handlers; once (later calls return
  // at once when the list is already known).
  void Init() override;

  // Select handler of the list: connects to the clicked receiver. False
  // when refused (casting or reverse casting).
  bool OnDeviceSelected(ui::EventArgs* args);
  // Connects by the typed address or casting code.
  void OnConnect();
  // WM_TV_CONNECTED with the casting page present: the row's busy mark goes
  // and the casting page shows the receiver's name and address.
  static void OnDeviceConnectSucceed();
  // WM_TV_CONNECT_FAIL: busy mark and selection cleared.
  void OnDeviceConnectFail();
  // The error tip of a failed connect begun on this page: by address
  // (STRID_IP_OR_CODE_ERROR_TIP2) or by code (STRID_IP_OR_CODE_ERROR_TIP1);
  // nothing for a row click. The main window calls it before
  // OnDeviceConnectFail. Whether a tip is now shown on the visible page (the
  // failure's one message then).
  bool ShowConnectFailTip();
  // A receiver picked from the list took no connection: it has left, though
  // the list keeps a silent receiver until its replies are overdue. Drops
  // it from the registry and from the list shown; its name, or false when
  // it was not listed.
  static bool DropUnansweringReceiver(const sockaddr_in& target, std::wstring* name);

  void SetProgressValue(float value);

  // What the refresher and the refresh indicator do with receivers present:
  // the provider made and attached on first use, the list's height set for
  // count rows, the rows synced with list.
  void ShowReceivers(const std::vector<ReceiverInfo>& list);

  // Refresh indicator click: spins the indicator and, with receivers
  // known, shows them.
  bool OnRefreshClicked(ui::EventArgs* args);

  ui::VirtualTileBox* GetDeviceList() const { return mDeviceList; }
  ui::CircleProgress* GetCircleProgress() const { return mCircleProgress; }
  CodeOrIpEntry& GetEntry() { return mEntry; }

 private:
  // All owned by the page's tree.
  ui::VirtualTileBox* mDeviceList = nullptr;
  ui::CircleProgress* mCircleProgress = nullptr;
  CodeOrIpEntry mEntry;
};

// The one receiver list while it exists.
extern DeviceListBox* g_deviceListBox;

// The connect button of the row last clicked (busy image instead of
// "Connect"); null until the first click and once its row is gone.
ui::Button* GetConnectingButton();

// Builds the page from its layout, initialises it and makes it
// g_deviceListBox. The caller adds it to a box, which then owns it.
DeviceListBox* CreateDeviceListBox();

// The casting page's receiver labels after a connect: the registry's name
// and address text for peer, or (name unknown) the dotted address.
// Returns whether the name is known.
bool ConnectedReceiverLabels(const sockaddr_in& peer, std::wstring* name, std::wstring* ipText);

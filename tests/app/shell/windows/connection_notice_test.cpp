// The main window against connects and connections that a user's step
// replaced: the notice of a connection the user left for another receiver
// leaves the new connection and its code alone, and closing the window
// drops the candidates of a casting code not yet tried.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/pages/code_or_ip_entry.h"
#include "app/pages/device_list_box.h"
#include "app/pages/device_v_item_provider.h"
#include "app/pages/mirror_type_select_box.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/screen_code_map.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/held_listener.h"
#include "ui/controls/virtual_tile_box.h"

namespace {

using shell_test::UiRun;
using shell_test::WaitFor;

constexpr char kSecondAddress[] = "127.0.0.2";

TVClient& Client() { return recordManager.tvClient; }

// Discovery's record of a receiver: the reply came from its UDP socket.
ReceiverInfo Listed(const fake::FakeReceiver& receiver, const wchar_t* ipText, const wchar_t* name) {
  ReceiverInfo info;
  info.address = receiver.Address();
  info.address.sin_port = htons(receiver.UdpPort());
  info.lastSeen = ReceiverRegistry::Instance().Now();
  wcsncpy(info.ipText, ipText, _countof(info.ipText) - 1);
  wcsncpy(info.name, name, _countof(info.name) - 1);
  return info;
}

// On the UI thread: the user's click on the list row of the receiver at
// ipText, as the list reports it; false when there is no such row.
bool ClickRowOf(const std::wstring& ipText) {
  if (!g_deviceListBox || !g_deviceListBox->GetDeviceList()) return false;
  ui::VirtualTileBox* list = g_deviceListBox->GetDeviceList();
  for (int i = 0; i < 16; ++i) {
    if (ipText != DeviceVItemProvider::GetDeviceItem(i).ipText) continue;
    ui::EventArgs args;
    args.mType = ui::kEventSelect;
    args.mSender = list;
    args.mWParam = static_cast<WPARAM>(i - list->GetTopElementIndex());
    args.mLParam = -1;
    return g_deviceListBox->OnDeviceSelected(&args);
  }
  return false;
}

bool ConnectedTo(const fake::FakeReceiver& receiver) {
  const sockaddr_in peer = Client().Peer();
  return Client().IsVaid() && peer.sin_addr.s_addr == receiver.Address().sin_addr.s_addr;
}

class ConnectionNotice : public ::testing::Test {
 protected:
  void TearDown() override {
    Client().Disconnect();
    ReceiverRegistry::Instance().Clear();
    ScreenCodeMap::Instance().Clear();
    SetReceiverControlPort(kReceiverControlPort);
  }
};

TEST_F(ConnectionNotice, TheNoticeOfAConnectionLeftForAnotherReceiverLeavesTheNewOneAlone) {
  // Two listed receivers on the same control port; neither sends its server
  // information, so the list stays shown over the open connection.
  fake::FakeReceiver first;
  ASSERT_TRUE(first.Start());
  fake::FakeReceiver second;
  ASSERT_TRUE(second.Start(first.Port(), kSecondAddress)) << "no second loopback address";
  SetReceiverControlPort(first.Port());
  const ReceiverInfo listed[] = {Listed(first, L"127.0.0.1", L"First"),
                                 Listed(second, L"127.0.0.2", L"Second")};
  for (const ReceiverInfo& info : listed) ReceiverRegistry::Instance().Update(&info);

  UiRun ui;
  ASSERT_TRUE(ui.Start(false));
  // The casting page exists from an earlier connection; the list is shown.
  SendMessageW(ui.hwnd(), WM_TV_CONNECTED, 0, 0);
  SendMessageW(ui.hwnd(), WM_TV_DISCONNECT, Client().Generation(), 0);
  ASSERT_TRUE(WaitFor([&] {
    bool shown = false;
    ui.Run([&] {
      shown = g_mirrorTypeSelectBox && g_deviceListBox && g_deviceListBox->IsVisible() &&
              DeviceVItemProvider::GetDeviceItem(1).ipText == std::wstring(L"127.0.0.2");
    });
    return shown;
  })) << "the list with both receivers";

  bool clicked = false;
  ASSERT_TRUE(ui.Run([&] { clicked = ClickRowOf(L"127.0.0.1"); }));
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(first.WaitForClient(15000));
  ASSERT_TRUE(WaitFor([&] { return ConnectedTo(first); }));

  // The switch, with the first connection's notice held in the window's
  // queue (the UI thread is busy here) until the second connection is up.
  const std::wstring code = L"K3X9QZ";
  ASSERT_TRUE(ui.Run([&] {
    clicked = ClickRowOf(L"127.0.0.2");
    if (!clicked) return;
    ASSERT_TRUE(WaitFor([&] { return ConnectedTo(second); }, 8000));
    ScreenCodeMap::Instance().Set(second.Address().sin_addr.s_addr, code);
  }));
  ASSERT_TRUE(clicked);
  EXPECT_FALSE(first.HasClient());
  // The held notice is handled now.
  EXPECT_FALSE(WaitFor([&] { return !second.HasClient(); }, 2000))
      << "the first connection's notice closed the second";
  EXPECT_TRUE(ConnectedTo(second));
  ASSERT_TRUE(ui.Run([&] {
    g_currentScreenCode = code.c_str();
    g_screenCodeCheck = 1;
    EXPECT_TRUE(ScreenCodeMap::Instance().IsCodeValid(second.Address().sin_addr.s_addr))
        << "the first connection's notice erased the second receiver's code";
    g_currentScreenCode = nullptr;
    g_screenCodeCheck = 0;
  }));
  ASSERT_TRUE(ui.Close());
}

TEST_F(ConnectionNotice, ClosingTheWindowDropsTheCandidatesNotYetTried) {
  // A casting code's candidates, tried in the background: the first held in
  // its handshake, the second a receiver. The window closes meanwhile.
  fake::HeldListener held;
  ASSERT_TRUE(held.held) << "no connect could be held";
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  UiRun ui;
  ASSERT_TRUE(ui.Start(false));
  Client().StartConnectFirstOf({held.address, receiver.Address()}, 100);
  Sleep(200);
  ASSERT_TRUE(ui.Close());
  held.Release();
  EXPECT_EQ(held.Accept(3000), INVALID_SOCKET) << "the held candidate connected after the close";
  EXPECT_FALSE(receiver.WaitForClient(3000)) << "the next candidate connected after the close";
}

}  // namespace

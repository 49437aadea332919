// The receiver list page: rows from the registry, a click on a row
// connecting to a receiver (the fake receiver on loopback), refusal while
// casting, connect results, the refresh indicator.
#include "app/pages/code_or_ip_entry.h"
#include "app/pages/device_list_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/device_v_item.h"
#include "app/pages/device_v_item_provider.h"
#include "app/pages/page_lookup.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_registry.h"
#include "tests/app/pages/receivers/label_fit.h"
#include "tests/app/pages/receivers/receivers_test_support.h"
#include "tests/support/fake_receiver.h"
#include "ui/controls/button.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/label.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/dpi_scaler.h"

namespace {

using receivers_test::HostForm;
using receivers_test::kLongWaitMs;
using receivers_test::Loopback;
using receivers_test::MakeReceiver;
using receivers_test::RunOnUi;
using receivers_test::WaitFor;
using receivers_test::WaitOnUi;

using receivers_test::Client;

// The record discovery keeps of `receiver`: its address with the port its
// reply came from, which is not its control port (a receiver may answer
// from any socket). Connects go to the control port: the fake's.
ReceiverInfo Listed(const fake::FakeReceiver& receiver, const std::wstring& name) {
  SetReceiverControlPort(receiver.Port());
  sockaddr_in repliedFrom = receiver.Address();
  repliedFrom.sin_port = htons(receiver.UdpPort());
  return MakeReceiver(L"127.0.0.1", name, repliedFrom);
}

// The connection is up once the peer address is stored (after the socket).
bool ConnectedTo(const sockaddr_in& address) {
  return WaitFor([&] {
    const sockaddr_in peer = Client().PeerAddr();
    return Client().IsVaid() && peer.sin_port == address.sin_port &&
           peer.sin_addr.s_addr == address.sin_addr.s_addr;
  });
}

class DeviceListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receivers_test::ResetSession();
    RunOnUi([this] {
      DeviceVItemProvider::SetDeviceList({});
      if (g_deviceVItemProvider) g_deviceVItemProvider->SetSelectedIndex(-1);
      mBox = CreateDeviceListBox();
      mHost = HostForm::Open(mBox);
    });
    ASSERT_NE(mHost, nullptr);
    ASSERT_NE(mBox->GetDeviceList(), nullptr);
  }
  void TearDown() override {
    RunOnUi([this] {
      if (mHost) mHost->Destroy();
    });
    receivers_test::ResetSession();
  }

  // Shows the receivers and waits until the list has a row for each.
  void ShowReceivers(const std::vector<ReceiverInfo>& list) {
    RunOnUi([&] { mBox->ShowReceivers(list); });
    ASSERT_TRUE(WaitOnUi([&] {
      mHost->LayOut();
      for (const ReceiverInfo& info : list) {
        if (!Row(info.ipText)) return false;
      }
      return true;
    })) << "rows did not appear";
  }

  // On the UI thread: the row named by an address text.
  DeviceVItem* Row(const std::wstring& ipText) {
    return FindSubControlAs<DeviceVItem>(mBox->GetDeviceList(), ipText);
  }
  ui::Button* ConnectButtonOf(const std::wstring& ipText) {
    DeviceVItem* row = Row(ipText);
    return row ? FindSubControlAs<ui::Button>(row, L"connect") : nullptr;
  }

  // A click on the row of the index-th child, as the list reports it.
  bool ClickRow(int child) {
    bool result = false;
    RunOnUi([&] {
      ui::EventArgs args;
      args.mType = ui::kEventSelect;
      args.mSender = mBox->GetDeviceList();
      args.mWParam = static_cast<WPARAM>(child);
      args.mLParam = -1;
      result = mBox->OnDeviceSelected(&args);
    });
    return result;
  }

  // The user's click: a press and a release of the left button over the
  // middle of the index-th row, through the window's own messages.
  void MouseClickRow(int child) {
    POINT at = {};
    RunOnUi([&] {
      mHost->LayOut();
      ui::Control* row = mBox->GetDeviceList()->GetItemAt(child);
      ASSERT_NE(row, nullptr);
      const RECT pos = row->GetPos();
      at = {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    });
    const LPARAM where = MAKELPARAM(at.x, at.y);
    ::SendMessageW(mHost->GetHWND(), WM_MOUSEMOVE, 0, where);
    ::SendMessageW(mHost->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::SendMessageW(mHost->GetHWND(), WM_LBUTTONUP, 0, where);
  }

  DeviceListBox* mBox = nullptr;
  HostForm* mHost = nullptr;
};

TEST_F(DeviceListBoxTest, InitFindsTheControlsOnce) {
  RunOnUi([this] {
    EXPECT_EQ(g_deviceListBox, mBox);
    ui::VirtualTileBox* list = mBox->GetDeviceList();
    ASSERT_NE(mBox->GetCircleProgress(), nullptr);
    EXPECT_NE(mBox->GetEntry().GetConnectButton(), nullptr);
    EXPECT_NE(mBox->GetEntry().GetEdit(), nullptr);
    EXPECT_NE(mBox->GetEntry().GetErrorTipBox(), nullptr);
    EXPECT_NE(mBox->GetEntry().GetErrorTipLabel(), nullptr);
    EXPECT_FALSE(mBox->GetEntry().IsErrorTipVisible());
    mBox->Init();
    EXPECT_EQ(mBox->GetDeviceList(), list);
  });
  EXPECT_TRUE(receivers_test::LayoutErrors().empty());
}

TEST_F(DeviceListBoxTest, RowsShowTheReceiversAndFollowTheRegistry) {
  ShowReceivers({MakeReceiver(L"10.0.0.1", L"R1", Loopback(1)),
                 MakeReceiver(L"10.0.0.2", L"R2", Loopback(2)),
                 MakeReceiver(L"10.0.0.3", L"R3", Loopback(3))});
  RunOnUi([this] {
    EXPECT_EQ(mBox->GetDeviceList()->GetDataProvider(), g_deviceVItemProvider);
    EXPECT_EQ(mBox->GetDeviceList()->GetFixedHeight(), ui::ScaleDpi(300));
    auto* name = FindSubControlAs<ui::Label>(Row(L"10.0.0.2"), L"device_name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), L"R2");
  });

  // R2 goes, R3 changes its name, R4 comes.
  ShowReceivers({MakeReceiver(L"10.0.0.1", L"R1", Loopback(1)),
                 MakeReceiver(L"10.0.0.3", L"R3 renamed", Loopback(3)),
                 MakeReceiver(L"10.0.0.4", L"R4", Loopback(4))});
  EXPECT_TRUE(WaitOnUi([this] {
    mHost->LayOut();
    return Row(L"10.0.0.2") == nullptr;
  }));
  RunOnUi([this] {
    EXPECT_EQ(DeviceVItemProvider::GetDeviceItem(1).name, std::wstring(L"R3 renamed"));
    DeviceVItem* r3 = Row(L"10.0.0.3");
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(r3->GetIndex(), 1);
    EXPECT_EQ(FindSubControlAs<ui::Label>(r3, L"device_name")->GetText(), L"R3 renamed");
    EXPECT_EQ(Row(L"10.0.0.4")->GetIndex(), 2);
  });
}

// The rows lie centred on the page, under the address entry, and a long
// name ends before the row's Connect button.
TEST_F(DeviceListBoxTest, RowsAreCentredUnderTheEntryAndLongNamesStayInTheirRow) {
  ShowReceivers({MakeReceiver(L"10.0.0.1", std::wstring(120, L'W'), Loopback(1))});
  RunOnUi([this] {
    mHost->LayOut();
    DeviceVItem* row = Row(L"10.0.0.1");
    ASSERT_NE(row, nullptr);
    const RECT rowPos = row->GetPos();
    const RECT entry = mBox->GetEntry().GetEdit()->GetParent()->GetPos();
    EXPECT_NEAR((rowPos.left + rowPos.right) / 2, (entry.left + entry.right) / 2, 1);
    const RECT name = FindSubControlAs<ui::Label>(row, L"device_name")->GetPos();
    const RECT connect = ConnectButtonOf(L"10.0.0.1")->GetPos();
    EXPECT_LE(name.right, connect.left);
    EXPECT_LE(connect.right, rowPos.right);
  });
}

// Receivers whose names differ only past the record's 40 characters are
// told apart: each row is given the whole name its reply carried and cuts
// it with an ellipsis at its own width, not at the record's length.
TEST_F(DeviceListBoxTest, RowsShowTheWholeNameTheReplyCarried) {
  const std::wstring stem = L"Building C, floor 3, east wing, meeting room ";
  ASSERT_GT(stem.size(), 40u);
  ShowReceivers({MakeReceiver(L"10.0.0.1", stem + L"301", Loopback(1)),
                 MakeReceiver(L"10.0.0.2", stem + L"302", Loopback(2))});
  RunOnUi([&] {
    mHost->LayOut();
    for (const auto& row : {std::make_pair(L"10.0.0.1", L"301"), std::make_pair(L"10.0.0.2", L"302")}) {
      SCOPED_TRACE(testing::Message() << row.first);
      DeviceVItem* item = Row(row.first);
      ASSERT_NE(item, nullptr);
      auto* name = FindSubControlAs<ui::Label>(item, L"device_name");
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->GetText(), stem + row.second);
      EXPECT_NE(name->GetTextStyle() & DT_END_ELLIPSIS, 0u) << "a name wider than the row is cut without a sign";
    }
  });
}

TEST_F(DeviceListBoxTest, ARowConnectsToTheControlPortNotToThePortTheReplyCameFrom) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  const ReceiverInfo listed = Listed(receiver, L"Fake");
  ASSERT_NE(listed.address.sin_port, htons(receiver.Port()));
  ReceiverRegistry::Instance().Update(&listed);
  ShowReceivers({listed});

  ASSERT_TRUE(ClickRow(0));
  EXPECT_EQ(Client().TargetAddr().sin_port, htons(receiver.Port()));
  EXPECT_TRUE(receiver.WaitForClient(kLongWaitMs)) << "the connect went to the reply's port";
  EXPECT_TRUE(ConnectedTo(receiver.Address()));
  // Discovery's record stays as the reply made it.
  ReceiverInfo kept;
  ASSERT_TRUE(ReceiverRegistry::Instance().FindByAddress(receiver.Address(), &kept));
  EXPECT_EQ(kept.address.sin_port, listed.address.sin_port);
}

TEST_F(DeviceListBoxTest, ClickingARowConnectsToThatReceiverAndMarksItBusy) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  ShowReceivers({Listed(receiver, L"Fake")});

  MouseClickRow(0);
  EXPECT_TRUE(receiver.WaitForClient(kLongWaitMs));
  EXPECT_EQ(Client().ConnectKind(), 2);
  EXPECT_TRUE(ConnectedTo(receiver.Address()));
  RunOnUi([this] {
    ui::Button* button = ConnectButtonOf(L"127.0.0.1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetConnectingButton(), button);
    EXPECT_EQ(button->GetText(), L"");
    EXPECT_NE(button->GetBkImage().find(L"roll.png"), std::wstring::npos);
    EXPECT_EQ(g_deviceVItemProvider->GetSelectedIndex(), 0);
  });
}

TEST_F(DeviceListBoxTest, AClickWhileCastingIsRefused) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  ShowReceivers({Listed(receiver, L"Fake")});

  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    recordManager.mCastState = state;
    EXPECT_FALSE(ClickRow(0));
    EXPECT_FALSE(Client().IsVaid());
    EXPECT_EQ(Client().ConnectKind(), 2);
  }
  // Nothing was started: the receiver never sees a connection.
  EXPECT_FALSE(receiver.WaitForClient(300));
  EXPECT_EQ(receiver.ConnectionCount(), 0);
}

TEST_F(DeviceListBoxTest, ClickingTheConnectedReceiverAgainKeepsTheConnection) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  ShowReceivers({Listed(receiver, L"Fake")});
  ASSERT_TRUE(ClickRow(0));
  ASSERT_TRUE(receiver.WaitForClient(kLongWaitMs));
  ASSERT_TRUE(ConnectedTo(receiver.Address()));
  const uint32_t generation = Client().Generation();

  EXPECT_TRUE(ClickRow(0));
  EXPECT_EQ(Client().Generation(), generation);
  EXPECT_TRUE(Client().IsVaid());
  EXPECT_EQ(receiver.ConnectionCount(), 1);
  RunOnUi([this] { EXPECT_NE(GetConnectingButton(), nullptr); });
}

TEST_F(DeviceListBoxTest, ClickingAnotherReceiverClosesTheConnectionAndConnectsThere) {
  fake::FakeReceiver first;
  ASSERT_TRUE(first.Start());
  // Another receiver on loopback that takes no connection: the attempt
  // itself shows the move.
  const ReceiverInfo listed = Listed(first, L"First");
  sockaddr_in other = listed.address;
  other.sin_addr.s_addr = htonl(0x7F000002);
  ShowReceivers({listed, MakeReceiver(L"127.0.0.2", L"Second", other)});
  ASSERT_TRUE(ClickRow(0));
  ASSERT_TRUE(first.WaitForClient(kLongWaitMs));
  ASSERT_TRUE(ConnectedTo(first.Address()));

  EXPECT_TRUE(ClickRow(1));
  EXPECT_EQ(Client().TargetAddr().sin_addr.s_addr, other.sin_addr.s_addr);
  EXPECT_TRUE(WaitFor([&] { return !first.HasClient(); })) << "the first connection stayed open";
  RunOnUi([this] { EXPECT_EQ(g_deviceVItemProvider->GetSelectedIndex(), 1); });
}

TEST_F(DeviceListBoxTest, AClickOnAStaleIndexConnectsNothing) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  ShowReceivers({Listed(receiver, L"Fake")});
  // The list shrank after the row was drawn: the index names no receiver.
  RunOnUi([] { DeviceVItemProvider::SetDeviceList({}); });
  EXPECT_TRUE(ClickRow(0));
  EXPECT_FALSE(Client().IsVaid());
  EXPECT_FALSE(receiver.WaitForClient(300));
}

TEST_F(DeviceListBoxTest, TheListsEntryConnectsAndRecordsHowTheAttemptBegan) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  SetReceiverControlPort(receiver.Port());
  RunOnUi([this] {
    CodeOrIpEntry& entry = mBox->GetEntry();
    entry.SetText(L"1.2.3");
    entry.GetConnectButton()->SendEvent(ui::kEventClick);
    EXPECT_TRUE(entry.IsErrorTipVisible());
    EXPECT_EQ(entry.GetErrorTipTextId(), L"STRID_IP_OR_CODE_ERROR_TIP3");
    entry.SetText(L"127.0.0.1");
    entry.GetEdit()->SendEvent(ui::kEventReturn);
  });
  EXPECT_EQ(Client().ConnectKind(), 0);
  EXPECT_TRUE(receiver.WaitForClient(kLongWaitMs));
}

// A typed address shows at once that it is being looked up: the entry's
// arrow gives way to a turning ring until the attempt ends; a text that is
// no address starts nothing and shows no ring.
TEST_F(DeviceListBoxTest, ATypedAddressShowsItIsLookedUpUntilTheAttemptEnds) {
  fake::FakeReceiver closed;
  ASSERT_TRUE(closed.Start());
  SetReceiverControlPort(closed.Port());
  closed.Stop();
  auto ringShown = [this] {
    ui::Control* ring = FindSubControl(mBox, L"ip_connect_busy");
    return ring && ring->IsVisible() && !mBox->GetEntry().GetConnectButton()->IsVisible();
  };
  double first = 0;
  RunOnUi([&] {
    CodeOrIpEntry& entry = mBox->GetEntry();
    entry.SetText(L"1.2.3");
    entry.GetConnectButton()->SendEvent(ui::kEventClick);
    EXPECT_FALSE(ringShown()) << "a format error started nothing";
    entry.SetText(L"127.0.0.1");
    entry.GetEdit()->SendEvent(ui::kEventReturn);
    EXPECT_TRUE(ringShown()) << "no sign of the lookup at the press";
    auto* ring = FindSubControlAs<ui::CircleProgress>(mBox, L"ip_connect_busy");
    ASSERT_NE(ring, nullptr);
    first = ring->GetValue();
  });
  EXPECT_TRUE(WaitOnUi([&] {
    auto* ring = FindSubControlAs<ui::CircleProgress>(mBox, L"ip_connect_busy");
    return ring && ring->GetValue() != first;
  })) << "the ring does not turn";
  RunOnUi([&] {
    mBox->OnDeviceConnectFail();
    EXPECT_FALSE(ringShown());
    EXPECT_TRUE(mBox->GetEntry().GetConnectButton()->IsVisible());
  });
}

// One message at a time under the entry: the red tip of a failed attempt
// goes when the next attempt starts, so the turning ring never stands over
// the old failure; the ring ends and the failure's own tip shows again.
TEST_F(DeviceListBoxTest, ANewAttemptTakesTheLastFailuresTipAway) {
  fake::FakeReceiver closed;
  ASSERT_TRUE(closed.Start());
  SetReceiverControlPort(closed.Port());
  closed.Stop();
  struct Case {
    int failedKind;  // how the failed attempt began: 0 address, 1 code
    const wchar_t* failedTip;
  };
  const Case cases[] = {
      {1, L"STRID_IP_OR_CODE_ERROR_TIP1"},
      {0, L"STRID_IP_OR_CODE_ERROR_TIP2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "failed kind " << c.failedKind);
    RunOnUi([&] {
      CodeOrIpEntry& entry = mBox->GetEntry();
      Client().SetConnectKind(c.failedKind);
      mBox->ShowConnectFailTip();
      mBox->OnDeviceConnectFail();
      ASSERT_TRUE(entry.IsErrorTipVisible());
      ASSERT_EQ(entry.GetErrorTipTextId(), c.failedTip);
      entry.SetText(L"127.0.0.1");
      entry.GetEdit()->SendEvent(ui::kEventReturn);
      EXPECT_TRUE(entry.IsLookingUp());
      EXPECT_FALSE(entry.IsErrorTipVisible()) << "the old failure stands beside the ring";
    });
    // The new attempt fails in its turn: its own tip, no ring.
    RunOnUi([&] {
      CodeOrIpEntry& entry = mBox->GetEntry();
      mBox->ShowConnectFailTip();
      mBox->OnDeviceConnectFail();
      EXPECT_FALSE(entry.IsLookingUp());
      EXPECT_TRUE(entry.IsErrorTipVisible());
      EXPECT_EQ(entry.GetErrorTipTextId(), L"STRID_IP_OR_CODE_ERROR_TIP2");
    });
  }
}

TEST_F(DeviceListBoxTest, AFailedConnectPutsTheListBackIntoItsIdleLook) {
  // A port with nothing behind it: the connect fails.
  fake::FakeReceiver closed;
  ASSERT_TRUE(closed.Start());
  const ReceiverInfo gone = Listed(closed, L"Gone");
  closed.Stop();
  ShowReceivers({gone});
  SIZE fresh{};
  RunOnUi([&] {
    mHost->LayOut();
    ui::Button* button = ConnectButtonOf(L"127.0.0.1");
    ASSERT_NE(button, nullptr);
    const RECT pos = button->GetPos();
    fresh = SIZE{pos.right - pos.left, pos.bottom - pos.top};
  });
  ASSERT_GT(fresh.cx, 0);

  // The button looks as it did before the attempt, after the second too
  // (it came back 72 x 30, its text cut, after the busy indicator).
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(ClickRow(0));
    RunOnUi([&] {
      mBox->OnDeviceConnectFail();
      mHost->LayOut();
      ui::Button* button = ConnectButtonOf(L"127.0.0.1");
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->GetText(), L"Connect");
      EXPECT_EQ(button->GetBkImage(), L"");
      const RECT pos = button->GetPos();
      EXPECT_EQ(pos.right - pos.left, fresh.cx);
      EXPECT_EQ(pos.bottom - pos.top, fresh.cy);
      int checked = 0;
      const std::vector<label_fit::ClippedText> clipped = label_fit::ClippedTexts(button, {}, &checked);
      EXPECT_EQ(checked, 1);
      EXPECT_TRUE(clipped.empty()) << label_fit::Describe(clipped);
      EXPECT_EQ(g_deviceVItemProvider->GetSelectedIndex(), -1);
      EXPECT_EQ(mBox->GetDeviceList()->GetCurSel(), -1);
    });
  }
}

TEST_F(DeviceListBoxTest, TheFailureTipNamesHowTheAttemptBegan) {
  struct Case {
    int kind;
    bool shown;
    const wchar_t* textId;
  };
  const Case cases[] = {
      {0, true, L"STRID_IP_OR_CODE_ERROR_TIP2"},
      {1, true, L"STRID_IP_OR_CODE_ERROR_TIP1"},
      {2, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RunOnUi([&] {
      mBox->GetEntry().HideErrorTip();
      Client().SetConnectKind(c.kind);
      mBox->ShowConnectFailTip();
      EXPECT_EQ(mBox->GetEntry().IsErrorTipVisible(), c.shown);
      if (c.shown) {
        EXPECT_EQ(mBox->GetEntry().GetErrorTipTextId(), c.textId);
      }
    });
  }
}

TEST_F(DeviceListBoxTest, RefreshWithoutReceiversOnlySpinsTheIndicator) {
  RunOnUi([this] {
    // No spin step can give 10 (they run 0 to 9).
    mBox->GetCircleProgress()->SetValue(10);
    mBox->GetCircleProgress()->SendEvent(ui::kEventClick);
  });
  EXPECT_TRUE(WaitOnUi([this] { return mBox->GetCircleProgress()->GetValue() != 10; }));
  RunOnUi([this] {
    EXPECT_EQ(mBox->GetDeviceList()->GetElementCount(), 0);
    EXPECT_EQ(mBox->GetDeviceList()->GetFixedHeight(), 0);
  });
}

TEST_F(DeviceListBoxTest, RefreshWithReceiversShowsThem) {
  const ReceiverInfo seven = MakeReceiver(L"10.0.0.7", L"Seven", Loopback(7));
  ReceiverRegistry::Instance().Update(&seven);
  RunOnUi([this] { mBox->GetCircleProgress()->SendEvent(ui::kEventClick); });
  EXPECT_TRUE(WaitOnUi([this] {
    mHost->LayOut();
    return Row(L"10.0.0.7") != nullptr;
  }));
  RunOnUi([this] { EXPECT_EQ(mBox->GetDeviceList()->GetFixedHeight(), ui::ScaleDpi(100)); });
}

TEST(ConnectedReceiverLabels, NameAndAddressFromTheRegistryOrTheDottedAddress) {
  receivers_test::ResetSession();
  sockaddr_in known = Loopback(6666);
  known.sin_addr.s_addr = htonl(0x0A000009);
  const ReceiverInfo info = MakeReceiver(L"10.0.0.9", L"Board room", known);
  ReceiverRegistry::Instance().Update(&info);

  std::wstring name = L"unchanged";
  std::wstring ip;
  EXPECT_TRUE(ConnectedReceiverLabels(known, &name, &ip));
  EXPECT_EQ(name, L"Board room");
  EXPECT_EQ(ip, L"10.0.0.9");

  sockaddr_in typed{};
  typed.sin_family = AF_INET;
  const uint8_t bytes[4] = {0xC0, 0xA8, 0x01, 0x14};
  memcpy(&typed.sin_addr, bytes, 4);
  name = L"unchanged";
  EXPECT_FALSE(ConnectedReceiverLabels(typed, &name, &ip));
  EXPECT_EQ(name, L"unchanged");
  EXPECT_EQ(ip, L"192.168.1.20");
  receivers_test::ResetSession();
}

}  // namespace

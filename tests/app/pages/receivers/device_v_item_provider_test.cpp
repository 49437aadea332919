// The receiver list's data provider: syncing with the registry, items by
// index, and the rows it makes and fills.
#include "app/pages/device_v_item_provider.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/device_v_item.h"
#include "app/pages/page_lookup.h"
#include "tests/app/pages/receivers/receivers_test_support.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"

namespace {

using receivers_test::Loopback;
using receivers_test::MakeReceiver;
using receivers_test::RunOnUi;

std::vector<std::wstring> Column(DeviceVItemProvider& provider, bool names) {
  std::vector<std::wstring> out;
  for (int i = 0; i < provider.GetElementCount(); ++i) {
    const DeviceItem item = provider.ItemAt(i);
    out.push_back(names ? item.name : item.ipText);
  }
  return out;
}

// Providers live on the UI thread, where their posted count changes run.
TEST(DeviceVItemProvider, SyncDropsGoneReceiversRefillsKnownOnesAndAppendsNewOnes) {
  RunOnUi([] {
    DeviceVItemProvider provider(DeviceVItemProvider::kItemLayoutFile);
    provider.SyncItems({MakeReceiver(L"10.0.0.1", L"R1", Loopback(1)),
                        MakeReceiver(L"10.0.0.2", L"R2", Loopback(2)),
                        MakeReceiver(L"10.0.0.3", L"R3", Loopback(3))});
    // The registry keeps its own (sorted) order; the rows keep theirs.
    provider.SyncItems({MakeReceiver(L"10.0.0.4", L"R4", Loopback(4)),
                        MakeReceiver(L"10.0.0.3", L"R3 renamed", Loopback(33)),
                        MakeReceiver(L"10.0.0.1", L"R1", Loopback(11))});

    EXPECT_EQ((std::vector<std::wstring>{L"10.0.0.1", L"10.0.0.3", L"10.0.0.4"}),
              Column(provider, false));
    EXPECT_EQ((std::vector<std::wstring>{L"R1", L"R3 renamed", L"R4"}), Column(provider, true));
    EXPECT_EQ(ntohs(provider.ItemAt(1).address.sin_port), 33);
    EXPECT_EQ(ntohs(provider.ItemAt(0).address.sin_port), 11);
  });
}

TEST(DeviceVItemProvider, SyncWithNoReceiversEmptiesTheList) {
  RunOnUi([] {
    DeviceVItemProvider provider(DeviceVItemProvider::kItemLayoutFile);
    provider.SyncItems({MakeReceiver(L"10.0.0.1", L"R1", Loopback(1))});
    provider.SyncItems({});
    EXPECT_EQ(provider.GetElementCount(), 0);
  });
}

TEST(DeviceVItemProvider, AnIndexOutsideTheItemsGivesAnEmptyItem) {
  RunOnUi([] {
    DeviceVItemProvider provider(DeviceVItemProvider::kItemLayoutFile);
    provider.SyncItems({MakeReceiver(L"10.0.0.1", L"R1", Loopback(1)),
                        MakeReceiver(L"10.0.0.2", L"R2", Loopback(2))});
    for (int index : {-1, 2, 3, 1000, INT_MIN, INT_MAX}) {
      SCOPED_TRACE(index);
      const DeviceItem item = provider.ItemAt(index);
      EXPECT_EQ(item.ipText[0], L'\0');
      EXPECT_EQ(item.name[0], L'\0');
      EXPECT_EQ(item.address.sin_addr.s_addr, 0u);
    }
    EXPECT_STREQ(provider.ItemAt(1).ipText, L"10.0.0.2");
  });
}

TEST(DeviceVItemProvider, SelectedIndexStartsUnset) {
  DeviceVItemProvider provider(DeviceVItemProvider::kItemLayoutFile);
  EXPECT_EQ(provider.GetSelectedIndex(), -1);
  provider.SetSelectedIndex(3);
  EXPECT_EQ(provider.GetSelectedIndex(), 3);
}

TEST(DeviceVItemProvider, AFreshRowShowsTheReceiversNameAndAddressAtOnce) {
  RunOnUi([] {
    DeviceVItemProvider provider(DeviceVItemProvider::kItemLayoutFile);
    provider.SyncItems({MakeReceiver(L"10.0.0.1", L"R1", Loopback(1)),
                        MakeReceiver(L"192.168.1.20", L"Meeting room", Loopback(2))});
    std::unique_ptr<ui::Control> control(provider.CreateElement());
    auto* row = dynamic_cast<DeviceVItemSoftV1*>(control.get());
    ASSERT_NE(row, nullptr);
    provider.SetSelectedIndex(1);
    provider.FillElement(row, 1);

    EXPECT_EQ(row->GetName(), L"192.168.1.20");
    EXPECT_EQ(row->GetIndex(), 1);
    auto* name = FindSubControlAs<ui::Label>(row, L"device_name");
    auto* ip = FindSubControlAs<ui::Label>(row, L"device_ip");
    auto* connect = FindSubControlAs<ui::Button>(row, L"connect");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(ip, nullptr);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(name->GetText(), L"Meeting room");
    EXPECT_EQ(ip->GetText(), L"192.168.1.20");
    EXPECT_EQ(connect->GetText(), L"Connect");
    EXPECT_EQ(row->GetConnectButton(), connect);

    // A later fill of the same row shows the other receiver.
    provider.FillElement(row, 0);
    EXPECT_EQ(row->GetName(), L"10.0.0.1");
    EXPECT_EQ(name->GetText(), L"R1");
  });
}

}  // namespace

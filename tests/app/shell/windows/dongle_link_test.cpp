// The dongle-mode window over the fake dongle: the link opens by itself,
// and the dongle's packets travel the real reader thread to the handlers.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/pages/mirror_type_select_box.h"
#include "app/shell/app_globals.h"
#include "app/shell/dongle_handlers.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/engine_hooks.h"
#include "app/shell/hid_status.h"
#include "engine/net/client_list.h"
#include "engine/net/hid_client.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_transport.h"
#include "engine/net/receiver_state.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/shell/windows/dongle_window_fixture.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_dongle.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/fake_wire.h"

namespace {

using shell_test::UiRun;
using shell_test::WaitFor;

fake::Bytes Words(std::initializer_list<uint32_t> words, size_t size) {
  fake::Bytes bytes(size, 0);
  size_t at = 0;
  for (uint32_t w : words) {
    std::memcpy(bytes.data() + at, &w, 4);
    at += 4;
  }
  return bytes;
}

using DongleLinkTest = shell_test::DongleWindowFixture;

TEST_F(DongleLinkTest, KeepAliveQuestionIsEchoedWithItsCounter) {
  mDongle.ClearReports();
  mDongle.SendPacket(fake::kDongleKeepAlive, Words({160, 77, 0}, 160), 1);
  bool echoed = WaitFor([&] {
    for (const auto& packet : mDongle.PacketsOfType(fake::kDongleKeepAlive)) {
      if (fake::Le32At(packet.payload, 4) == 77 && fake::Le32At(packet.payload, 8) == 77) return true;
    }
    return false;
  });
  EXPECT_TRUE(echoed);
  // An answer to the PC's own keep-alive (echo set) is not sent back.
  mDongle.ClearReports();
  mDongle.SendPacket(fake::kDongleKeepAlive, Words({160, 88, 5}, 160), 2);
  Sleep(500);
  for (const auto& packet : mDongle.PacketsOfType(fake::kDongleKeepAlive)) {
    EXPECT_NE(88u, fake::Le32At(packet.payload, 4));
  }
}

TEST_F(DongleLinkTest, StatusReportOverTheLinkShowsTheCastingPage) {
  HidConnectionState report = {};
  report.wifi = 1;
  report.connection = 1;
  std::strcpy(report.ip, "127.0.0.1");
  fake::Bytes bytes(sizeof(report));
  std::memcpy(bytes.data(), &report, sizeof(report));
  mDongle.SendPacket(fake::kDongleConnectionState, bytes, 3);
  EXPECT_TRUE(mUi.WaitUntil([] { return g_mirrorTypeSelectBox && g_mirrorTypeSelectBox->IsVisible(); }));
  EXPECT_TRUE(g_hidLinkConnected.load());
}

TEST_F(DongleLinkTest, CaptureModeAndHostExitReachTheDongle) {
  mDongle.ClearReports();
  SendMessageW(mUi.hwnd(), WM_CAPTURE_MODE, 1, 0);  // extended screen
  SendMessageW(mUi.hwnd(), WM_CAPTURE_MODE, 2, 0);  // one window
  ASSERT_TRUE(mDongle.WaitForPackets(109, 2, 10000));
  auto modes = mDongle.PacketsOfType(109);
  EXPECT_EQ(1u, fake::Le32At(modes[0].payload, 0));
  EXPECT_EQ(0u, fake::Le32At(modes[1].payload, 0));

  ASSERT_TRUE(mUi.Close());
  ASSERT_TRUE(mDongle.WaitForPackets(fake::kDongleHostExit, 1, 10000));
  auto exits = mDongle.PacketsOfType(fake::kDongleHostExit);
  ASSERT_EQ(1u, exits.size());
  ASSERT_EQ(1u, exits[0].payload.size());
  EXPECT_EQ('1', exits[0].payload[0]);
}

}  // namespace

namespace {

fake::Bytes TvReport(uint32_t type, const fake::Bytes& message) {
  fake::Bytes bytes(8 + message.size());
  uint32_t length = static_cast<uint32_t>(message.size());
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &length, 4);
  if (!message.empty()) std::memcpy(bytes.data() + 8, message.data(), message.size());
  return bytes;
}

TEST_F(DongleLinkTest, EditionReportsOnlyInTheirRange) {
  const struct {
    uint32_t value;
    int expected;
  } cases[] = {{2, 0}, {1, 0}, {7, 5}, {8, 5}};
  for (const auto& c : cases) {
    fake::Bytes value = {static_cast<uint8_t>(c.value >> 24), static_cast<uint8_t>(c.value >> 16),
                         static_cast<uint8_t>(c.value >> 8), static_cast<uint8_t>(c.value)};
    fake::Bytes report = TvReport(36864, value);
    HIDDefaultMessage(g_hidForm, &hidClient, 104, report.data(),
                      static_cast<uint32_t>(report.size()));
    EXPECT_EQ(c.expected, g_receiverEdition.load()) << c.value;
  }
}

}  // namespace

namespace {

TEST_F(DongleLinkTest, ClientListAndBallFlagsReachTheSession) {
  const std::string list =
      "[{\"client\":11,\"name\":\"Anna\",\"isLock\":0,\"speaker\":1},"
      "{\"client\":12,\"name\":\"Bela\",\"isLock\":1,\"speaker\":0}]";
  fake::Bytes json(list.begin(), list.end());
  mDongle.SendPacket(fake::kDongleTvReport, TvReport(4102, json), 6);
  mDongle.SendPacket(fake::kDongleTvReport, TvReport(4105, {0, 0, 0, 1}), 7);
  EXPECT_TRUE(WaitFor([] { return recordManager.tvClient.ClientList().size() == 2; }));
  EXPECT_TRUE(WaitFor([] { return recordManager.tvClient.SplitScreen(); }));
  auto clients = recordManager.tvClient.ClientList();
  ASSERT_EQ(2u, clients.size());
  EXPECT_EQ(12u, clients[1].clientId);
  EXPECT_EQ(2, clients[1].position);
  EXPECT_EQ(1, clients[0].hasExeclusive);  // some sender holds the lock
}

}  // namespace

namespace {

// A list of more senders than any room holds, in one message of about
// 1.5 MiB through the dongle's reader: the session keeps the first entries
// up to the cap, and the reader goes on to the message after it.
TEST_F(DongleLinkTest, ALongClientListKeepsTheCapAndTheReaderGoesOn) {
  // The split-screen flag marks the message after the list: it starts off.
  mDongle.SendPacket(fake::kDongleTvReport, TvReport(4105, {0, 0, 0, 0}), 8);
  ASSERT_TRUE(WaitFor([] { return !recordManager.tvClient.SplitScreen(); }));
  const std::string list = fake::ClientListJson(90000, true);
  mDongle.SendPacket(fake::kDongleTvReport, TvReport(4102, fake::Bytes(list.begin(), list.end())), 9);
  mDongle.SendPacket(fake::kDongleTvReport, TvReport(4105, {0, 0, 0, 1}), 10);
  ASSERT_TRUE(WaitFor([] { return recordManager.tvClient.SplitScreen(); }));
  const auto clients = recordManager.tvClient.ClientList();
  ASSERT_EQ(kMaxClientListEntries, clients.size());
  EXPECT_EQ(1u, clients.front().clientId);
  EXPECT_EQ(kMaxClientListEntries, clients.back().clientId);
  EXPECT_EQ(static_cast<int32_t>(kMaxClientListEntries), clients.back().position);
}

}  // namespace

// The dongle-mode window and the dongle's status reports.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/pages/mirror_type_select_box.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/dongle_handlers.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/font_override.h"
#include "app/shell/hid_status.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "ui/controls/label.h"

namespace {

using shell_test::UiRun;
using shell_test::WaitFor;

int SelectedStatusPage(UiRun& ui) {
  int page = -1;
  ui.Run([&] { page = g_connectStatusTabBox ? g_connectStatusTabBox->GetCurSel() : -2; });
  return page;
}

HidConnectionState Report(uint32_t wifi, uint32_t connection, const char* ip) {
  HidConnectionState report = {};
  report.wifi = wifi;
  report.connection = connection;
  std::strncpy(report.ip, ip, sizeof(report.ip) - 1);
  return report;
}

void Deliver(const HidConnectionState& report, uint32_t length = sizeof(HidConnectionState)) {
  HIDReportConnectionState(g_hidForm, &hidClient, 101, reinterpret_cast<const uint8_t*>(&report),
                           length);
}

TEST(DongleWindow, ShowsTheDongleContentWithLanguageFonts) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  EXPECT_EQ(ui.hwnd(), g_hidFormHwnd.load());
  ASSERT_TRUE(ui.Run([] {
    ui::Control* soft = g_mainForm->FindControlByName(L"softContainer");
    ASSERT_NE(nullptr, soft);
    EXPECT_FALSE(soft->IsVisible());
    ASSERT_NE(nullptr, g_contentTopContainer);
    EXPECT_TRUE(g_contentTopContainer->IsVisible());
    ASSERT_NE(nullptr, g_connectStatusTabBox);
    EXPECT_EQ(0, g_connectStatusTabBox->GetCurSel());
    // The page titles (second label of each page) take row 11.
    auto* title = dynamic_cast<ui::Label*>(g_mainForm->FindControlByName(L"label_connect_fail"));
    ASSERT_NE(nullptr, title);
    EXPECT_EQ(g_formFontTable[kFontStatusTitle].fontId, title->GetFont());
    ASSERT_NE(nullptr, g_softVersionHidLabel);
    EXPECT_EQ(L"V1.0.0", g_softVersionHidLabel->GetText());
  }));
  ASSERT_TRUE(ui.Close());
}

TEST(DongleWindow, StatusReportsDriveTheConnectionView) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  EXPECT_TRUE(g_hidConnectTimerArmed.load());

  Deliver(Report(1, 1, "127.0.0.1"));
  EXPECT_TRUE(g_hidLinkConnected.load());
  EXPECT_FALSE(g_hidConnectTimerArmed.load());
  MirrorTypeSelectBox* page = nullptr;
  ASSERT_TRUE(ui.Run([&] {
    page = g_mirrorTypeSelectBox;
    ASSERT_NE(nullptr, page);
    EXPECT_TRUE(page->IsVisible());
    EXPECT_FALSE(g_contentTopContainer->IsVisible());
  }));
  EXPECT_EQ(htonl(INADDR_LOOPBACK), recordManager.tvClient.TargetAddr().sin_addr.s_addr);
  // The same report again shows the same page.
  Deliver(Report(1, 1, "127.0.0.1"));
  ui.Run([&] { EXPECT_EQ(page, g_mirrorTypeSelectBox); });

  // The link's error path: an empty report counts as no wifi and no link.
  Deliver(Report(0, 0, ""), 0);
  EXPECT_FALSE(g_hidLinkConnected.load());
  // The empty report leaves the last connection word; the failure decides.
  EXPECT_TRUE(g_hidConnectFailed.load());
  EXPECT_EQ(3, SelectedStatusPage(ui));
  ui.Run([&] { EXPECT_FALSE(g_mirrorTypeSelectBox->IsVisible()); });
  ASSERT_TRUE(ui.Close());
}

TEST(DongleWindow, NoReportWithinTheConnectTimeShowsTheFailure) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  // The connect time of 45 s passes without a report.
  ASSERT_TRUE(ui.AdvanceClock(30000));
  EXPECT_EQ(0, SelectedStatusPage(ui));
  EXPECT_TRUE(g_hidConnectTimerArmed.load());
  ASSERT_TRUE(ui.AdvanceClock(15000));
  EXPECT_EQ(3, SelectedStatusPage(ui));
  EXPECT_TRUE(g_hidConnectFailed.load());
  EXPECT_FALSE(g_hidConnectTimerArmed.load());
  // A connection reported afterwards still shows the casting page.
  Deliver(Report(1, 1, "10.0.0.7"));
  ui.Run([] { EXPECT_NE(nullptr, g_mirrorTypeSelectBox); });
  ASSERT_TRUE(ui.Close());
}

// The connect timer keeps running after it has reported a failure: a report
// of Wi-Fi up with no receiver takes the failure back, and only the next
// expiry shows it again, 45 s later and every 45 s after that.
TEST(DongleWindow, TheConnectTimerReportsTheFailureAgainEveryConnectTime) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  // Only the test moves the time: the second expiry is a second away from
  // where the test stops short of it.
  ASSERT_TRUE(ui.FreezeClock());
  ASSERT_TRUE(ui.AdvanceClock(45000));
  ASSERT_EQ(3, SelectedStatusPage(ui));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Deliver(Report(1, 0, ""));
    EXPECT_FALSE(g_hidConnectFailed.load());
    EXPECT_EQ(0, SelectedStatusPage(ui));
    ASSERT_TRUE(ui.AdvanceClock(44000));
    EXPECT_EQ(0, SelectedStatusPage(ui));
    ASSERT_TRUE(ui.AdvanceClock(1000));
    EXPECT_TRUE(g_hidConnectFailed.load());
    EXPECT_EQ(3, SelectedStatusPage(ui));
  }
  // A connection kills the timer: no failure follows it.
  Deliver(Report(1, 1, "10.0.0.7"));
  ASSERT_TRUE(ui.AdvanceClock(90000));
  EXPECT_FALSE(g_hidConnectFailed.load());
  ASSERT_TRUE(ui.Close());
}

TEST(DongleWindow, ClosingSendsHostExitAndWaits) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  DWORD start = GetTickCount();
  ASSERT_TRUE(ui.Close());
  EXPECT_GE(GetTickCount() - start, 800u);
  // Reports after the close reach nothing.
  Deliver(Report(1, 1, "127.0.0.1"));
  EXPECT_FALSE(g_hidLinkConnected.load());
}

// A link error while the connect timer runs after a receiver was reported:
// the status handler then runs on the UI thread with an empty report, which
// means no link whatever came before. The casting page goes back to calling
// the receiver, and the UI thread never waits for a task only it could run.
TEST(DongleWindow, LinkErrorAfterAReportedReceiverCountsAsLost) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  // The connect time passes without a report.
  ASSERT_TRUE(WaitFor([] { return g_hidConnectTimerArmed.load(); }));
  ASSERT_TRUE(ui.AdvanceClock(45000));
  ASSERT_EQ(3, SelectedStatusPage(ui));

  // The dongle pairs again (state 18 re-arms the connect timer) and names
  // the receiver before its wireless is up.
  HidConnectionState pairing = Report(0, 1, "127.0.0.1");
  pairing.auto_pair_state = 18;
  Deliver(pairing);
  ASSERT_TRUE(WaitFor([] { return g_hidConnectTimerArmed.load(); }));
  EXPECT_FALSE(g_hidLinkConnected.load());

  DWORD_PTR result = 0;
  const bool answered =
      SendMessageTimeoutW(ui.hwnd(), WM_HID_ERROR, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
  // Lets a UI thread stuck on itself go, so that the test can end.
  if (!answered) SignalUiClosing();
  EXPECT_TRUE(answered) << "the UI thread waits for itself";
  EXPECT_FALSE(g_hidLinkConnected.load());
  EXPECT_EQ(0, g_hidConnected.load());
  EXPECT_EQ(0, SelectedStatusPage(ui));
  ASSERT_TRUE(ui.Close());
}

}  // namespace

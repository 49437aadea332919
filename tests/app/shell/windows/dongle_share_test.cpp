// The dongle-mode window driven through the fake dongle: the dongle's share
// control hiding the windows and the tray bringing them back, the
// receiver's request to cast with and without the presenter's consent, its
// stop, reverse casting ended by the receiver, and the receiver's touches
// replayed on this PC.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/pages/ball_expand_wnd.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/dongle_handlers.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/engine_hooks.h"
#include "app/shell/hid_status.h"
#include "app/shell/tray_icon.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/hid_transport.h"
#include "tests/app/shell/windows/dongle_window_fixture.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_dongle.h"
#include "tests/support/fake_wire.h"
#include "tests/support/input_target_window.h"

namespace {

using shell_test::UiRun;
using shell_test::WaitFor;

constexpr uint8_t kDongleShareCtrl = 103;
constexpr int32_t kTouchDown = 16392;
constexpr int32_t kTouchMove = 16393;
constexpr int32_t kTouchUp = 16394;
constexpr int32_t kDongleButton = -1;
constexpr int32_t kTypeTvAskMirror = 8200;
constexpr int32_t kTypeTvAskStop = 8201;
constexpr uint32_t kTypeTvMirrorStop = 9;
constexpr uint32_t kTypeTvMirrorSize = 8193;

int WindowsOfClass(const wchar_t* className) {
  int count = 0;
  HWND at = nullptr;
  while ((at = FindWindowExW(nullptr, at, className, nullptr)) != nullptr) ++count;
  return count;
}

class DongleShareTest : public shell_test::DongleWindowFixture {
 protected:
  // HID_SHARE_CTRL: a word the handler does not read, the message, then
  // width, height, quality type and frame rate.
  void SendShareControl(int32_t message) {
    const uint32_t words[6] = {24, static_cast<uint32_t>(message), 1920, 1080, 0, 30};
    fake::Bytes bytes(sizeof(words));
    std::memcpy(bytes.data(), words, sizeof(words));
    mDongle.SendPacket(kDongleShareCtrl, bytes, ++mSequence);
  }
  // HID_TOUCH: type, x, y, a word passed on, the contact id.
  void SendTouch(int32_t type, int32_t x, int32_t y) {
    fake::Bytes bytes(24, 0);
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 4, &x, 4);
    std::memcpy(bytes.data() + 8, &y, 4);
    bytes[16] = 1;  // contact 1
    mDongle.SendPacket(fake::kDongleTouch, bytes, ++mSequence);
  }
};

TEST_F(DongleShareTest, ShareControlHidesTheBallWindowAndATrayClickBringsItBack) {
  ASSERT_TRUE(ConnectAndShowThePage());
  HWND ballWindow = nullptr;
  ASSERT_TRUE(mUi.Run([&] {
    MirrorTypeSelectBox* page = g_mirrorTypeSelectBox;
    page->ShowBall();
    ui::Control* ball = FindSubControl(page, L"ball");
    ASSERT_NE(nullptr, ball);
    ball->SendEvent(ui::kEventClick);
    auto* menu = dynamic_cast<BallExpandWnd*>(page->GetBallMenu());
    ASSERT_NE(nullptr, menu);
    ballWindow = menu->GetHWND();
  }));
  ASSERT_TRUE(IsWindowVisible(ballWindow));

  SendStatus(1);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(mUi.hwnd()); }));
  EXPECT_TRUE(IsWindow(ballWindow)) << "the ball window is hidden, not closed";
  EXPECT_FALSE(IsWindowVisible(ballWindow));
  mUi.Run([] { EXPECT_TRUE(g_mirrorTypeSelectBox->ballHiddenByShareControl); });

  SendMessageW(mUi.hwnd(), WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(IsWindowVisible(mUi.hwnd()));
  EXPECT_TRUE(IsWindowVisible(ballWindow));
  mUi.Run([] { EXPECT_FALSE(g_mirrorTypeSelectBox->ballHiddenByShareControl); });

  // Restored from the tray, the window stays while the share control holds.
  SendStatus(1);
  Sleep(300);
  EXPECT_TRUE(IsWindowVisible(mUi.hwnd()));
}

TEST_F(DongleShareTest, AReceiversRequestWaitsForConsentAndItsStopClosesIt) {
  ASSERT_TRUE(ConnectAndShowThePage());
  mUi.Run([] { g_mainForm->manualAcceptShare = 1; });

  SendShareControl(kTypeTvAskMirror);
  ASSERT_TRUE(WaitFor([] { return WindowsOfClass(L"ShareTipsUIForm") == 1; }));
  // A request while one is open asks nothing more.
  SendShareControl(kTypeTvAskMirror);
  Sleep(300);
  EXPECT_EQ(1, WindowsOfClass(L"ShareTipsUIForm"));

  SendShareControl(kTypeTvAskStop);
  EXPECT_TRUE(WaitFor([] { return WindowsOfClass(L"ShareTipsUIForm") == 0; }));
  Sleep(300);  // the request's thread has ended without casting
  EXPECT_EQ(0, recordManager.mCastState.load());
}

TEST_F(DongleShareTest, WithoutConsentARequestCastsUntilTheReceiverStopsIt) {
  ASSERT_TRUE(ConnectAndShowThePage());
  mUi.Run([] { g_mainForm->manualAcceptShare = 0; });
  SendShareControl(kTypeTvAskMirror);
  ASSERT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 1; }));
  SendShareControl(kTypeTvAskStop);
  EXPECT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 0; }, 30000));
}

TEST_F(DongleShareTest, TheDongleButtonStartsAndStopsCasting) {
  ASSERT_TRUE(ConnectAndShowThePage());
  SendShareControl(kDongleButton);  // share control released: start
  ASSERT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 1; }, 30000));
  SendStatus(1);
  ASSERT_TRUE(WaitFor([] { return g_hidStatus.shareCtl == 1; }));
  SendShareControl(kDongleButton);  // share control engaged: stop
  EXPECT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 0; }, 30000));
}

TEST_F(DongleShareTest, ReverseCastingEndsWhenTheReceiverStopsIt) {
  ASSERT_TRUE(ConnectAndShowThePage());
  SendReceiverMessage(kTypeTvMirrorSize, {0, 0, 2, 128, 0, 0, 1, 224});  // 640 x 480
  ASSERT_TRUE(WaitFor([] { return recordManager.HasH264Player(); }));
  EXPECT_EQ(2, recordManager.mCastState.load());

  mDongle.ClearReports();
  SendReceiverMessage(kTypeTvMirrorStop, {});
  EXPECT_TRUE(WaitFor([] { return !recordManager.HasH264Player(); }));
  // The dongle is told too: {TYPE_TV_MIRROR_STOP, 0}.
  ASSERT_TRUE(mDongle.WaitForPackets(fake::kDongleTvCommand, 1, 10000));
  const auto commands = mDongle.PacketsOfType(fake::kDongleTvCommand);
  EXPECT_EQ(kTypeTvMirrorStop, fake::Le32At(commands.back().payload, 0));
  EXPECT_EQ(0u, fake::Le32At(commands.back().payload, 4));
  EXPECT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 0; }));
}

size_t CountOf(const std::vector<test::WindowEvent>& events, UINT message) {
  size_t n = 0;
  for (const auto& e : events) n += e.message == message;
  return n;
}

// A touch held still for more than a second is one right click; the small
// moves after it are dropped. The receiver's points land in a window that
// covers the screen, wherever they map.
TEST_F(DongleShareTest, ALongTouchIsOneRightClick) {
  test::InputTargetWindow target(0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN));
  ASSERT_TRUE(target.Activate()) << "the test window must take the foreground";
  target.WaitQuiet(300, 5000);
  target.Clear();

  SendTouch(kTouchDown, 600, 300);
  Sleep(1300);
  SendTouch(kTouchMove, 601, 301);  // still: the long press
  SendTouch(kTouchMove, 602, 300);  // still, right after it: dropped
  SendTouch(kTouchUp, 602, 300);
  const std::vector<test::WindowEvent> events = target.WaitFor(WM_LBUTTONUP, 1, 10000);
  target.WaitQuiet(300, 3000);
  EXPECT_EQ(1u, CountOf(events, WM_LBUTTONDOWN));
  EXPECT_EQ(1u, CountOf(events, WM_LBUTTONUP));
  const std::vector<test::WindowEvent> all = target.WaitFor(WM_RBUTTONUP, 1, 5000);
  EXPECT_EQ(1u, CountOf(all, WM_RBUTTONDOWN));
  EXPECT_EQ(1u, CountOf(all, WM_RBUTTONUP));

  // A quick tap is no right click.
  target.Clear();
  SendTouch(kTouchDown, 700, 400);
  SendTouch(kTouchUp, 700, 400);
  const std::vector<test::WindowEvent> tap = target.WaitFor(WM_LBUTTONUP, 1, 10000);
  target.WaitQuiet(300, 3000);
  EXPECT_EQ(1u, CountOf(tap, WM_LBUTTONUP));
  EXPECT_EQ(0u, CountOf(tap, WM_RBUTTONDOWN));
}

}  // namespace

// The casting session over the dongle: receiver messages follow
// mConnectMode, DP casting state follows the projection records, and the
// session's auto-open closes a vanished dongle and opens it again.
#include <winsock2.h>  // before any header that brings windows.h

#include <gtest/gtest.h>

#include "engine/devices/display_manager.h"
#include "engine/media/hid_dongle_link.h"
#include "engine/media/input_injector.h"
#include "engine/media/record_manager.h"
#include "engine/net/tv_window_messages.h"
#include "tests/engine/net/dongle/dongle_fixture.h"
#include "tests/engine/net/session/ui_stand_ins.h"

namespace dongle_test {
namespace {

class DongleSession : public DongleTest {
 protected:
  void SetUp() override {
    DongleTest::SetUp();
    client.SetHooks(SessionDongleHooks(recordManager, [] { return 0x02010100u; }));
    recordManager.SetDongleLink(&link);
  }
  void TearDown() override {
    // A DP projection's watcher runs until a stop: the next test starts at rest.
    recordManager.StopRecord(0);
    recordManager.SetDongleLink(nullptr);
    recordManager.mConnectMode = 0;
    recordManager.mCastState = 0;
    recordManager.mMainWnd = nullptr;
    DongleTest::TearDown();
  }

  HIDDongleLink link{client};
};

TEST_F(DongleSession, ReceiverMessagesTakeTheDongleInBothDongleModes) {
  ASSERT_TRUE(client.Open());
  const uint8_t state[4] = {1, 0, 0, 0};
  for (int mode : {1, 2}) {
    recordManager.mConnectMode = mode;
    EXPECT_GT(recordManager.SendTVMessage(8459, state, 4), 0) << mode;
  }
  const std::vector<fake::DonglePacket> packets = dongle.PacketsOfType(fake::kDongleTvCommand);
  ASSERT_EQ(packets.size(), 2u);
  for (const fake::DonglePacket& p : packets) {
    EXPECT_EQ(p.payload, (fake::Bytes{0x0B, 0x21, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0}));
  }

  // Network mode: the control connection (not connected here), never the
  // dongle, though it is open.
  recordManager.mConnectMode = 0;
  dongle.ClearReports();
  EXPECT_EQ(recordManager.SendTVMessage(8459, state, 4), -1);
  EXPECT_TRUE(dongle.Reports().empty());

  // Dongle mode with the dongle closed: the failure is reported.
  recordManager.mConnectMode = 1;
  client.Close();
  EXPECT_EQ(recordManager.SendTVMessage(8459, state, 4), -1);
}

TEST_F(DongleSession, DpProjectionStartsAndEndsTheCastState) {
  ASSERT_TRUE(client.Open());
  recordManager.mConnectMode = 2;
  g_dpExtendTouch = true;
  link.StartProjection(1, 1920, 1080);
  EXPECT_EQ(recordManager.mCastState.load(), 1);
  EXPECT_EQ(g_dpExtendTouch.load(), DisplayManager::DpIsExpansionMode());
  EXPECT_GT(client.StopProjection(1), 0);
  EXPECT_EQ(recordManager.mCastState.load(), 0);
  const std::vector<fake::DonglePacket> packets = dongle.PacketsOfType(fake::kDongleProjection);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(fake::GetLe32(packets[0].payload.data() + 32), 2u) << "connection mode";
}

TEST_F(DongleSession, ADpCastRunsOneSlideshowWatcherUntilTheStop) {
  LogLines log;
  const std::string started = "监听PPT是否全屏线程";
  ASSERT_TRUE(client.Open());
  recordManager.mConnectMode = 2;
  // The casting page starts with the projection alone; the dongle's button
  // goes through the record start. Either way one watcher runs.
  link.StartProjection(0, 1920, 1080);
  EXPECT_TRUE(recordManager.mPptWatching.load());
  recordManager.StartRecord(0);
  link.StartProjection(0, 1920, 1080);
  ASSERT_TRUE(log.WaitFor(started, 1, 5000));
  Sleep(300);
  EXPECT_EQ(1u, log.Count(started));

  EXPECT_GT(client.StopProjection(0), 0);
  recordManager.StopRecord(0);
  EXPECT_FALSE(recordManager.mPptWatching.load());
  // The next cast has its watcher again.
  link.StartProjection(0, 1920, 1080);
  EXPECT_TRUE(log.WaitFor(started, 2, 5000));
  recordManager.StopRecord(0);
  EXPECT_FALSE(recordManager.mPptWatching.load());
}

TEST_F(DongleSession, TheAutoOpenClosesAVanishedDongleAndOpensItAgain) {
  MessageRecorderWindow window;
  recordManager.mMainWnd = window.hwnd();
  ASSERT_TRUE(client.Open());
  dongle.SetPlugged(false);
  ASSERT_TRUE(window.WaitFor(WM_HID_CLOSE, 1, 20000));
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(dongle.OpenHandles(), 0);

  dongle.SetPlugged(true);
  dongle.ClearReports();
  recordManager.StartHIDAutoOpen();
  ASSERT_TRUE(window.WaitFor(WM_HID_OPEN, 1, 20000));
  EXPECT_TRUE(client.IsOpen());
  ASSERT_TRUE(dongle.WaitForPackets(fake::kDongleSystemInfo, 1, 10000));
  const fake::Bytes info = dongle.PacketsOfType(fake::kDongleSystemInfo)[0].payload;
  ASSERT_EQ(info.size(), 176u);
  EXPECT_EQ(fake::GetLe32(info.data() + 104), 0x02010100u);
}

TEST_F(DongleSession, ALinkTurnedDpMidRunStartsItsProjectionWhileAStopHoldsTheSession) {
  ASSERT_TRUE(client.Open());
  RecordManager& rm = recordManager;
  rm.mScreenRecoder.mDxgiFailed = true;
  rm.mAudioCaster.SetAudioEnable(0);
  rm.SetReceiverWaitMs(100);
  rm.SetResolution(640, 360);
  bool projected = false;
  {
    // The session lock held as StopRecord holds it while it joins the
    // record thread, which in turn waits for the feed thread.
    nbase::AutoLock hold(rm.mLock);
    rm.mConnectMode = 1;
    rm.StartRecord(0);
    rm.mConnectMode = 2;  // the link turns to DP before the first picture
    // The first picture's projection start comes from the feed thread.
    projected = dongle.WaitForPackets(fake::kDongleProjection, 1, 20000);
  }
  rm.StopRecord(0);
  EXPECT_TRUE(projected) << "the feed thread waited for the session lock";
  EXPECT_FALSE(rm.mPptWatching.load());
}

}  // namespace
}  // namespace dongle_test

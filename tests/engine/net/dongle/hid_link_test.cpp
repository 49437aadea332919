// Finding and opening the dongle, keeping the link alive, the error flags,
// losing the dongle, and closing and reopening (also from inside a handler).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/net/hid_packet_type.h"
#include "engine/net/tv_window_messages.h"
#include "tests/engine/net/dongle/dongle_fixture.h"
#include "tests/engine/net/session/ui_stand_ins.h"

namespace dongle_test {
namespace {

// Drives an HIDClient against a fake dongle to check how the link is found, opened, kept alive,
// marked as failing and closed. The fixture tests change the fake's state or move the test clock
// with Advance, then watch the packets, g_hidErrorFlags, posted window messages and open handles
// that result. The client's background work runs in real time but measures idle time on the test
// clock, so checks that nothing happened need a real Sleep after the clock has moved. The last
// test leaves the fake out and asks the machine's own HID stack.
constexpr uint32_t kIoPending = 997;

TEST_F(DongleTest, OnlyTheDongleWithItsReportLengthIsFound) {
  // Wine's own HID devices, and another interface of the same product whose
  // reports are too short to be the casting one.
  dongle.AddForeignDevice("\\\\?\\hid#vid_845e&pid_0001#mouse", 0x845E, 0x0001, 8);
  dongle.AddForeignDevice("\\\\?\\hid#vid_022b&pid_3001&mi_01#other", 0x022B, 0x3001, 64);
  char path[260] = {};
  ASSERT_EQ(CheckDeviceFound(path, sizeof(path)), 1);
  EXPECT_STREQ(path, fake::FakeDongle::kPath);
  // A successful probe also remembers the path, which Open can then use without a search; the
  // failed probe below empties it again.
  EXPECT_EQ(HidDevicePath(), fake::FakeDongle::kPath);
  EXPECT_EQ(dongle.OpenHandles(), 0) << "probing closes what it opened";

  dongle.SetPlugged(false);
  // Filled with 'x' so that the empty string expected below must have been written by the call.
  std::memset(path, 'x', sizeof(path));
  EXPECT_EQ(CheckDeviceFound(path, sizeof(path)), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(HidDevicePath(), "");
  EXPECT_FALSE(client.Open());
}

TEST_F(DongleTest, ARememberedPathThatStillOpensAnswersAtOnce) {
  SetHidDevicePath(fake::FakeDongle::kPath);
  // Too small for the dongle's path on purpose. The first probe does not write to it, and the last
  // one finds that the path does not fit.
  char path[16];
  std::memset(path, 'x', sizeof(path));
  EXPECT_EQ(CheckDeviceFound(path, sizeof(path)), 1);
  EXPECT_EQ(dongle.EnumerateCalls(), 0);
  EXPECT_EQ(path[0], 'x') << "the out buffer is left alone";

  // Open uses the remembered path without enumerating either.
  ASSERT_TRUE(client.Open());
  EXPECT_EQ(dongle.EnumerateCalls(), 0);
  EXPECT_TRUE(client.Open()) << "already open";
  EXPECT_EQ(dongle.OpenCalls(), 1);

  // A path too long for the caller's buffer is not handed out cut.
  SetHidDevicePath(std::string());
  // With the remembered path emptied, the probe has to search. It still answers 1, so a 1 alone
  // does not promise a path in the buffer.
  EXPECT_EQ(CheckDeviceFound(path, sizeof(path)), 1);
  EXPECT_STREQ(path, "");
}

TEST_F(DongleTest, AnHidStackThatCannotStartFindsNothing) {
  dongle.SetInitFails(true);
  // A null buffer of size 0 is accepted when only the answer matters.
  EXPECT_EQ(CheckDeviceFound(nullptr, 0), 0);
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(dongle.OpenCalls(), 0);
}

TEST_F(DongleTest, KeepAlivesGoOutAfterASecondWithoutWrites) {
  ASSERT_TRUE(client.Open());
  Advance(1000);
  Sleep(200);
  EXPECT_TRUE(dongle.PacketsOfType(fake::kDongleKeepAlive).empty()) << "only after more than 1000 ms";
  // Counters start at 2, so the n-th keep-alive carries n + 1. Waiting for each packet before the
  // next Advance keeps the idle seconds apart; the first one goes out after 1000 + 1001 ms and is
  // still a single packet.
  for (uint32_t counter = 2; counter <= 4; ++counter) {
    Advance(1001);
    ASSERT_TRUE(dongle.WaitForPackets(fake::kDongleKeepAlive, counter - 1, 10000));
  }
  Sleep(200);
  const std::vector<fake::DonglePacket> keepAlives = dongle.PacketsOfType(fake::kDongleKeepAlive);
  ASSERT_EQ(keepAlives.size(), 3u) << "one per idle second";
  for (size_t i = 0; i < keepAlives.size(); ++i) {
    const fake::Bytes& p = keepAlives[i].payload;
    ASSERT_EQ(p.size(), 160u);
    EXPECT_EQ(fake::GetLe32(p.data()), 160u);
    EXPECT_EQ(fake::GetLe32(p.data() + 4), 2u + i);
    // Only the size and the counter are set: 160 - 8 = 152 zero bytes.
    EXPECT_EQ(std::count(p.begin() + 8, p.end(), 0), 152);
  }

  // Regular writes: no keep-alive.
  dongle.ClearReports();
  // Ten steps of 600 ms add up to 6000 ms, but each write restarts the idle time, so it does not
  // get past 1000 ms.
  for (int i = 0; i < 10; ++i) {
    Advance(600);
    ASSERT_GT(client.SendPacket(HID_AUDIO_FRAME, "abc", 3), 0);
    Sleep(30);
  }
  EXPECT_TRUE(dongle.PacketsOfType(fake::kDongleKeepAlive).empty());
}

TEST_F(DongleTest, SilenceOfMoreThanTenSecondsMarksTheLinkUntilInputComes) {
  MessageRecorderWindow window;
  client.SetMainHwnd(window.hwnd());
  // Set before Open so that the silence is counted from here. The counter wraps after 4096 ms, so
  // 10000 ms later it reads 5904, and only an unsigned difference still gives the true elapsed
  // time.
  clock = 0xFFFFF000u;  // the ten seconds run across the tick counter's wrap
  ASSERT_TRUE(client.Open());
  Advance(10000);
  Sleep(200);
  EXPECT_EQ(g_hidErrorFlags.load() & kHidErrorSilent, 0);
  EXPECT_EQ(window.Count(WM_HID_ERROR), 0u);

  // Exactly 10000 ms is still allowed; this one millisecond more crosses the limit.
  Advance(1);
  ASSERT_TRUE(window.WaitFor(WM_HID_ERROR, 3, 10000)) << "posted again on every pass";
  EXPECT_EQ(g_hidErrorFlags.load(), kHidErrorSilent);

  dongle.SendPacket(fake::kDongleKeepAlive, fake::Bytes(160, 0), 1);
  ASSERT_TRUE(Eventually([] { return g_hidErrorFlags.load() == 0; }));
}

TEST_F(DongleTest, PendingWritesFailingFiveTimesInARowMarkTheLink) {
  MessageRecorderWindow window;
  client.SetMainHwnd(window.hwnd());
  LogLines log;
  ASSERT_TRUE(client.Open());

  // Failures of another kind end the packet but do not count.
  // A failed first report gives the 0 bytes written before it.
  dongle.FailWrites(6, 31);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(client.SendPacket(HID_AUDIO_FRAME, "a", 1), 0);
  EXPECT_EQ(g_hidErrorFlags.load(), 0);

  dongle.FailWrites(5, kIoPending);
  // One byte fits one report, so each packet makes one failing write: four leave the flag clear
  // and the fifth sets it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(client.SendPacket(HID_AUDIO_FRAME, "a", 1), 0);
  EXPECT_EQ(g_hidErrorFlags.load(), 0);
  EXPECT_EQ(client.SendPacket(HID_AUDIO_FRAME, "a", 1), 0);
  EXPECT_EQ(g_hidErrorFlags.load(), kHidErrorWritesFail);
  ASSERT_TRUE(window.WaitFor(WM_HID_ERROR, 1, 10000));
  // Five, not eleven: the six earlier failures carried error 31 and did not step the counter.
  EXPECT_EQ(log.Count("Write Fail. Write ret=-1, GetLastError()=997"), 5u);
  EXPECT_EQ(log.Count("hid_error_count++"), 5u);

  EXPECT_EQ(client.SendPacket(HID_AUDIO_FRAME, "a", 1), 4096);
  EXPECT_EQ(g_hidErrorFlags.load(), 0) << "the first good write clears it";

  // A packet whose second report fails gives the bytes of its first report,
  // and its third report is never written.
  dongle.ClearReports();
  // The last argument lets one write through first, so the failure hits the second report.
  dongle.FailWrites(1, 31, 1);
  const fake::Bytes three(3 * 4064, 0x11);
  // The result counts whole reports of 4096 bytes, header and padding included, not the 4064
  // payload bytes in them.
  EXPECT_EQ(client.SendPacket(HID_VIDEO_FRAME, three.data(), static_cast<int32_t>(three.size())), 4096);
  EXPECT_EQ(dongle.Reports().size(), 1u);
  client.Close();
  // Here -1 means nothing was tried, while 0 above meant that the first write failed.
  EXPECT_EQ(client.SendPacket(HID_VIDEO_FRAME, "a", 1), -1) << "a closed link";
}

TEST_F(DongleTest, ALostDongleStartsTheAutoOpenAndEndsTheReader) {
  std::atomic<int> autoOpens{0};
  HIDClientHooks hooks;
  hooks.startAutoOpen = [&] { ++autoOpens; };
  client.SetHooks(hooks);
  ASSERT_TRUE(client.Open());
  // The reader must be seen running first, or the later wait for 0 readers could pass before it
  // had started.
  ASSERT_TRUE(Eventually([&] { return dongle.ReadersNow() == 1; }));
  dongle.SetPlugged(false);
  ASSERT_TRUE(Eventually([&] { return autoOpens.load() >= 1; }));
  ASSERT_TRUE(Eventually([&] { return dongle.ReadersNow() == 0; }));
  // The test clock stands still during this sleep, so passes go by without a second call;
  // Advance(1000) then brings it.
  Sleep(200);
  EXPECT_EQ(autoOpens.load(), 1) << "once per second of absence, not on every pass";
  Advance(1000);
  ASSERT_TRUE(Eventually([&] { return autoOpens.load() == 2; }));
  EXPECT_TRUE(client.IsOpen()) << "closing is the auto-open's decision";
}

TEST_F(DongleTest, AFailedReadEndsTheReaderAndTheSilenceIsReported) {
  HandlerLog log;
  client.AddHandler(HID_TV_REPORT, &HandlerLog::Handler, &log);
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(Eventually([&] { return dongle.ReadersNow() == 1; }));
  dongle.FailNextRead();
  ASSERT_TRUE(Eventually([&] { return dongle.ReadersNow() == 0; }));
  // Sent with no reader left, so the report stays queued. Silence is judged by what was read, and
  // the flag still rises.
  dongle.SendPacket(fake::kDongleTvReport, fake::Bytes(8, 0), 3);
  Advance(10001);
  ASSERT_TRUE(Eventually([] { return g_hidErrorFlags.load() == kHidErrorSilent; }));
  EXPECT_TRUE(log.All().empty());
  EXPECT_TRUE(client.IsOpen());

  // Close and open again: a fresh reader serves the link.
  client.Close();
  EXPECT_EQ(dongle.OpenHandles(), 0);
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(log.WaitFor(1, 10000)) << "the report left waiting is read by the new reader";
  // The queued report counts as input on the new link and clears the flag.
  ASSERT_TRUE(Eventually([] { return g_hidErrorFlags.load() == 0; }));
}

TEST_F(DongleTest, CloseWaitsForAHandlerStillRunning) {
  struct Slow {
    std::atomic<bool> entered{false};
    std::atomic<bool> done{false};
    static int Handler(void* self, HIDClient*, uint32_t, const uint8_t*, uint32_t) {
      auto* slow = static_cast<Slow*>(self);
      slow->entered = true;
      Sleep(300);
      slow->done = true;
      return 0;
    }
  } slow;
  client.AddHandler(HID_TV_REPORT, &Slow::Handler, &slow);
  ASSERT_TRUE(client.Open());
  dongle.SendPacket(fake::kDongleTvReport, fake::Bytes(8, 0), 1);
  // Close must start while the handler is inside its 300 ms sleep, otherwise done would prove
  // nothing about waiting.
  ASSERT_TRUE(Eventually([&] { return slow.entered.load(); }));
  client.Close();
  EXPECT_TRUE(slow.done.load()) << "the device and buffers outlive the handler";
  EXPECT_EQ(dongle.OpenHandles(), 0);
}

TEST_F(DongleTest, CloseDoesNotWaitBeyondItsBoundForAHandlerThatBlocks) {
  HIDClientTimings timings;
  timings.passMs = 10;
  timings.readTimeoutMs = 50;
  // Close may wait 200 ms, far less than the 5000 ms before the releaser acts or the handler's own
  // limit of 20000 ms. That gap is what tells a bounded Close from one that waits.
  timings.closeWaitMs = 200;
  client.SetTimings(timings);
  struct Held {
    // A manual-reset event stays signalled, so it does not matter that it is set twice or which
    // SetEvent comes first.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    ~Held() { CloseHandle(release); }
    static int Handler(void* self, HIDClient*, uint32_t, const uint8_t*, uint32_t) {
      auto* held = static_cast<Held*>(self);
      held->entered = true;
      WaitForSingleObject(held->release, 20000);
      held->left = true;
      return 0;
    }
  } held;
  client.AddHandler(HID_TV_REPORT, &Held::Handler, &held);
  ASSERT_TRUE(client.Open());
  dongle.SendPacket(fake::kDongleTvReport, fake::Bytes(8, 0), 1);
  ASSERT_TRUE(Eventually([&] { return held.entered.load(); }));
  // A Close that waited for the handler would only return once this
  // releases it.
  std::thread releaser([&] {
    Sleep(5000);
    SetEvent(held.release);
  });
  client.Close();
  EXPECT_FALSE(held.left.load()) << "Close waited for the blocked handler";
  EXPECT_FALSE(client.IsOpen());
  SetEvent(held.release);
  // The releaser uses the event handle after its sleep, so it must be joined before held is
  // destroyed and closes that handle.
  releaser.join();
  // After a Close that gave up waiting, the device belongs to the reader until it leaves. Waiting
  // here also keeps held alive until the handler has returned.
  EXPECT_TRUE(dongle.WaitOpenHandlesAtMost(0, 10000)) << "the device closes when the reader leaves";
}

// The connection-state handler's recovery: close and reopen from inside a
// handler, under the write lock.
struct Reopener {
  std::atomic<int> reopened{0};
  std::atomic<bool> openAgain{false};
  static int Handler(void* self, HIDClient* client, uint32_t, const uint8_t*, uint32_t) {
    auto* r = static_cast<Reopener*>(self);
    // Held across both calls, so that no other thread taking this lock can write between the close
    // and the reopen.
    HIDWriteLockGuard hold(client->WriteLock());
    // Handlers run on the reader thread, so this Close cannot wait for that reader to end; the old
    // reader leaves only after the handler returns.
    client->Close();
    r->openAgain = client->Open();
    // Counted last, because the test waits for this and then reads openAgain.
    ++r->reopened;
    return 0;
  }
};

TEST_F(DongleTest, ReopeningFromAHandlerLeavesOneReaderAndOneKeepAlive) {
  Reopener reopener;
  HandlerLog reports;
  client.AddHandler(HID_CONNECTION_STATE, &Reopener::Handler, &reopener);
  client.AddHandler(HID_TV_REPORT, &HandlerLog::Handler, &reports);
  ASSERT_TRUE(client.Open());
  dongle.SendPacket(fake::kDongleConnectionState, fake::Bytes(184, 0), 1);
  ASSERT_TRUE(Eventually([&] { return reopener.reopened.load() == 1; }));
  EXPECT_TRUE(reopener.openAgain.load());
  EXPECT_TRUE(client.IsOpen());
  ASSERT_TRUE(dongle.WaitOpenHandlesAtMost(1, 10000)) << "the old device closes when its reader leaves";

  // Reset only after the old device has closed, so that the brief overlap of old and new reader is
  // not counted.
  dongle.ResetMaxConcurrentReaders();
  for (uint16_t i = 0; i < 5; ++i) dongle.SendPacket(fake::kDongleTvReport, fake::Bytes(8, i), 10 + i);
  ASSERT_TRUE(reports.WaitFor(5, 10000));
  Sleep(300);
  EXPECT_EQ(reports.All().size(), 5u);
  EXPECT_LE(dongle.MaxConcurrentReaders(), 1);

  Advance(1001);
  ASSERT_TRUE(dongle.WaitForPackets(fake::kDongleKeepAlive, 1, 10000));
  Sleep(300);
  const std::vector<fake::DonglePacket> keepAlives = dongle.PacketsOfType(fake::kDongleKeepAlive);
  ASSERT_EQ(keepAlives.size(), 1u) << "only the new link's keep-alive";
  // The reopened link counts from 2 again, as a first link does.
  EXPECT_EQ(fake::GetLe32(keepAlives[0].payload.data() + 4), 2u);
}

TEST(DongleSystemStack, NoDongleOnThisHost) {
  // The real HID stack of this machine: it either cannot start (Wine lacks
  // a function hidapi needs) or lists no casting dongle.
  SetHidTransport(nullptr);
  // Clears any path remembered from an earlier test, so that the answer comes from a search.
  SetHidDevicePath(std::string());
  char path[260] = {};
  EXPECT_EQ(CheckDeviceFound(path, sizeof(path)), 0);
  EXPECT_STREQ(path, "");
  HIDClient client;
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(client.SendTVMessage(8459, "abcd", 4), -1);
}

}  // namespace
}  // namespace dongle_test

// What the dongle sends, put back together by the link's reader thread:
// whole packets to the first handler of their type, and everything broken,
// short, oversized or garbled dropped with a log line while the link goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/engine/net/dongle/dongle_fixture.h"

namespace dongle_test {
namespace {

constexpr uint8_t kProbe = 104;     // the type the probe handler listens to
constexpr int kSettleMs = 300;      // time the reader gets to (wrongly) deliver

fake::Bytes ReportPattern(size_t n, uint8_t seed) {
  fake::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed ^ (i * 13) ^ (i >> 9));
  return b;
}

fake::Bytes Report(uint16_t sequence, uint16_t count, uint16_t index, const fake::Bytes& payload) {
  return fake::MakeDongleReport(kProbe, sequence, count, index, payload);
}

class DongleReceive : public DongleTest {
 protected:
  void SetUp() override {
    DongleTest::SetUp();
    client.AddHandler(kProbe, &HandlerLog::Handler, &probe);
    client.AddHandler(101, &HandlerLog::Handler, &state);
    ASSERT_TRUE(client.Open());
  }
  // A good message after a bad one proves the link went on; it must be the
  // only one delivered.
  void ExpectOnlyTheFollowingMessageArrives(uint16_t sequence) {
    const fake::Bytes good = ReportPattern(300, 0x5A);
    dongle.SendPacket(kProbe, good, sequence);
    ASSERT_TRUE(probe.WaitFor(1, 10000));
    Sleep(kSettleMs);
    const std::vector<Delivered> got = probe.All();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, good);
  }

  LogLines log;
  HandlerLog probe;
  HandlerLog state;
};

TEST_F(DongleReceive, WholePacketsReachTheHandlerOfTheirType) {
  const fake::Bytes big = ReportPattern(10000, 1);
  const fake::Bytes small = ReportPattern(184, 2);
  dongle.SendPacket(kProbe, big, 7);
  dongle.SendPacket(101, small, 8);
  dongle.SendPacket(55, small, 9);  // nobody listens: dropped
  ASSERT_TRUE(probe.WaitFor(1, 10000));
  ASSERT_TRUE(state.WaitFor(1, 10000));
  EXPECT_EQ(probe.All()[0].type, kProbe);
  EXPECT_EQ(probe.All()[0].payload, big);
  EXPECT_NE(probe.All()[0].thread, GetCurrentThreadId()) << "handlers run on the reader thread";
  EXPECT_EQ(state.All()[0].payload, small);
}

TEST_F(DongleReceive, TheFirstRegistrationOfATypeWins) {
  HandlerLog second;
  client.AddHandler(kProbe, &HandlerLog::Handler, &second);
  dongle.SendPacket(kProbe, ReportPattern(20, 3), 1);
  ASSERT_TRUE(probe.WaitFor(1, 10000));
  Sleep(kSettleMs);
  EXPECT_TRUE(second.All().empty());
}

TEST_F(DongleReceive, AMissingFragmentLosesOnlyItsMessage) {
  const fake::Bytes chunk = ReportPattern(4064, 4);
  dongle.SendReport(Report(20, 3, 0, chunk));
  dongle.SendReport(Report(20, 3, 2, chunk));  // fragment 1 never came
  ASSERT_TRUE(log.WaitFor("Ignore 002", 1, 10000));
  ExpectOnlyTheFollowingMessageArrives(21);
}

TEST_F(DongleReceive, AMessageAnnouncingNoFragmentsIsNeverDelivered) {
  dongle.SendReport(Report(30, 0, 0, ReportPattern(100, 5)));
  ExpectOnlyTheFollowingMessageArrives(31);
}

TEST_F(DongleReceive, AStrayFragmentLeavesTheMessageInProgressAlone) {
  const fake::Bytes a = ReportPattern(4064, 6);
  const fake::Bytes b = ReportPattern(4064, 7);
  const fake::Bytes c = ReportPattern(10, 8);
  dongle.SendReport(Report(40, 3, 0, a));
  dongle.SendReport(Report(41, 3, 1, b));  // another packet's fragment
  dongle.SendReport(Report(40, 3, 1, b));
  dongle.SendReport(Report(40, 3, 1, b));  // repeated: out of order
  dongle.SendReport(Report(40, 3, 2, c));
  ASSERT_TRUE(probe.WaitFor(1, 10000));
  fake::Bytes whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  whole.insert(whole.end(), c.begin(), c.end());
  EXPECT_EQ(probe.All()[0].payload, whole);
  EXPECT_EQ(log.Count("Ignore 002"), 2u);
}

TEST_F(DongleReceive, AFragmentWithoutAMessageInProgressIsDropped) {
  dongle.SendReport(Report(0, 2, 1, ReportPattern(50, 9)));
  dongle.SendReport(Report(0, 2, 1, ReportPattern(50, 9)));
  ASSERT_TRUE(log.WaitFor("Ignore 002", 2, 10000));
  ExpectOnlyTheFollowingMessageArrives(1);
}

TEST_F(DongleReceive, BadReportsAreLoggedAndTheLinkGoesOn) {
  struct Case {
    const char* what;
    fake::Bytes report;
    const char* logged;
  };
  fake::Bytes noMagic = Report(50, 1, 0, ReportPattern(40, 1));
  noMagic[4] = 'X';
  fake::Bytes lengthOverRoom = Report(51, 1, 0, ReportPattern(40, 2));
  lengthOverRoom[14] = 0xE1;  // 4065
  lengthOverRoom[15] = 0x0F;
  fake::Bytes lengthOverRead = Report(52, 1, 0, ReportPattern(100, 3));
  lengthOverRead.resize(64);  // claims 100 bytes, carries 32
  fake::Bytes huge = Report(53, 1, 0, ReportPattern(40, 4));
  huge.resize(9000, 0xEE);  // a read never hands over more than the buffer
  fake::Bytes headerLess = Report(54, 1, 0, {});
  headerLess.resize(31);
  const Case cases[] = {
      {"ten bytes", fake::Bytes(10, 0x56), "Ignore short report"},
      {"one byte short of a header", headerLess, "Ignore short report"},
      {"no magic", noMagic, "Ignore 001"},
      {"length over the report's room", lengthOverRoom, "Ignore 003"},
      {"length over the bytes read", lengthOverRead, "Ignore 003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = log.Count(c.logged);
    dongle.SendReport(c.report);
    EXPECT_TRUE(log.WaitFor(c.logged, before + 1, 10000));
  }
  // Random bytes: whatever they claim, nothing is delivered or overrun.
  std::mt19937 random(1234);
  for (int i = 0; i < 50; ++i) {
    fake::Bytes junk(static_cast<size_t>(random() % 4200));
    for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
    if (junk.size() >= 8 && i % 2) std::memcpy(junk.data() + 2, "VOLMAR", 6);
    if (junk.size() >= 2) junk[1] = kProbe;
    dongle.SendReport(junk);
  }
  dongle.SendReport(huge);
  // The huge one is read as a whole 4096-byte report of one fragment:
  // delivered with its own 40 bytes only, and as the only message so far.
  ASSERT_TRUE(probe.WaitFor(1, 10000));
  Sleep(kSettleMs);
  ASSERT_EQ(probe.All().size(), 1u);
  EXPECT_EQ(probe.All()[0].payload, ReportPattern(40, 4));
  const fake::Bytes good = ReportPattern(300, 0x5A);
  dongle.SendPacket(kProbe, good, 60);
  ASSERT_TRUE(probe.WaitFor(2, 10000));
  EXPECT_EQ(probe.All()[1].payload, good);
}

TEST_F(DongleReceive, MessagesStopAtTheLargestSize) {
  // 1572864 bytes exactly: 387 full fragments and 96 bytes.
  constexpr size_t kMax = 0x180000;
  const fake::Bytes largest = ReportPattern(kMax, 10);
  dongle.SendPacket(kProbe, largest, 70);
  ASSERT_TRUE(probe.WaitFor(1, 30000));
  EXPECT_EQ(probe.All()[0].payload, largest);

  // One byte more, announced honestly: dropped on the fragment that would
  // overflow, and nothing of it delivered.
  dongle.SendPacket(kProbe, ReportPattern(kMax + 1, 11), 71);
  ASSERT_TRUE(log.WaitFor("Ignore 004", 1, 30000));
  const fake::Bytes good = ReportPattern(300, 0x5A);
  dongle.SendPacket(kProbe, good, 72);
  ASSERT_TRUE(probe.WaitFor(2, 10000));
  Sleep(kSettleMs);
  ASSERT_EQ(probe.All().size(), 2u);
  EXPECT_EQ(probe.All()[1].payload, good);
}

}  // namespace
}  // namespace dongle_test

// What the PC writes to the dongle, read back by the fake dongle's own
// report parser: fragmentation into 4096-byte reports, sequence numbers,
// packets from two threads, and the PC's own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "engine/net/hid_payloads.h"
#include "tests/engine/net/dongle/dongle_fixture.h"

namespace dongle_test {
namespace {

// Sends packets through an open HIDClient and compares what the fake dongle parsed from the
// written reports with what went in. Pattern supplies payload bytes that depend on their position,
// with i >> 8 breaking the repeat every 256 bytes, so lost or swapped fragments show up in the
// comparison. The fixture opens the link before each of its tests, which then check fragmentation,
// numbering, locking between threads and the layout of the PC's own records. The display mode
// choice is tested alone, without a link.
fake::Bytes Pattern(size_t n, uint8_t seed) {
  fake::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// Reads whole words only and drops a tail of one to three bytes. Writing the bound as i + 4 <=
// size keeps it right for input shorter than a word, where size - 4 would wrap.
std::vector<uint32_t> Words(const fake::Bytes& b) {
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= b.size(); i += 4) w.push_back(fake::GetLe32(b.data() + i));
  return w;
}

class DongleSend : public DongleTest {
 protected:
  void SetUp() override {
    DongleTest::SetUp();
    // A failed assertion in SetUp makes GoogleTest skip the test body, so the tests can rely on an
    // open link.
    ASSERT_TRUE(client.Open());
  }
};

TEST_F(DongleSend, PacketsAreCutIntoFullReportsBehindTheHeader) {
  struct Case {
    size_t length;
    std::vector<uint16_t> fragments;
  };
  // A report has room for 4064 payload bytes, so 4065 spills one byte into a second report. An
  // empty packet still takes one report.
  const Case cases[] = {
      {0, {0}},
      {1, {1}},
      {4064, {4064}},
      {4065, {4064, 1}},
      {3 * 4064 + 5, {4064, 4064, 4064, 5}},
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    dongle.ClearReports();
    const fake::Bytes payload = Pattern(c.length, seed++);
    const int32_t sent = client.SendPacket(12, c.length ? payload.data() : nullptr,
                                           static_cast<int32_t>(c.length));
    // The result counts whole reports: 3 * 4064 + 5 = 12197 payload bytes give 4 * 4096 = 16384.
    EXPECT_EQ(sent, static_cast<int32_t>(4096 * c.fragments.size()));

    const std::vector<fake::DongleReport> reports = dongle.Reports();
    ASSERT_EQ(reports.size(), c.fragments.size());
    fake::Bytes joined;
    for (size_t i = 0; i < reports.size(); ++i) {
      const fake::DongleReport& r = reports[i];
      EXPECT_EQ(r.writtenBytes, 4096u);
      EXPECT_EQ(r.reportId, 8);
      EXPECT_EQ(r.type, 12);
      EXPECT_TRUE(r.magicOk);
      EXPECT_EQ(r.sequence, reports[0].sequence);
      // An empty packet announces 0 fragments although one report is written for it.
      EXPECT_EQ(r.count, c.length ? c.fragments.size() : 0u);
      EXPECT_EQ(r.index, i);
      EXPECT_EQ(r.length, c.fragments[i]);
      EXPECT_TRUE(r.reservedZero);
      EXPECT_TRUE(r.paddingZero);
      joined.insert(joined.end(), r.payload.begin(), r.payload.end());
    }
    EXPECT_EQ(joined, payload);
  }
}

TEST_F(DongleSend, SequenceNumbersCountPacketsAndWrap) {
  // The next number is static, not tied to one client, so it is set here to reach the 16-bit wrap
  // within three packets.
  HIDClient::SetNextSequence(65534);
  const fake::Bytes payload = Pattern(5000, 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(client.SendPacket(11, payload.data(), static_cast<int32_t>(payload.size())), 0);
  }
  const std::vector<fake::DonglePacket> packets = dongle.Packets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].sequence, 65534);
  EXPECT_EQ(packets[1].sequence, 65535);
  EXPECT_EQ(packets[2].sequence, 0);
  for (const fake::DonglePacket& p : packets) {
    // 5000 bytes split into 4064 and 936.
    EXPECT_EQ(p.fragmentLengths.size(), 2u) << "one number per packet, not per report";
    EXPECT_EQ(p.payload, payload);
  }
}

TEST_F(DongleSend, PacketsFromTwoThreadsComeOutAsUnbrokenRuns) {
  constexpr int kEach = 40;
  auto sender = [this](uint8_t type) {
    for (int i = 0; i < kEach; ++i) {
      // The seed moves with i, so each payload shows its place in its own thread's order.
      const fake::Bytes payload = Pattern(9000, static_cast<uint8_t>(type + i));
      client.SendPacket(type, payload.data(), static_cast<int32_t>(payload.size()));
    }
  };
  std::thread a(sender, 11);
  std::thread b(sender, 12);
  a.join();
  b.join();

  const std::vector<fake::DonglePacket> packets = dongle.Packets();
  ASSERT_EQ(packets.size(), 2u * kEach);
  // 9000 bytes take three reports (4064 + 4064 + 872), which makes 240 reports for the 80 packets.
  EXPECT_EQ(dongle.Reports().size(), 3u * 2 * kEach);
  int perType[2] = {0, 0};
  for (size_t i = 0; i < packets.size(); ++i) {
    const fake::DonglePacket& p = packets[i];
    EXPECT_TRUE(p.contiguous) << "packet " << i << " was interleaved";
    if (i > 0) {
      // The cast keeps the comparison right across the wrap, where 65535 is followed by 0.
      EXPECT_EQ(static_cast<uint16_t>(packets[i - 1].sequence + 1), p.sequence);
    }
    const int which = p.type - 11;
    ASSERT_TRUE(which == 0 || which == 1);
    // The threads may alternate in any way, but each one's packets must keep their order, so
    // perType counts the expected seed separately for each type.
    EXPECT_EQ(p.payload, Pattern(9000, static_cast<uint8_t>(p.type + perType[which]++)));
  }
}

TEST_F(DongleSend, ClosedLinkAndBadArgumentsSendNothingWrong) {
  EXPECT_EQ(client.SendPacket(300, "x", 1), -1) << "a type must fit its byte";
  // No payload pointer: nothing is carried and no fragments are announced.
  EXPECT_EQ(client.SendPacket(12, nullptr, 100), 4096);
  ASSERT_EQ(dongle.Reports().size(), 1u);
  EXPECT_EQ(dongle.Reports()[0].count, 0);
  EXPECT_EQ(dongle.Reports()[0].length, 0);

  client.Close();
  dongle.ClearReports();
  EXPECT_EQ(client.SendPacket(12, "x", 1), -1);
  EXPECT_EQ(client.SendTVMessage(8459, "abcd", 4), -1);
  EXPECT_EQ(client.SendSystemInfo(), -1);
  EXPECT_EQ(client.StopProjection(0), -1);
  EXPECT_TRUE(dongle.Reports().empty());
}

TEST_F(DongleSend, ReceiverMessagesTravelWrappedInTheirOwnByteOrder) {
  // No payload: the type and a length of 0.
  ASSERT_GT(client.SendTVMessage(8459, nullptr, 0), 0);
  // A window size: two sizes in network byte order behind the two
  // little-endian wrapper words.
  const uint8_t sizes[8] = {0, 0, 0x07, 0x80, 0, 0, 0x04, 0x38};
  ASSERT_GT(client.SendTVMessage(16391, sizes, 8), 0);
  // A negative length is refused before anything is written, which is why only three packets are
  // counted below.
  EXPECT_EQ(client.SendTVMessage(16391, sizes, -1), -1);
  const fake::Bytes big = Pattern(10000, 9);
  ASSERT_GT(client.SendTVMessage(8194, big.data(), static_cast<int32_t>(big.size())), 0);

  const std::vector<fake::DonglePacket> packets = dongle.PacketsOfType(fake::kDongleTvCommand);
  ASSERT_EQ(packets.size(), 3u);
  // 8459 is 0x210B, low byte first, followed by a length of 0.
  EXPECT_EQ(packets[0].payload, (fake::Bytes{0x0B, 0x21, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(packets[1].payload,
            (fake::Bytes{0x07, 0x40, 0, 0, 8, 0, 0, 0, 0, 0, 0x07, 0x80, 0, 0, 0x04, 0x38}));
  ASSERT_EQ(packets[2].payload.size(), 10008u);
  EXPECT_EQ(fake::GetLe32(packets[2].payload.data()), 8194u);
  EXPECT_EQ(fake::GetLe32(packets[2].payload.data() + 4), 10000u);
  EXPECT_EQ(fake::Bytes(packets[2].payload.begin() + 8, packets[2].payload.end()), big);
  // The 8 wrapper bytes are part of the payload being cut: 10008 = 4064 + 4064 + 1880.
  EXPECT_EQ(packets[2].fragmentLengths.size(), 3u);
}

TEST_F(DongleSend, SystemInfoRecordAsTheDongleReadsIt) {
  HIDSystemInfo info;
  info.osVersion = "10.0.19045.2";
  // 31 two-byte characters and one more: the field keeps 62 bytes, never
  // half a character.
  for (int i = 0; i < 32; ++i) info.productName += "\xC3\xA9";
  info.programVersion = 0x02010300;
  info.userName = "presenter";
  info.displayWidth = 3840;
  info.displayHeight = 2160;
  const HIDBytes record = BuildSystemInfoRecord(info);
  ASSERT_EQ(record.size(), 176u);
  EXPECT_EQ(fake::GetLe32(record.data()), 176u);
  EXPECT_EQ(fake::GetLe32(record.data() + 4), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 8), "10.0.19045.2");
  const std::string product(reinterpret_cast<const char*>(record.data() + 40));
  EXPECT_EQ(product.size(), 62u);
  EXPECT_EQ(record[40 + 62], 0);
  EXPECT_EQ(record[40 + 63], 0);
  EXPECT_EQ(fake::GetLe32(record.data() + 104), 0x02010300u);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 108), "presenter");
  // Width and height are 16-bit values that end the record: 174 + 2 = 176.
  EXPECT_EQ(fake::GetLe16(record.data() + 172), 3840);
  EXPECT_EQ(fake::GetLe16(record.data() + 174), 2160);

  // The same record from this system, through the link.
  HIDClientHooks hooks;
  // The program version comes from this hook and must turn up at offset 104.
  hooks.fileVersionNumber = [] { return 0x01020304u; };
  client.SetHooks(hooks);
  ASSERT_GT(client.SendSystemInfo(), 0);
  const std::vector<fake::DonglePacket> packets = dongle.PacketsOfType(fake::kDongleSystemInfo);
  ASSERT_EQ(packets.size(), 1u);
  const fake::Bytes& sent = packets[0].payload;
  ASSERT_EQ(sent.size(), 176u);
  EXPECT_EQ(fake::GetLe32(sent.data()), 176u);
  EXPECT_EQ(fake::GetLe32(sent.data() + 4), 1u);
  const std::string os(reinterpret_cast<const char*>(sent.data() + 8));
  EXPECT_EQ(std::count(os.begin(), os.end(), '.'), 3) << os;
  EXPECT_EQ(fake::GetLe32(sent.data() + 104), 0x01020304u);
  const int area = fake::GetLe16(sent.data() + 172) * fake::GetLe16(sent.data() + 174);
  // The record may carry a larger size than the current screen, so the screen's area is only a
  // lower bound.
  EXPECT_GE(area, GetSystemMetrics(SM_CXSCREEN) * GetSystemMetrics(SM_CYSCREEN));
}

// The choice depends on list order, not on size: with 3840x2160 listed before 2560x1440, the
// smaller one wins because it is the later of two modes above 1920x1080. The last case shows that
// a greater height alone is enough. With nothing larger, or an empty list, the current mode stays.
TEST(DisplayMode, TheLastListedLargerModeWins) {
  const DisplayModeSize current{1920, 1080};
  struct Case {
    std::vector<DisplayModeSize> modes;
    DisplayModeSize chosen;
  };
  const Case cases[] = {
      {{}, {1920, 1080}},
      {{{800, 600}, {1920, 1080}, {1280, 720}}, {1920, 1080}},
      {{{800, 600}, {3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}}, {2560, 1440}},
      {{{2560, 1440}, {3840, 2160}}, {3840, 2160}},
      {{{2048, 1080}, {1920, 1200}}, {1920, 1200}},
  };
  for (const Case& c : cases) {
    const DisplayModeSize got = ChooseDisplayMode(current, c.modes);
    EXPECT_EQ(got.width, c.chosen.width);
    EXPECT_EQ(got.height, c.chosen.height);
  }
}

TEST_F(DongleSend, ProjectionRecordsCarryTheSessionModes) {
  int captureMode = 1;
  int connectMode = 1;
  std::vector<std::string> events;
  HIDClientHooks hooks;
  // The hooks read the variables by reference, so the mode changes further down take effect
  // without calling SetHooks again.
  hooks.captureMode = [&] { return captureMode; };
  hooks.connectMode = [&] { return connectMode; };
  hooks.onDpProjectionStart = [&] {
    // Noting how many reports exist at the time of the call shows whether the hook ran before or
    // after the write.
    events.push_back("dp start after " + std::to_string(dongle.Reports().size()) + " reports");
  };
  hooks.onDpProjectionStop = [&] {
    events.push_back("dp stop after " + std::to_string(dongle.Reports().size()) + " reports");
  };
  client.SetHooks(hooks);

  client.StartProjection(1, 1280, 720);
  EXPECT_GT(client.StopProjection(5), 0);
  EXPECT_TRUE(events.empty()) << "no DP steps outside DP mode";

  connectMode = 2;
  captureMode = 0;
  client.StartProjection(0, 1920, 1080);
  client.StopProjection(0);
  // Two reports are out from the first start and stop. The DP start hook still sees 2 because its
  // own record comes next, and the stop hook then sees 3.
  EXPECT_EQ(events, (std::vector<std::string>{"dp start after 2 reports", "dp stop after 3 reports"}))
      << "the session hears of it before the record goes out";

  const std::vector<fake::DonglePacket> packets = dongle.PacketsOfType(fake::kDongleProjection);
  ASSERT_EQ(packets.size(), 4u);
  // Nine words make the leading 36. The second word is 1 for a start and 0 for a stop, and the
  // last follows connectMode, 1 here and 2 in the third packet.
  EXPECT_EQ(Words(packets[0].payload), (std::vector<uint32_t>{36, 1, 1280, 720, 0, 1, 0, 1, 1}));
  // A stop carries only its size and its argument, here 5 in the sixth word; the session modes are
  // left at 0.
  EXPECT_EQ(Words(packets[1].payload), (std::vector<uint32_t>{36, 0, 0, 0, 0, 5, 0, 0, 0}));
  EXPECT_EQ(Words(packets[2].payload), (std::vector<uint32_t>{36, 1, 1920, 1080, 0, 0, 0, 0, 2}));
  EXPECT_EQ(Words(packets[3].payload), (std::vector<uint32_t>{36, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Closed: the DP steps still happen; the stop reports the failure.
  client.Close();
  events.clear();
  client.StartProjection(1, 1920, 1080);
  EXPECT_EQ(client.StopProjection(1), -1);
  // One event from the start and one from the stop: connectMode is still 2, and the hooks do not
  // depend on the write succeeding.
  EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace dongle_test

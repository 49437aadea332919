// The dongle's connection-state report as the dongle window takes it: only
// the bytes that came replace the last report's, the decisions follow the
// report alone, texts stay inside their fields.
#include "app/shell/hid_status.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(HidConnectionStateReport, TakesOnlyWhatCame) {
  Bytes full(200, 0);
  Put32(full, 4, 1);
  std::memcpy(full.data() + 8, "room-5", 6);
  std::memcpy(full.data() + 72, "192.168.3.7", 11);
  Put32(full, 140, 2);
  Put32(full, 164, 1);
  Put16(full, 168, 1080);
  Put16(full, 170, 1920);
  Put16(full, 172, 720);
  Put16(full, 174, 1280);
  Put32(full, 180, 3);

  HidConnectionState last = {};
  HidConnectionState s = TakeConnectionState(full.data(), full.size(), &last);
  EXPECT_EQ(s.wifi, 1u);
  EXPECT_STREQ(s.ssid, "room-5");
  EXPECT_EQ(s.connection, 2u);
  EXPECT_EQ(s.dp, 1u);
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_EQ(s.enwidth, 1280);
  EXPECT_EQ(s.enheight, 720);
  EXPECT_EQ(s.auto_pair_state, 3u);
  EXPECT_EQ(std::memcmp(&last, &s, sizeof(s)), 0);
  EXPECT_EQ(ConnectionStateReceiver(s), htonl(0xC0A80307u));

  // Cut before the DP sizes: the report reads zero there, the last one
  // keeps what it had.
  Bytes cut(full.begin(), full.begin() + 170);
  Put32(cut, 4, 0);
  s = TakeConnectionState(cut.data(), cut.size(), &last);
  EXPECT_EQ(s.wifi, 0u);
  EXPECT_EQ(s.height, 1080);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.auto_pair_state, 0u);
  EXPECT_EQ(last.wifi, 0u);
  EXPECT_EQ(last.width, 1920);
  EXPECT_EQ(last.auto_pair_state, 3u);

  // No report (a link error): nothing came, nothing changes.
  s = TakeConnectionState(nullptr, 0, &last);
  EXPECT_EQ(s.connection, 0u);
  EXPECT_EQ(last.connection, 2u);
}

TEST(HidConnectionStateReport, UnterminatedTextsStayInTheirFields) {
  Bytes all(184, 'A');
  HidConnectionState last = {};
  const HidConnectionState s = TakeConnectionState(all.data(), all.size(), &last);
  const std::string line = DescribeConnectionState(s);
  EXPECT_NE(line.find("ssid=" + std::string(64, 'A') + ", ip="), std::string::npos) << line;
  EXPECT_NE(line.find("ip=" + std::string(68, 'A') + ", connection="), std::string::npos) << line;
  EXPECT_EQ(ConnectionStateReceiver(s), INADDR_NONE);
}

}  // namespace

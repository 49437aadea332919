// The readers of the dongle's own packets: every length checked before a
// word is read, texts kept inside their room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/net/hid_payloads.h"
#include "tests/support/fake_wire.h"

namespace {

fake::Bytes Le32s(std::initializer_list<uint32_t> words) {
  fake::Bytes b;
  for (uint32_t w : words) fake::PutLe32(b, w);
  return b;
}

TEST(DonglePayloads, TouchNeedsAllSixWords) {
  const fake::Bytes touch = Le32s({16392, 640, 360, 0, 3, 12});
  HIDTouch t;
  EXPECT_FALSE(ReadTouch(touch.data(), 23, &t));
  EXPECT_FALSE(ReadTouch(nullptr, 24, &t));
  ASSERT_TRUE(ReadTouch(touch.data(), touch.size(), &t));
  EXPECT_EQ(t.eventType, 16392u);
  EXPECT_EQ(t.x, 640);
  EXPECT_EQ(t.y, 360);
  EXPECT_EQ(t.IdAndSize(), (12ull << 32) | 3u);
  const fake::Bytes negative = Le32s({16393, 0xFFFFFFF6u, 5, 0, 0, 0});
  ASSERT_TRUE(ReadTouch(negative.data(), negative.size(), &t));
  EXPECT_EQ(t.x, -10);
}

TEST(DonglePayloads, WrappedReceiverMessageMustHoldWhatItClaims) {
  struct Case {
    fake::Bytes bytes;
    bool ok;
    uint32_t length;
  };
  fake::Bytes withPayload = Le32s({14, 3});
  withPayload.insert(withPayload.end(), {1, 2, 3});
  fake::Bytes trailing = withPayload;
  trailing.push_back(9);  // bytes past the claimed length are not the message's
  const Case cases[] = {
      {{}, false, 0},
      {Le32s({14}), false, 0},
      {Le32s({14, 0}), true, 0},
      {Le32s({14, 1}), false, 0},
      {Le32s({14, 0xFFFFFFFFu}), false, 0},
      {withPayload, true, 3},
      {trailing, true, 3},
  };
  for (const Case& c : cases) {
    HIDTvReport r;
    EXPECT_EQ(ReadTvReport(c.bytes.data(), c.bytes.size(), &r), c.ok) << c.bytes.size();
    if (c.ok) {
      EXPECT_EQ(r.type, 14u);
      EXPECT_EQ(r.length, c.length);
      if (c.length) {
        EXPECT_EQ(r.payload[0], 1);
      }
    }
  }
}

// The dongle-mode dispatcher's reading: a length word beyond the payload is
// cut to what came.
TEST(DonglePayloads, DispatchedReceiverMessageIsCutToWhatCame) {
  struct Case {
    fake::Bytes bytes;
    bool ok;
    uint32_t length;
  };
  fake::Bytes eight = Le32s({4102, 8});
  eight.insert(eight.end(), {0, 0, 1, 2, 0, 0, 0, 7});
  fake::Bytes overclaim = Le32s({4102, 1000});
  overclaim.insert(overclaim.end(), {0, 0, 0, 5, 1});
  const Case cases[] = {
      {{}, false, 0},
      {Le32s({14}), false, 0},
      {Le32s({14, 0}), true, 0},
      {Le32s({14, 0xFFFFFFFFu}), true, 0},
      {eight, true, 8},
      {overclaim, true, 5},
  };
  for (const Case& c : cases) {
    HIDTvMessage m;
    ASSERT_EQ(ReadTvMessage(c.bytes.data(), c.bytes.size(), &m), c.ok) << c.bytes.size();
    if (!c.ok) continue;
    EXPECT_EQ(m.length, c.length);
    EXPECT_EQ(m.message, c.bytes.data() + 8);
  }
}

TEST(DonglePayloads, VideoParamAndShareControl) {
  const fake::Bytes param = Le32s({0, 1920, 1080, 5, 40});
  HIDVideoQuality q;
  EXPECT_FALSE(ReadVideoParam(param.data(), 19, &q));
  ASSERT_TRUE(ReadVideoParam(param.data(), param.size(), &q));
  EXPECT_EQ(q.width, 1920);
  EXPECT_EQ(q.height, 1080);
  EXPECT_EQ(q.qualityType, 5);
  EXPECT_EQ(q.frameRate, 40);

  const fake::Bytes share = Le32s({0, 0xFFFFFFFFu, 1280, 720, 1, 10});
  HIDShareCtrl s;
  EXPECT_FALSE(ReadShareCtrl(share.data(), 23, &s));
  ASSERT_TRUE(ReadShareCtrl(share.data(), share.size(), &s));
  EXPECT_EQ(s.msg, -1);
  EXPECT_EQ(s.quality.width, 1280);
  EXPECT_EQ(s.quality.frameRate, 10);
}

TEST(DonglePayloads, ConnectionStateReadsOnlyWhatCame) {
  fake::Bytes full(200, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) full[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    full[at] = static_cast<uint8_t>(v);
    full[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put32(4, 1);
  std::memcpy(full.data() + 8, "room-5", 6);
  std::memcpy(full.data() + 72, "192.168.3.7", 11);
  put32(140, 2);
  put32(164, 1);
  put16(168, 1080);
  put16(170, 1920);
  put16(172, 720);
  put16(174, 1280);
  put32(180, 3);

  HIDConnectionState s = ReadConnectionState(full.data(), full.size());
  EXPECT_EQ(s.taken, 184u);
  EXPECT_EQ(s.wifi, 1u);
  EXPECT_EQ(s.ssid, "room-5");
  EXPECT_EQ(s.ip, "192.168.3.7");
  EXPECT_EQ(s.connection, 2u);
  EXPECT_EQ(s.dp, 1u);
  EXPECT_EQ(s.dpWidth, 1920);
  EXPECT_EQ(s.dpHeight, 1080);
  EXPECT_EQ(s.enWidth, 1280);
  EXPECT_EQ(s.enHeight, 720);
  EXPECT_EQ(s.autoPairState, 3u);

  // Cut before the DP sizes: they read as zero, nothing past the end.
  s = ReadConnectionState(full.data(), 170);
  EXPECT_EQ(s.taken, 170u);
  EXPECT_EQ(s.dpHeight, 1080);
  EXPECT_EQ(s.dpWidth, 0);
  EXPECT_EQ(s.enWidth, 0);
  EXPECT_EQ(s.autoPairState, 0u);

  // Texts without a terminator stop at their room.
  fake::Bytes unterminated(184, 'A');
  s = ReadConnectionState(unterminated.data(), unterminated.size());
  EXPECT_EQ(s.ssid.size(), 64u);
  EXPECT_EQ(s.ip.size(), 64u);
  EXPECT_EQ(ReadConnectionState(nullptr, 0).taken, 0u);
}

TEST(DonglePayloads, KeepAliveIsAnsweredOnceWithItsCounter) {
  fake::Bytes from(160, 0);
  from[0] = 160;
  from[4] = 7;
  HIDBytes answer;
  ASSERT_TRUE(KeepAliveAnswer(from.data(), from.size(), &answer));
  ASSERT_EQ(answer.size(), 160u);
  EXPECT_EQ(fake::GetLe32(answer.data() + 4), 7u);
  EXPECT_EQ(fake::GetLe32(answer.data() + 8), 7u);
  EXPECT_FALSE(KeepAliveAnswer(answer.data(), answer.size(), &answer)) << "an answer is not answered";
  EXPECT_FALSE(KeepAliveAnswer(from.data(), 11, &answer));

  const HIDBytes own = BuildKeepAlive(2);
  ASSERT_EQ(own.size(), 160u);
  EXPECT_EQ(fake::GetLe32(own.data()), 160u);
  EXPECT_EQ(fake::GetLe32(own.data() + 4), 2u);
  EXPECT_EQ(std::count(own.begin() + 8, own.end(), 0), 152);
}

TEST(DonglePayloads, QueryFileAnswer) {
  const fake::Bytes answer = Le32s({40, 1, 3, 0x00020001});
  uint32_t id = 0;
  uint32_t version = 0;
  EXPECT_FALSE(ReadQueryFileAnswer(answer.data(), 15, &id, &version));
  ASSERT_TRUE(ReadQueryFileAnswer(answer.data(), answer.size(), &id, &version));
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(version, 0x00020001u);
}

}  // namespace

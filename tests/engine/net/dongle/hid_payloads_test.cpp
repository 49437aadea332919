// The readers of the dongle's own packets: every length checked before a
// word is read, texts kept inside their room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/net/hid_payloads.h"
#include "tests/support/fake_wire.h"

namespace {

// Feeds hand-built little-endian packets to the payload readers and checks what they return for
// full, short and overclaiming input. Le32s builds most of these packets from word lists; many
// short cases pass a smaller length for the same buffer, so the length argument alone must stop
// the reader. ReadTouch refuses short input, ReadTvMessage needs its two leading words and then
// clips the text, and ReadVideoParam and ReadShareCtrl return false yet still fill in the words
// that came.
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
  // The fifth word is the low half and the sixth the high half: 3 and 12 give 12 * 2^32 + 3.
  EXPECT_EQ(t.IdAndSize(), (12ull << 32) | 3u);
  const fake::Bytes negative = Le32s({16393, 0xFFFFFFF6u, 5, 0, 0, 0});
  ASSERT_TRUE(ReadTouch(negative.data(), negative.size(), &t));
  EXPECT_EQ(t.x, -10);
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
  // The overclaiming packet has 13 bytes, so 13 - 8 = 5 remain of the claimed 1000. The claim of
  // 0xFFFFFFFF guards against adding the 8 header bytes in 32 bits, which would wrap to 7.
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
    // The message points into the caller's bytes, which must outlive it.
    EXPECT_EQ(m.message, c.bytes.data() + 8);
  }
}

TEST(DonglePayloads, VideoParamAndShareControl) {
  const fake::Bytes param = Le32s({0, 1920, 1080, 5, 40});
  HIDVideoQuality q;
  // Short: read as zeros beyond its end, as the handlers take it.
  EXPECT_FALSE(ReadVideoParam(param.data(), 12, &q));
  EXPECT_EQ(q.height, 1080);
  EXPECT_EQ(q.qualityType, 0);
  EXPECT_EQ(q.frameRate, 0);
  ASSERT_TRUE(ReadVideoParam(param.data(), param.size(), &q));
  EXPECT_EQ(q.width, 1920);
  EXPECT_EQ(q.height, 1080);
  EXPECT_EQ(q.qualityType, 5);
  EXPECT_EQ(q.frameRate, 40);

  const fake::Bytes share = Le32s({0, 0xFFFFFFFFu, 1280, 720, 1, 10});
  HIDShareCtrl s;
  EXPECT_FALSE(ReadShareCtrl(share.data(), 8, &s));
  EXPECT_EQ(s.msg, -1);
  EXPECT_EQ(s.quality.width, 0);
  EXPECT_FALSE(ReadShareCtrl(nullptr, 0, &s));
  EXPECT_EQ(s.msg, 0);
  ASSERT_TRUE(ReadShareCtrl(share.data(), share.size(), &s));
  EXPECT_EQ(s.msg, -1);
  EXPECT_EQ(s.quality.width, 1280);
  EXPECT_EQ(s.quality.frameRate, 10);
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
  // The answer carries its counter at offset 8 too, where the request had 0. That word ends at
  // byte 12, so 11 bytes are refused below.
  EXPECT_FALSE(KeepAliveAnswer(answer.data(), answer.size(), &answer)) << "an answer is not answered";
  EXPECT_FALSE(KeepAliveAnswer(from.data(), 11, &answer));

  const HIDBytes own = BuildKeepAlive(2);
  ASSERT_EQ(own.size(), 160u);
  EXPECT_EQ(fake::GetLe32(own.data()), 160u);
  EXPECT_EQ(fake::GetLe32(own.data() + 4), 2u);
  EXPECT_EQ(std::count(own.begin() + 8, own.end(), 0), 152);
}

}  // namespace

// The session client's readers of receiver payloads: bounded by the length
// they are given, in the byte order each message uses.
#include "engine/net/receiver_payloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The first four bytes are 0x0102 read big-endian and 0x02010000 read little-endian, so a wrong
// byte order shows at once. Only whole words count: length 7 gives one, length 9 gives two and
// ignores the last byte. Words not present stay zero.
TEST(ReceiverPayloads, LeadingWordsInTheMessagesOrder) {
  const Bytes two = {0, 0, 1, 2, 0, 0, 0, 7, 9};
  struct Case {
    uint32_t type;
    int length;
    int count;
    uint32_t first;
    uint32_t second;
  } cases[] = {
      {TYPE_SPLIT_SCREEN, 0, 0, 0, 0},
      {TYPE_SPLIT_SCREEN, 3, 0, 0, 0},
      {TYPE_SPLIT_SCREEN, 4, 1, 0x0102, 0},
      {TYPE_TV_MIRROR_SIZE, 7, 1, 0x0102, 0},
      {TYPE_TV_MIRROR_SIZE, 9, 2, 0x0102, 7},
      {TYPE_KEY_EVENT, 4, 1, 0x02010000, 0},  // the key is little-endian
      {TYPE_EDITION, -4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " of " + std::to_string(c.length));
    const MessageWords w = ReadMessageWords(c.type, two.data(), c.length);
    EXPECT_EQ(w.count, c.count);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.second, c.second);
  }
  EXPECT_EQ(ReadMessageWords(TYPE_EDITION, nullptr, 8).count, 0);
}

TEST(ReceiverPayloads, ServerInfoKeepsAtMost128BytesAndAnUnterminatedName) {
  // No zero ends the name, which starts at byte 40, so it runs to the 128-byte limit: 128 - 40 =
  // 88 characters.
  Bytes info(200, 'n');
  info[4] = 3;  // OS type, little-endian
  info[5] = info[6] = info[7] = 0;
  const ServerInfoRecord full = ReadServerInfo(info.data(), static_cast<int>(info.size()));
  EXPECT_EQ(full.kept.size(), 128u);
  EXPECT_EQ(full.osType, 3u);
  EXPECT_EQ(full.name, std::string(88, 'n')) << "the name ends where the kept bytes end";

  // Now the name is bytes 40 to 43. A 40-byte payload ends just before it, and a 7-byte one cuts
  // the OS type in bytes 4 to 7, which then reads as 0.
  info[44] = 0;
  EXPECT_EQ(ReadServerInfo(info.data(), 50).name, "nnnn");
  EXPECT_EQ(ReadServerInfo(info.data(), 40).name, "");
  EXPECT_EQ(ReadServerInfo(info.data(), 7).osType, 0u);
  EXPECT_TRUE(ReadServerInfo(nullptr, 100).kept.empty());
  EXPECT_TRUE(ReadServerInfo(info.data(), -1).kept.empty());
}

TEST(ReceiverPayloads, TouchVideoParameterAndCode) {
  // Five little-endian 32-bit words need 20 bytes, so 19 are refused; 0xFFFFFFF6 as a signed value
  // is -10.
  Bytes touch = {1, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0};
  TouchRecord t;
  EXPECT_FALSE(ReadTouchRecord(touch.data(), 19, &t));
  ASSERT_TRUE(ReadTouchRecord(touch.data(), 20, &t));
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(t.y, -10);
  EXPECT_EQ(t.touchId, 2);
  EXPECT_EQ(t.word4, 9u);

  uint8_t record[kVideoParamSize];
  // The 0xEE fill makes any byte the reader leaves unwritten differ from the expected zero.
  std::fill(record, record + kVideoParamSize, 0xEE);
  ReadVideoParamRecord(touch.data(), 3, record);
  EXPECT_EQ(Bytes(record, record + 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(record[kVideoParamSize - 1], 0) << "zeros beyond a short payload";

  const std::string code = "AB12CD99";
  EXPECT_EQ(ReadScreenCode(reinterpret_cast<const uint8_t*>(code.data()), 8), L"AB12CD");
  EXPECT_EQ(ReadScreenCode(reinterpret_cast<const uint8_t*>("A\0BCDEF"), 7), L"A");
  EXPECT_EQ(PayloadText(reinterpret_cast<const uint8_t*>(code.data()), 3), "AB1");
}

}  // namespace

/*
 * Checks how discovery replies are parsed, how the local address tables are filled and refreshed,
 * and what a discovery pass does without sockets. The parser tests build a datagram by hand or
 * with the fake receiver's writer, send it through one helper with a fixed sender and time, and
 * read the resulting record. The table tests replace the adapter list through the config. Those
 * tables outlive the sockets and the config, so each of these tests clears them before it starts
 * and again at its end.
 */
#include "engine/net/lan_discovery.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_discovery.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays out a reply as two magic bytes, one more byte, the name, '&', the optional 16 id bytes with
// a flag byte, '&', the code length and the code. Without the id block the two '&' stand side by
// side. "Hall1" with a six-character code takes 17 bytes, or 34 with the block. codeLength is
// written as given and need not match the code, which lets the tests announce a wrong length.
Bytes Reply(const std::string& name, bool withId, int codeLength, const std::string& code) {
  Bytes b = {0x24, 0x11, 0x7F};
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0x26);
  if (withId) {
    for (uint8_t i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(0xA0 + i));
    b.push_back(0x5C);
  }
  b.push_back(0x26);
  // The length travels as one signed byte: -6 is sent as 0xFA and -128 as 0x80.
  b.push_back(static_cast<uint8_t>(static_cast<int8_t>(codeLength)));
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

// The port is stored in network order, as a received address would have it, so the tests read it
// back with ntohs.
sockaddr_in From(const char* ip) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(6666);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// Parses from a heap block of exactly the datagram's size.
bool Parse(const Bytes& datagram, ReceiverInfo* info) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[datagram.size() + 1]);
  // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
  // bytes.
  if (!datagram.empty()) std::memcpy(exact.get(), datagram.data(), datagram.size());
  return ParseDiscoveryReply(exact.get(), static_cast<int>(datagram.size()), From("10.0.0.9"), 4242, info);
}

TEST(ParseDiscoveryReply, RepliesWithAndWithoutTheIdBlock) {
  ReceiverInfo info;
  ASSERT_TRUE(Parse(Reply("Hall1", true, 6, "K3X9QZ"), &info));
  EXPECT_STREQ(info.name, L"Hall1");
  EXPECT_STREQ(info.code, L"K3X9QZ");
  EXPECT_STREQ(info.ipText, L"10.0.0.9");
  EXPECT_EQ(info.lastSeen, 4242u);
  EXPECT_EQ(info.flagByte, 0x5C);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(info.idBytes[i], 0xA0 + i);
  EXPECT_EQ(ntohs(info.address.sin_port), 6666);

  // The same record is used again on purpose: the flag and id bytes of the first reply must be
  // gone, not left over, when the second has no id block.
  ASSERT_TRUE(Parse(Reply("Hall1", false, 6, "K3X9QZ"), &info));
  EXPECT_STREQ(info.name, L"Hall1");
  EXPECT_STREQ(info.code, L"K3X9QZ");
  EXPECT_EQ(info.flagByte, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(info.idBytes[i], 0);
}

// Replies built by the fake receiver's own writer, and probes the reader
// must not take for replies.
TEST(ParseDiscoveryReply, ReadsTheFakeReceiversReplies) {
  const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ReceiverInfo info;
  // The name goes out as UTF-8, where C3 A9 is one character, and must come back as the single
  // wide character 00E9.
  fake::Bytes withId = fake::BuildDiscoveryReply("Salle \xC3\xA9t\xC3\xA9", "Q7W2ZK", id, 0xE1);
  ASSERT_TRUE(Parse(withId, &info));
  EXPECT_STREQ(info.name, L"Salle \u00E9t\u00E9");
  EXPECT_STREQ(info.code, L"Q7W2ZK");
  EXPECT_EQ(info.flagByte, 0xE1);
  EXPECT_EQ(info.idBytes[15], 16);

  fake::Bytes plain = fake::AnswerProbe(kDiscoveryProbe, sizeof(kDiscoveryProbe), "Room", "ABCDEF");
  ASSERT_TRUE(Parse(plain, &info));
  EXPECT_STREQ(info.name, L"Room");
  EXPECT_STREQ(info.code, L"ABCDEF");
  EXPECT_EQ(info.flagByte, 0);

  // Our probe is what the fake answers, and it is no reply itself.
  EXPECT_TRUE(fake::IsDiscoveryProbe(kDiscoveryProbe, sizeof(kDiscoveryProbe)));
  EXPECT_FALSE(Parse(Bytes(kDiscoveryProbe, kDiscoveryProbe + 6), &info));
}

// The two magic bytes and a third byte are enough for a reply; whatever is missing after them
// reads as empty. A code length that is negative or runs past the end costs only the code: 7 with
// six bytes left gives an empty code, while the name stays. A length of 8 with eight bytes present
// is valid, but the code is cut to six characters.
TEST(ParseDiscoveryReply, BadLengthsAndShortDatagrams) {
  struct Case {
    const char* what;
    Bytes datagram;
    bool isReply;
    const wchar_t* name;
    const wchar_t* code;
  } cases[] = {
      {"negative code length", Reply("Hall1", true, -6, "K3X9QZ"), true, L"Hall1", L""},
      {"code length -128", Reply("Hall1", false, -128, "K3X9QZ"), true, L"Hall1", L""},
      {"code length past the end", Reply("Hall1", true, 7, "K3X9QZ"), true, L"Hall1", L""},
      {"code length 127", Reply("Hall1", false, 127, "K3X9QZ"), true, L"Hall1", L""},
      {"code length 0", Reply("Hall1", false, 0, "K3X9QZ"), true, L"Hall1", L""},
      {"code longer than 6", Reply("Hall1", false, 8, "ABCDEFGH"), true, L"Hall1", L"ABCDEF"},
      {"ends after the name", Bytes{0x24, 0x11, 0, 'N', 'a', 'm', 'e'}, true, L"Name", L""},
      {"ends after the '&'", Bytes{0x24, 0x11, 0, 'N', 0x26}, true, L"N", L""},
      {"ends after the second '&'", Bytes{0x24, 0x11, 0, 'N', 0x26, 0x26}, true, L"N", L""},
      {"empty name", Bytes{0x24, 0x11, 0}, true, L"", L""},
      {"two bytes", Bytes{0x24, 0x11}, false, L"", L""},
      {"empty", Bytes{}, false, L"", L""},
      {"our own probe", Bytes{0x24, 0x10, 0x01, 0, 0, 0}, false, L"", L""},
      {"other magic", Bytes{0x23, 0x11, 0, 'x'}, false, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverInfo info;
    // Preset so that both outcomes show: a reply must overwrite it, even with an empty name, and a
    // refused datagram must leave it alone.
    std::wcscpy(info.name, L"old");
    EXPECT_EQ(Parse(c.datagram, &info), c.isReply);
    if (c.isReply) {
      EXPECT_STREQ(info.name, c.name);
      EXPECT_STREQ(info.code, c.code);
    } else {
      EXPECT_STREQ(info.name, L"old");  // untouched
    }
  }
}

TEST(ParseDiscoveryReply, LongAndNonUtf8Names) {
  ReceiverInfo info;
  ASSERT_TRUE(Parse(Reply(std::string(200, 'n'), false, 6, "AAAAAA"), &info));
  // Cut to what the record holds, and shown to be cut.
  EXPECT_EQ(std::wstring(info.name), std::wstring(38, L'n') + L"\u2026");
  // What is shown is the whole name, up to the 159 bytes read of it.
  EXPECT_EQ(std::wstring(info.longName), std::wstring(159, L'n'));
  EXPECT_EQ(ReceiverDisplayName(info), std::wstring(159, L'n'));
  // 39 characters are kept whole, while the 200 above became 38 and an ellipsis, again 39 in all.
  ASSERT_TRUE(Parse(Reply(std::string(39, 'n'), false, 6, "AAAAAA"), &info));
  EXPECT_EQ(std::wstring(info.name), std::wstring(39, L'n'));
  EXPECT_EQ(ReceiverDisplayName(info), std::wstring(39, L'n'));
  EXPECT_STREQ(info.code, L"AAAAAA");
  // Names alike in their first 60 characters stay apart.
  const std::string stem(60, 'r');
  ASSERT_TRUE(Parse(Reply(stem + " 21", false, 6, "AAAAAA"), &info));
  // At 63 characters the name is too long for the short field, so the " 21" that tells it apart
  // can only come from the long one.
  EXPECT_EQ(ReceiverDisplayName(info), std::wstring(60, L'r') + L" 21");

  ASSERT_TRUE(Parse(Reply("\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", false, 6, "AAAAAA"), &info));  // 会议室
  EXPECT_STREQ(info.name, L"\u4F1A\u8BAE\u5BA4");

  // FF and FE never occur in valid UTF-8. The test leaves open what is shown for them; it asks
  // only that the name stays within its field and that the code behind it is still found.
  ASSERT_TRUE(Parse(Reply("bad\xFF\xFEname", false, 6, "AAAAAA"), &info));
  EXPECT_LT(std::wcslen(info.name), 40u);
  EXPECT_STREQ(info.code, L"AAAAAA");
}

// The address tables from an adapter list given by the test. Whether a
// socket binds to these made-up addresses depends on the host (Wine may
// bind one once sockets are started); a socket there is bound to a listed
// address, never to the any-address, and Close keeps none.
TEST(CreateDiscoverySockets, FillsTheAddressTables) {
  ClearLocalAddressTables();
  DiscoveryConfig config;
  // The any-address must be skipped, and two of the other three share their first number.
  config.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"192.168.1.5", "255.255.255.0"});
    out->push_back({"0.0.0.0", "0.0.0.0"});
    out->push_back({"10.0.0.7", "255.0.0.0"});
    out->push_back({"192.168.7.9", "255.255.0.0"});
    return true;
  };
  DiscoverySockets sockets = CreateDiscoverySockets(config);
  EXPECT_EQ(sockets.Count(), sockets.BoundAddresses().size());
  for (const std::string& bound : sockets.BoundAddresses()) {
    EXPECT_TRUE(bound == "192.168.1.5" || bound == "10.0.0.7" || bound == "192.168.7.9") << bound;
  }
  sockets.Close();
  EXPECT_EQ(sockets.Count(), 0u);
  EXPECT_TRUE(sockets.BoundAddresses().empty());
  // Closing the sockets leaves the tables filled. Heads are the first numbers of the addresses,
  // each kept once in the order first met: 192, 10, then 192 again, which adds nothing.
  EXPECT_EQ(GetIPHeadList(), (std::vector<std::string>{"192", "10"}));
  std::map<std::string, std::string> masks = GetLocalAddressMasks();
  EXPECT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks["192.168.1.5"], "255.255.255.0");
  EXPECT_EQ(masks["10.0.0.7"], "255.0.0.0");
  EXPECT_EQ(masks.count("0.0.0.0"), 0u);

  in_addr peer{};
  inet_pton(AF_INET, "192.168.1.77", &peer);
  EXPECT_TRUE(IsOnLocalNetwork(peer.s_addr));
  inet_pton(AF_INET, "10.200.3.4", &peer);
  EXPECT_TRUE(IsOnLocalNetwork(peer.s_addr));
  inet_pton(AF_INET, "172.16.0.1", &peer);
  EXPECT_FALSE(IsOnLocalNetwork(peer.s_addr));

  // A later pass adds: an existing entry keeps its mask.
  config.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"192.168.1.5", "255.0.0.0"});
    out->push_back({"172.16.0.2", "255.255.0.0"});
    return true;
  };
  sockets = CreateDiscoverySockets(config);
  masks = GetLocalAddressMasks();
  EXPECT_EQ(masks["192.168.1.5"], "255.255.255.0");
  EXPECT_EQ(GetIPHeadList(), (std::vector<std::string>{"192", "10", "172"}));
  ClearLocalAddressTables();
  EXPECT_TRUE(GetIPHeadList().empty());
}

// After a network change the refresh (no socket opened) leaves exactly the
// addresses the PC has now: one it lost is never handed to a receiver.
TEST(RefreshLocalAddressTables, KeepsOnlyTheCurrentAddresses) {
  ClearLocalAddressTables();
  DiscoveryConfig config;
  config.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"192.168.1.5", "255.255.255.0"});
    out->push_back({"10.0.0.7", "255.0.0.0"});
    return true;
  };
  RefreshLocalAddressTables(config);
  config.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"192.168.1.5", "255.255.0.0"});
    out->push_back({"172.16.0.2", "255.255.0.0"});
    return true;
  };
  RefreshLocalAddressTables(config);
  const std::map<std::string, std::string> expected = {{"172.16.0.2", "255.255.0.0"},
                                                      {"192.168.1.5", "255.255.0.0"}};
  EXPECT_EQ(GetLocalAddressMasks(), expected);
  EXPECT_EQ(GetIPHeadList(), (std::vector<std::string>{"192", "172"}));
  in_addr peer{};
  inet_pton(AF_INET, "10.0.0.9", &peer);
  EXPECT_FALSE(IsOnLocalNetwork(peer.s_addr));

  // An adapter list that cannot be read changes nothing.
  config.listAddresses = [](std::vector<LocalAddress>*) { return false; };
  RefreshLocalAddressTables(config);
  EXPECT_EQ(GetLocalAddressMasks(), expected);
  ClearLocalAddressTables();
}

// A pass with nothing to listen on still reports back once, with null. Null and non-null calls are
// counted apart, so an extra call of either kind would show.
TEST(DiscoverOnce, NoSocketsGiveOneNullCallback) {
  DiscoverySockets none;
  DiscoveryConfig config;
  config.idleSleepMs = 1;
  int nulls = 0, records = 0;
  DiscoverOnce(none, [&](const ReceiverInfo* info) { info ? ++records : ++nulls; }, config);
  EXPECT_EQ(nulls, 1);
  EXPECT_EQ(records, 0);
}

}  // namespace

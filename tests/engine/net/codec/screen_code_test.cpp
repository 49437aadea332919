/*
 * Checks how a six-character screen code and the first octet of a local address turn into a
 * receiver's IPv4 address, and how a receiver's entered code is judged against the announced one.
 * The decoding tests take literal codes or codes from the fake encoder and compare the result as
 * dotted text. The map tests depend on two globals, the current code and the check switch, which
 * their fixture saves and restores around each test. The remaining tests cover the label reset
 * hook and small helpers for address text, character conversion and command packing.
 */
#include "engine/net/screen_code_map.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/net/ip_text_util.h"
#include "tests/support/fake_discovery.h"

namespace {

// A failure comes back as "(none)", which no address prints as, so one comparison checks both the
// return value and the address.
std::string DecodeToText(const char* head, const std::wstring& code) {
  in_addr address{};
  if (!DecodeScreenCode(head, code.c_str(), &address)) return "(none)";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

// Widens byte by byte, which is right only for ASCII text such as the codes.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Each character counts by its distance from the first one, modulo the 36 characters 0-9 and A-Z.
// In 0V0001, V lies 31 places on and gives 31 * 8 = 248 in the second octet. In ZUZZZ0, U is 30 -
// 35 + 36 = 31 places on and the final 0 is 0 - 35 + 36 = 1. Six equal characters are all at
// distance zero, so KKKKKK decodes like 000000.
TEST(DecodeScreenCode, WorkedExamples) {
  EXPECT_EQ(DecodeToText("192", L"000000"), "192.0.0.0");
  EXPECT_EQ(DecodeToText("192", L"KKKKKK"), "192.0.0.0");
  // c1 lies 31 places after c0, c5 one place after it.
  EXPECT_EQ(DecodeToText("192", L"0V0001"), "192.248.0.1");
  // The same distances counted around the end of the alphabet.
  EXPECT_EQ(DecodeToText("192", L"ZUZZZ0"), "192.248.0.1");
}

// The head is the first octet of a local address, so one code decodes on a
// 10.x network as well as on a 192.168.x one.
TEST(DecodeScreenCode, HeadsOfLocalAddresses) {
  // The code carries only the lower three octets, here 168.1.5; the head supplies the first.
  std::wstring code = Wide(fake::EncodeScreenCode(0xC0A80105u));  // 192.168.1.5
  EXPECT_EQ(DecodeToText("192", code), "192.168.1.5");
  EXPECT_EQ(DecodeToText("10", code), "10.168.1.5");
  EXPECT_EQ(DecodeToText("172", code), "172.168.1.5");
  EXPECT_EQ(DecodeToText("1", code), "1.168.1.5");
}

// Codes announced by receivers (the fake's encoder, written apart from the
// decoder) decode back to the receiver's address, whatever the first character.
TEST(DecodeScreenCode, DecodesAnnouncedCodes) {
  // The list includes both extremes of the coded 24 bits: 0x0AFFFFFF has them all set, 0xC0000000
  // all clear.
  const uint32_t addresses[] = {0xC0A80105u, 0x0A000007u, 0x0AFFFFFFu, 0xAC100001u, 0x0A4D0002u, 0xC0000000u};
  for (uint32_t address : addresses) {
    for (int start : {0, 1, 17, 35}) {
      std::string code = fake::EncodeScreenCode(address, start);
      SCOPED_TRACE(code);
      ASSERT_EQ(code.size(), 6u);
      std::string head = std::to_string(address >> 24);
      std::string expected = head + "." + std::to_string((address >> 16) & 255) + "." +
                             std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
      EXPECT_EQ(DecodeToText(head.c_str(), Wide(code)), expected);
    }
  }
}

TEST(DecodeScreenCode, CodesThatDoNotDecode) {
  struct Case {
    const char* head;
    const wchar_t* code;
  } cases[] = {
      {"", L"0V0001"},        // no head
      {"1921", L"0V0001"},    // not an octet
      {"300", L"0V0001"},
      {"ab", L"0V0001"},
      {"192", L""},
      {"192", L"0V000"},      // too short
      {"192", L"0V00012"},    // too long
      {"192", L"0v0001"},     // lower case is outside the alphabet
      {"192", L"0V00-1"},
      {"192", L"0V 001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    in_addr address{};
    address.s_addr = 0x12345678;
    EXPECT_FALSE(DecodeScreenCode(c.head, c.code, &address));
  }
  in_addr address{};
  EXPECT_FALSE(DecodeScreenCode(nullptr, L"000000", &address));
  EXPECT_FALSE(DecodeScreenCode("192", nullptr, &address));
}

class ScreenCodeMapTest : public testing::Test {
 protected:
  void SetUp() override {
    mSavedCode = g_currentScreenCode;
    mSavedCheck = g_screenCodeCheck;
    map.Clear();
  }
  void TearDown() override {
    g_currentScreenCode = mSavedCode;
    g_screenCodeCheck = mSavedCheck;
  }
  ScreenCodeMap map;

 private:
  const wchar_t* mSavedCode = nullptr;
  uint8_t mSavedCheck = 0;
};

TEST_F(ScreenCodeMapTest, IsCodeValid) {
  // The key is an address in network order as a little-endian machine loads it: bytes C0 A8 00 05,
  // or 192.168.0.5.
  const uint32_t receiver = 0x0500A8C0;
  g_currentScreenCode = nullptr;
  EXPECT_TRUE(map.IsCodeValid(receiver));  // no code announced: no code needed
  g_currentScreenCode = L"";
  EXPECT_TRUE(map.IsCodeValid(receiver));

  g_currentScreenCode = L"ABC123";
  g_screenCodeCheck = 0;
  EXPECT_FALSE(map.IsCodeValid(receiver));  // announced, nothing entered
  map.Set(receiver, L"ZZZZZZ");
  EXPECT_TRUE(map.IsCodeValid(receiver));   // without the check any entered code
  map.Set(receiver, L"");
  EXPECT_FALSE(map.IsCodeValid(receiver));

  // With the check on, the entered code must equal the announced one, so the ZZZZZZ accepted above
  // now fails.
  g_screenCodeCheck = 1;
  map.Set(receiver, L"ZZZZZZ");
  EXPECT_FALSE(map.IsCodeValid(receiver));
  map.Set(receiver, L"ABC123");
  EXPECT_TRUE(map.IsCodeValid(receiver));
  map.Erase(receiver);
  EXPECT_FALSE(map.IsCodeValid(receiver));
  map.Erase(receiver);  // erasing twice is harmless
}

// A code counts as changed only when the receiver has both an entered and an announced code, the
// two differ, and g_currentScreenCode is set.
TEST_F(ScreenCodeMapTest, IsCodeChanged) {
  const uint32_t receiver = 0x0500A8C0;
  g_currentScreenCode = nullptr;
  map.Set(receiver, L"AAAAAA");
  map.SetAnnounced(receiver, L"BBBBBB");
  EXPECT_FALSE(map.IsCodeChanged(receiver));  // the receiver needs no code

  g_currentScreenCode = L"BBBBBB";
  EXPECT_TRUE(map.IsCodeChanged(receiver));
  map.SetAnnounced(receiver, L"AAAAAA");
  EXPECT_FALSE(map.IsCodeChanged(receiver));
  EXPECT_FALSE(map.IsCodeChanged(0x0600A8C0));  // nothing entered
  map.Set(0x0600A8C0, L"AAAAAA");
  EXPECT_FALSE(map.IsCodeChanged(0x0600A8C0));  // nothing announced
}

int g_resetCalls = 0;

TEST(ResetConnectLabel, CallsTheHookWhenSet) {
  g_resetCalls = 0;
  ResetConnectLabel();  // no hook: nothing happens
  // Of the three calls only the one made while this hook is set may count. Setting the hook back
  // to null also keeps it from running in later tests.
  SetResetConnectLabelHook([] { ++g_resetCalls; });
  ResetConnectLabel();
  SetResetConnectLabelHook(nullptr);
  ResetConnectLabel();
  EXPECT_EQ(g_resetCalls, 1);
}

TEST(ParseIPString, AcceptsDottedAddressesOnly) {
  struct Case {
    const wchar_t* text;
    bool ok;
    uint32_t hostOrder;
  } cases[] = {
      {L"192.168.1.5", true, 0xC0A80105u},
      {L"10.0.0.7", true, 0x0A000007u},
      {L"255.255.255.255", true, 0xFFFFFFFFu},
      {L"192.168.1.5555", false, 0},    // an octet of four digits
      {L"192.168.001.0005", false, 0},  // 16 characters
      {L"256.1.1.1", false, 0},
      {L"1.2.3", false, 0},
      {L"", false, 0},
      {L"host.example", false, 0},
  };
  for (const Case& c : cases) {
    // The text lengths differ from case to case, so the length alone tells which one failed.
    SCOPED_TRACE(testing::Message() << std::wstring(c.text).size());
    sockaddr_in address{};
    address.sin_port = htons(1);
    EXPECT_EQ(ParseIPString(c.text, &address), c.ok);
    if (c.ok) {
      EXPECT_EQ(ntohl(address.sin_addr.s_addr), c.hostOrder);
      EXPECT_EQ(address.sin_family, AF_INET);
    }
  }
}

TEST(IPStringToUInt, FirstOctetEndsUpHighest) {
  uint32_t value = 0;
  EXPECT_TRUE(IPStringToUInt("192.168.1.5", &value));
  EXPECT_EQ(value, 0xC0A80105u);
  EXPECT_TRUE(IPStringToUInt("0.0.0.0", &value));
  // Zero is a valid result, so only the return value tells success from failure.
  EXPECT_EQ(value, 0u);
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3", "1.2.3.256", "1.2.3.4 ", "-1.2.3.4"}) {
    SCOPED_TRACE(bad);
    // The 7 shows that a refused text leaves the caller's value untouched.
    value = 7;
    EXPECT_FALSE(IPStringToUInt(bad, &value));
    EXPECT_EQ(value, 7u);
  }
}

TEST(Utf8ToWideAlloc, ConvertsOrRefuses) {
  wchar_t* wide = Utf8ToWideAlloc("caf\xC3\xA9");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::wstring(wide), L"caf\u00E9");
  // The caller owns the returned array and must free it with delete[].
  delete[] wide;
  EXPECT_EQ(Utf8ToWideAlloc("\xFF\xFE"), nullptr);
  EXPECT_EQ(Utf8ToWideAlloc(nullptr), nullptr);
}

// The 64-bit second argument fills bytes 0 to 7 and the 32-bit first argument bytes 8 to 11, each
// lowest byte first, so the memory order is the reverse of the parameter order.
TEST(PackDeviceCommand, IdThenFlagInMemoryOrder) {
  uint8_t out[12];
  PackDeviceCommand(0x04030201u, 0x0C0B0A0908070605ull, out);
  const uint8_t expected[12] = {5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(WideToAnsi, KeepsAsciiText) { EXPECT_EQ(WideToAnsi(L"Receiver 1"), "Receiver 1"); }

}  // namespace

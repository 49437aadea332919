#include "engine/net/receiver_registry.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

uint32_t g_now = 0;
uint32_t FakeTick() { return g_now; }

ReceiverInfo Info(const char* ip, const wchar_t* name, uint32_t lastSeen, const wchar_t* code = L"") {
  ReceiverInfo info;
  info.address.sin_family = AF_INET;
  info.address.sin_port = htons(6666);
  inet_pton(AF_INET, ip, &info.address.sin_addr);
  info.lastSeen = lastSeen;
  wcsncpy(info.name, name, 39);
  wcsncpy(info.code, code, 6);
  for (size_t i = 0; ip[i] && i < 15; ++i) info.ipText[i] = static_cast<wchar_t>(ip[i]);
  return info;
}

sockaddr_in Address(const char* ip) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &address.sin_addr);
  return address;
}

std::wstring Names(const ReceiverRegistry& registry) {
  std::wstring names;
  for (const ReceiverInfo& info : registry.Snapshot()) names += std::wstring(info.name) + L"@" + info.ipText + L" ";
  return names;
}

class ReceiverRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    g_now = 100000;
    registry.SetTickSource(&FakeTick);
  }
  ReceiverRegistry registry;
};

// The list page is told of a receiver the first time it answers (to show
// it at once), not of every later answer.
TEST_F(ReceiverRegistryTest, AddedListenerHearsOnlyNewReceivers) {
  int told = 0;
  registry.SetAddedListener([&told] { ++told; });
  ReceiverInfo a = Info("10.0.0.2", L"A", g_now);
  registry.Update(&a);
  EXPECT_EQ(told, 1);
  registry.Update(&a);
  registry.Update(nullptr);
  EXPECT_EQ(told, 1);
  ReceiverInfo b = Info("10.0.0.3", L"B", g_now);
  registry.Update(&b);
  EXPECT_EQ(told, 2);
  // Aged out and back: new again.
  g_now += ReceiverRegistry::kDefaultMaxAgeMs + 1;
  registry.Update(nullptr);
  ASSERT_EQ(registry.Count(), 0u);
  a.lastSeen = g_now;
  registry.Update(&a);
  EXPECT_EQ(told, 3);
  registry.SetAddedListener(nullptr);
  registry.Update(&b);
  EXPECT_EQ(told, 3);
}

TEST_F(ReceiverRegistryTest, RefreshedEntriesStaySilentOnesAgeOut) {
  ReceiverInfo a = Info("10.0.0.2", L"A", g_now);
  ReceiverInfo b = Info("10.0.0.3", L"B", g_now);
  registry.Update(&a);
  registry.Update(&b);
  for (int second = 1; second <= 12; ++second) {
    g_now += 1000;
    a.lastSeen = g_now;
    registry.Update(&a);  // A answers every second, B fell silent
    EXPECT_EQ(registry.Count(), second < 10 ? 2u : 1u) << second;
  }
  EXPECT_TRUE(registry.FindByAddress(Address("10.0.0.2"), nullptr));
  EXPECT_FALSE(registry.FindByAddress(Address("10.0.0.3"), nullptr));

  g_now += 9999;
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 1u);
  g_now += 1;
  registry.Update(nullptr);  // a silent pass also ages
  EXPECT_EQ(registry.Count(), 0u);
}

// Right after boot the tick is below 10000; receivers found then must not be
// dropped at once, nor across the 49.7-day wrap of the counter.
TEST_F(ReceiverRegistryTest, AgeingSurvivesBootAndTickWrap) {
  g_now = 3000;
  ReceiverInfo a = Info("10.0.0.2", L"A", 1000);
  ReceiverInfo b = Info("10.0.0.3", L"B", 2500);
  registry.Update(&a);
  registry.Update(&b);
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 2u);
  g_now = 11000;
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 1u);  // A is 10 s old, B 8.5 s

  registry.Clear();
  g_now = 0xFFFFF000u;
  ReceiverInfo c = Info("10.0.0.4", L"C", g_now);
  registry.Update(&c);
  g_now = 0x00000800u;  // 6144 ms later, after the wrap
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 1u);
  g_now = 0xFFFFF000u + 10000u;
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 0u);
}

TEST_F(ReceiverRegistryTest, MaxAgeIsAdjustable) {
  registry.SetMaxAge(1500);
  ReceiverInfo a = Info("10.0.0.2", L"A", g_now);
  registry.Update(&a);
  g_now += 1499;
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 1u);
  g_now += 1;
  registry.Update(nullptr);
  EXPECT_EQ(registry.Count(), 0u);
}

// A flood of replies from many (spoofed) addresses must not grow the list
// without bound: while it is full a new address is dropped, the receivers
// already listed still refresh, and room returns as entries age out.
TEST_F(ReceiverRegistryTest, FloodOfAddressesStopsAtTheCap) {
  const size_t cap = ReceiverRegistry::kMaxReceivers;
  ReceiverInfo known = Info("10.0.0.1", L"Room", g_now);
  registry.Update(&known);
  int told = 0;
  registry.SetAddedListener([&told] { ++told; });
  for (uint32_t i = 0; i < 4 * cap; ++i) {
    ReceiverInfo spoof = Info("10.1.0.0", L"Spoof", g_now);
    spoof.address.sin_addr.s_addr = htonl(0x0A010000u + i);
    registry.Update(&spoof);
  }
  EXPECT_EQ(registry.Count(), cap);
  EXPECT_EQ(static_cast<size_t>(told), cap - 1);  // only the ones listed were announced

  // The receiver the user sees keeps refreshing while the flood goes on.
  g_now += ReceiverRegistry::kDefaultMaxAgeMs - 1000;
  known = Info("10.0.0.1", L"Room renamed", g_now);
  registry.Update(&known);
  ReceiverInfo found;
  ASSERT_TRUE(registry.FindByAddress(Address("10.0.0.1"), &found));
  EXPECT_STREQ(found.name, L"Room renamed");
  ReceiverInfo late = Info("10.0.0.50", L"Late", g_now);
  registry.Update(&late);
  EXPECT_FALSE(registry.FindByAddress(Address("10.0.0.50"), nullptr));
  EXPECT_EQ(registry.Count(), cap);

  // The flood falls silent and ages out: a new receiver is listed again,
  // in the very update that aged the others out.
  g_now += 1000;
  late.lastSeen = g_now;
  registry.Update(&late);
  EXPECT_TRUE(registry.FindByAddress(Address("10.0.0.50"), nullptr));
  EXPECT_TRUE(registry.FindByAddress(Address("10.0.0.1"), nullptr));
  EXPECT_EQ(registry.Count(), 2u);
}

TEST_F(ReceiverRegistryTest, SortedByNameThenAddressText) {
  ReceiverInfo b = Info("10.0.0.2", L"B", g_now);
  ReceiverInfo a = Info("10.0.0.9", L"A", g_now);
  ReceiverInfo a2 = Info("10.0.0.10", L"A", g_now);
  ReceiverInfo lower = Info("10.0.0.11", L"a", g_now);
  ReceiverInfo cjk = Info("10.0.0.12", L"\u6295\u5C4F", g_now);
  registry.Update(&b);
  registry.Update(&a);
  registry.Update(&cjk);
  registry.Update(&lower);
  registry.Update(&a2);
  EXPECT_EQ(Names(registry), L"A@10.0.0.10 A@10.0.0.9 B@10.0.0.2 a@10.0.0.11 \u6295\u5C4F@10.0.0.12 ");
}

TEST_F(ReceiverRegistryTest, SecondReplyReplacesTheWholeEntry) {
  ReceiverInfo first = Info("10.0.0.2", L"Zeta", g_now, L"AAAAAA");
  ReceiverInfo other = Info("10.0.0.3", L"Beta", g_now);
  registry.Update(&first);
  registry.Update(&other);
  g_now += 500;
  ReceiverInfo second = Info("10.0.0.2", L"Alpha", g_now, L"BBBBBB");
  second.address.sin_port = htons(4000);  // the port is not compared
  registry.Update(&second);
  ASSERT_EQ(registry.Count(), 2u);
  EXPECT_EQ(Names(registry), L"Alpha@10.0.0.2 Beta@10.0.0.3 ");
  ReceiverInfo found;
  ASSERT_TRUE(registry.FindByAddress(Address("10.0.0.2"), &found));
  EXPECT_STREQ(found.code, L"BBBBBB");
  EXPECT_EQ(found.lastSeen, g_now);
}

TEST_F(ReceiverRegistryTest, LookupsByTextAndCode) {
  ReceiverInfo a = Info("10.0.0.2", L"A", g_now, L"K3X9QZ");
  ReceiverInfo zero = Info("0.0.0.0", L"Z", g_now, L"ZEROAD");
  registry.Update(&a);
  registry.Update(&zero);

  EXPECT_TRUE(registry.ContainsIP(L"10.0.0.2"));
  EXPECT_FALSE(registry.ContainsIP(L"10.0.0.20"));
  EXPECT_FALSE(registry.ContainsIP(L"10.0.0."));
  EXPECT_FALSE(registry.ContainsIP(nullptr));

  sockaddr_in address{};
  EXPECT_TRUE(registry.ParseScreenCodeString(L"K3X9QZ", &address));
  EXPECT_EQ(address.sin_addr.s_addr, a.address.sin_addr.s_addr);
  EXPECT_EQ(address.sin_port, a.address.sin_port);
  EXPECT_FALSE(registry.ParseScreenCodeString(L"k3x9qz", &address));  // case matters
  EXPECT_EQ(address.sin_addr.s_addr, 0u);
  EXPECT_FALSE(registry.ParseScreenCodeString(L"K3X9Q", &address));
  EXPECT_FALSE(registry.ParseScreenCodeString(L"ZEROAD", &address));  // an address of 0

  EXPECT_TRUE(registry.SetCode(Address("10.0.0.2"), L"NEWCODE-TOO-LONG"));
  ReceiverInfo found;
  ASSERT_TRUE(registry.FindByAddress(Address("10.0.0.2"), &found));
  EXPECT_STREQ(found.code, L"NEWCOD");
  EXPECT_FALSE(registry.SetCode(Address("10.0.0.99"), L"AAAAAA"));
}

TEST(ReceiverRegistry, InstanceUsesTheSystemClock) {
  ReceiverRegistry& registry = ReceiverRegistry::Instance();
  EXPECT_EQ(&registry, &ReceiverRegistry::Instance());
  uint32_t before = GetTickCount();
  uint32_t now = registry.Now();
  EXPECT_LT(now - before, 60000u);
}

}  // namespace

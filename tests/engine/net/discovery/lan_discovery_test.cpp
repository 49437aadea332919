// Discovery for real, inside the private network namespace of
// tools/netns-run.sh: the sender probes from 10.77.0.1 by broadcast, the fake
// receiver answers from 10.77.0.2 (it stands for another host on the LAN).
#include "engine/net/lan_discovery.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/net/receiver_registry.h"
#include "engine/net/screen_code_map.h"
#include "tests/support/fake_discovery.h"

namespace {

constexpr char kPeerAddress[] = "10.77.0.2";
constexpr uint32_t kPeerHostOrder = 0x0A4D0002u;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    mOk = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockScope() {
    if (mOk) WSACleanup();
  }
  bool Ok() const { return mOk; }

 private:
  bool mOk = false;
};

// Runs the discovery thread into a registry of its own for the test's length.
class DiscoveryRun {
 public:
  explicit DiscoveryRun(ReceiverRegistry* registry) {
    g_discoveryEnabled = 1;
    mThread = std::thread([this, registry] {
      TDDiscovery([this, registry](const ReceiverInfo* info) {
        if (info) ++mReplies;
        registry->Update(info);
      });
    });
  }
  ~DiscoveryRun() {
    g_discoveryEnabled = 0;
    mThread.join();
  }
  int Replies() const { return mReplies; }

 private:
  std::thread mThread;
  std::atomic<int> mReplies{0};
};

TEST(LanDiscovery, FindsTheFakeReceiverAndForgetsItWhenSilent) {
  WinsockScope winsock;
  ASSERT_TRUE(winsock.Ok());
  const std::string code = fake::EncodeScreenCode(kPeerHostOrder, 11);
  fake::DiscoveryResponder peer;
  // Started first: the peer owns 10.77.0.2:6666, and the sender probes from
  // the other local address.
  ASSERT_TRUE(peer.Start(kPeerAddress, kDiscoveryPort, "Meeting Room \xE2\x98\x85", code));

  ReceiverRegistry registry;
  registry.SetMaxAge(1500);
  ClearLocalAddressTables();
  {
    DiscoveryRun run(&registry);
    sockaddr_in peerAddress{};
    peerAddress.sin_family = AF_INET;
    inet_pton(AF_INET, kPeerAddress, &peerAddress.sin_addr);
    ASSERT_TRUE(WaitFor([&] { return registry.FindByAddress(peerAddress, nullptr); }, 20000))
        << "probes seen by the peer: " << peer.ProbesSeen();

    ReceiverInfo info;
    ASSERT_TRUE(registry.FindByAddress(peerAddress, &info));
    EXPECT_STREQ(info.name, L"Meeting Room \u2605");
    EXPECT_EQ(std::wstring(info.code), std::wstring(code.begin(), code.end()));
    EXPECT_STREQ(info.ipText, L"10.77.0.2");
    EXPECT_EQ(registry.Count(), 1u);  // the sender's own probes are not replies

    // The announced code leads back to the receiver, by lookup and by decoding
    // with the head of a local address.
    sockaddr_in byCode{};
    EXPECT_TRUE(registry.ParseScreenCodeString(info.code, &byCode));
    EXPECT_EQ(byCode.sin_addr.s_addr, peerAddress.sin_addr.s_addr);
    std::vector<std::string> heads = GetIPHeadList();
    ASSERT_EQ(heads, std::vector<std::string>{"10"});
    in_addr decoded{};
    EXPECT_TRUE(DecodeScreenCode(heads[0].c_str(), info.code, &decoded));
    EXPECT_EQ(decoded.s_addr, peerAddress.sin_addr.s_addr);
    std::map<std::string, std::string> masks = GetLocalAddressMasks();
    EXPECT_EQ(masks["10.77.0.1"], "255.255.255.0");
    EXPECT_EQ(masks["10.77.0.2"], "255.255.255.0");

    peer.SetSilent(true);
    EXPECT_TRUE(WaitFor([&] { return registry.Count() == 0; }, 20000));
    EXPECT_GT(run.Replies(), 0);
  }
  peer.Stop();
}

// Every socket's turn ends after the reply wait with one null callback when
// nobody answers.
TEST(LanDiscovery, SilenceEndsEachTurnWithOneNullCallback) {
  WinsockScope winsock;
  ASSERT_TRUE(winsock.Ok());
  DiscoveryConfig config;
  config.replyWaitMs = 300;
  DiscoverySockets sockets = CreateDiscoverySockets(config);
  ASSERT_EQ(sockets.Count(), 2u);  // 10.77.0.1 and 10.77.0.2; loopback is not an adapter
  int nulls = 0, records = 0;
  auto start = std::chrono::steady_clock::now();
  DiscoverOnce(sockets, [&](const ReceiverInfo* info) { info ? ++records : ++nulls; }, config);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(nulls, 2);
  EXPECT_EQ(records, 0);
  EXPECT_GE(elapsed, std::chrono::milliseconds(550));
}

// A peer that never pauses cannot hold a socket's turn (and the discovery
// thread) for ever.
TEST(LanDiscovery, ChattyPeerCannotHoldTheTurn) {
  WinsockScope winsock;
  ASSERT_TRUE(winsock.Ok());
  SOCKET chatty = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(chatty, INVALID_SOCKET);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(7000);
  inet_pton(AF_INET, kPeerAddress, &local.sin_addr);
  ASSERT_EQ(bind(chatty, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);

  DiscoveryConfig config;
  config.maxTurnMs = 1000;
  config.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"10.77.0.1", "255.255.255.0"});
    return true;
  };
  DiscoverySockets sockets = CreateDiscoverySockets(config);
  ASSERT_EQ(sockets.Count(), 1u);

  std::atomic<bool> run{true};
  std::thread blaster([&] {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
    const uint8_t reply[] = {0x24, 0x11, 0, 'C', 0x26, 0x26, 6, 'A', 'A', 'A', 'A', 'A', 'A'};
    // Bounded: at most 10 s of one datagram every 10 ms.
    for (int i = 0; i < 1000 && run; ++i) {
      sendto(chatty, reinterpret_cast<const char*>(reply), sizeof(reply), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  int records = 0;
  auto start = std::chrono::steady_clock::now();
  DiscoverOnce(sockets, [&](const ReceiverInfo* info) { records += info ? 1 : 0; }, config);
  auto elapsed = std::chrono::steady_clock::now() - start;
  run = false;
  blaster.join();
  closesocket(chatty);
  EXPECT_GT(records, 3);
  // The turn is capped at 1 s; the bound is loose for a loaded machine.
  EXPECT_LT(elapsed, std::chrono::milliseconds(8000));
}

}  // namespace

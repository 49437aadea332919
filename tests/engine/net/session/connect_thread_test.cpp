// The receiver session's connect thread: a connect held in the middle (a
// listener whose accept queue is full drops the handshake until it is
// freed) against the caller that starts the next connect, closes the
// connection, cancels the connects, or destroys the session.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/net/message_type.h"
#include "engine/net/tv_client.h"
#include "engine/net/tv_window_messages.h"
#include "tests/engine/net/session/ui_stand_ins.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/held_listener.h"

namespace {

constexpr int kWait = 15000;

// True when the peer closed `s` within timeoutMs (what arrived before the
// close is read and dropped).
bool ClosedByPeer(SOCKET s, int timeoutMs) {
  const DWORD end = GetTickCount() + timeoutMs;
  char buffer[4096];
  while (static_cast<int>(end - GetTickCount()) > 0) {
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(s, &rs);
    timeval tv{0, 100000};
    if (select(0, &rs, nullptr, nullptr, &tv) <= 0) continue;
    if (recv(s, buffer, sizeof(buffer), 0) <= 0) return true;
  }
  return false;
}

class ConnectThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(held.held) << "no connect could be held";
    ASSERT_TRUE(receiver.Start());
  }
  std::unique_ptr<TVClient> MakeClient() {
    auto client = std::make_unique<TVClient>();
    client->SetMainHwnd(window.hwnd());
    client->SetUserName(L"tester");
    TcpClient::Timing t;
    t.connectTimeoutMs = 8000;
    t.heartbeatIntervalMs = 200;
    client->SetTiming(t);
    return client;
  }

  fake::HeldListener held;
  fake::FakeReceiver receiver;
  MessageRecorderWindow window;
};

TEST_F(ConnectThread, StartingTheNextConnectNeverWaitsForAHeldOne) {
  auto client = MakeClient();
  client->StartConnect(held.address);
  // The connect is in its handshake, held.
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  client->StartConnect(receiver.Address());
  // The caller is back while the first connect is still held, and that
  // connect gives up for the later one: let through now, nothing reaches
  // the listener.
  held.Release();
  EXPECT_EQ(held.Accept(3000), INVALID_SOCKET) << "the held connect went ahead of the later one";
  EXPECT_EQ(window.Count(WM_TV_CONNECT_FAIL), 0u);
  // The second follows the first.
  ASSERT_TRUE(receiver.WaitForClient(kWait));
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_CLIENT_INFO, kWait).has_value());
  client.reset();
}

TEST_F(ConnectThread, DestroyingTheSessionEndsAHeldConnectBeforeItConnects) {
  auto client = MakeClient();
  client->StartConnect(held.address);
  // The connect is in its handshake, held.
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  // The connect would get through while the session is being destroyed. A
  // session that stopped its connection first and waited for the connect
  // afterwards left a connection its threads served after the stop.
  std::thread release([this] {
    Sleep(300);
    held.Release();
  });
  client.reset();
  release.join();
  SOCKET s = held.Accept(3000);
  EXPECT_EQ(s, INVALID_SOCKET) << "the held connect got through after the session went";
  if (s != INVALID_SOCKET) {
    EXPECT_TRUE(ClosedByPeer(s, 5000)) << "and outlived its session";
  }
}

TEST_F(ConnectThread, DestroyingTheSessionDropsTheCandidatesNotYetTried) {
  // A casting code's candidates: the first held in its handshake until its
  // time-out, the second a receiver. The session never waits for them.
  auto client = MakeClient();
  client->StartConnectFirstOf({held.address, receiver.Address()}, 100);
  // The connect is in its handshake, held.
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  client.reset();
  EXPECT_EQ(receiver.ConnectionCount(), 0) << "the candidates were tried through to the end";
  EXPECT_EQ(window.Count(WM_TV_CONNECT_FAIL), 0u) << "a connect given up is no failed connect";
}

TEST_F(ConnectThread, CancellingEndsAConnectUnderWayAndTheCandidatesAfterIt) {
  auto client = MakeClient();
  client->StartConnectFirstOf({held.address, receiver.Address()}, 100);
  // The connect is in its handshake, held.
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  client->CancelConnects();
  held.Release();
  EXPECT_EQ(held.Accept(3000), INVALID_SOCKET) << "the held connect got through";
  EXPECT_FALSE(receiver.WaitForClient(2000)) << "the next candidate was tried";
  EXPECT_FALSE(client->IsVaid());
  EXPECT_EQ(window.Count(WM_TV_CONNECT_FAIL), 0u);
  // A connect asked for afterwards goes ahead.
  client->StartConnect(receiver.Address());
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_CLIENT_INFO, kWait).has_value());
}

TEST_F(ConnectThread, ALaterConnectEndsACandidateChainAndItsTargetStays) {
  // A casting code's candidates, the first held in its handshake; then the
  // user picks a listed receiver. The chain gives up at once: the pick does
  // not wait behind the held candidate, and no later candidate takes the
  // target address over from it.
  fake::FakeReceiver listed;
  ASSERT_TRUE(listed.Start());
  auto client = MakeClient();
  client->StartConnectFirstOf({held.address, receiver.Address()}, 100);
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  client->StartConnect(listed.Address());
  // Well inside the held connect's 8 s time-out.
  EXPECT_TRUE(listed.WaitForMessage(TYPE_CLIENT_INFO, 4000).has_value())
      << "the pick waited behind the held candidate";
  held.Release();
  EXPECT_EQ(held.Accept(3000), INVALID_SOCKET) << "the held candidate went ahead";
  // The rest of the chain would have reached the second candidate by now.
  EXPECT_FALSE(receiver.WaitForClient(2000)) << "the chain went on after the pick";
  const sockaddr_in target = client->TargetAddr();
  EXPECT_EQ(target.sin_addr.s_addr, listed.Address().sin_addr.s_addr);
  EXPECT_EQ(target.sin_port, listed.Address().sin_port) << "the target is not the user's pick";
  EXPECT_TRUE(listed.HasClient());
  EXPECT_EQ(window.Count(WM_TV_CONNECT_FAIL), 0u);
}

TEST_F(ConnectThread, ClosesRacingConnectsAsTheyCompleteNeverJoinALiveConnection) {
  // Each Close lands somewhere in a connect: before it, in its handshake, or
  // as it starts its connection's threads. It either comes first (and the
  // connection stays) or takes the connection down with its threads; it
  // never waits on a connection it did not close.
  auto client = MakeClient();
  for (int i = 0; i < 150; ++i) {
    client->StartConnect(receiver.Address());
    for (volatile int spin = 0; spin < (i % 30) * 2000; spin = spin + 1) {
    }
    client->Close(true);
  }
  // The last connect asked for is still carried out (the destructor would
  // drop it).
  EXPECT_TRUE(receiver.WaitForClient(kWait));
  client.reset();
  EXPECT_GT(receiver.ConnectionCount(), 0) << "no connect got through at all";
}

}  // namespace

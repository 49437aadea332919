// The receiver session's connect thread: a connect held in the middle (a
// listener whose accept queue is full drops the handshake until it is
// freed) against the caller that starts the next connect, closes the
// connection, or destroys the session.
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
  Sleep(200);  // the first connect is in its handshake, held
  client->StartConnect(receiver.Address());
  // The caller is back while the first connect is still held: let through
  // now, it reaches the listener (a caller that waited for it saw it time
  // out instead).
  held.Release();
  EXPECT_NE(held.Accept(5000), INVALID_SOCKET) << "the caller waited for the held connect";
  EXPECT_EQ(window.Count(WM_TV_CONNECT_FAIL), 0u);
  // The second follows the first.
  ASSERT_TRUE(receiver.WaitForClient(kWait));
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_CLIENT_INFO, kWait).has_value());
  client.reset();
}

TEST_F(ConnectThread, DestroyingTheSessionWaitsForAHeldConnectAndClosesIt) {
  auto client = MakeClient();
  client->StartConnect(held.address);
  Sleep(200);
  // The connect gets through while the session is being destroyed.
  std::thread release([this] {
    Sleep(300);
    held.Release();
  });
  client.reset();
  release.join();
  SOCKET s = held.Accept(5000);
  ASSERT_NE(s, INVALID_SOCKET) << "the held connect never got through";
  EXPECT_TRUE(ClosedByPeer(s, 5000)) << "the connection outlived its session";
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
  client.reset();
  EXPECT_GT(receiver.ConnectionCount(), 0) << "no connect got through at all";
}

}  // namespace

// The bounded socket waits against loopback sockets: an urgent byte is not
// a failure, a refused connect is, and a send of everything ends at its
// deadline or once all went.
#include "engine/net/socket_wait.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/engine/net/session/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point In(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

TEST(SocketWait, AnUrgentByteIsNotAFailedWait) {
  LoopbackTcpPair pair;
  ASSERT_TRUE(pair.ok());
  ASSERT_EQ(send(pair.receiver, "!", 1, MSG_OOB), 1);
  Sleep(50);  // the byte arrives
  EXPECT_EQ(WaitForSocket(pair.sender, false, In(200), nullptr), SocketWait::kTimedOut)
      << "no ordinary byte to read";
  EXPECT_EQ(WaitForSocket(pair.sender, true, In(200), nullptr), SocketWait::kReady);
  ASSERT_EQ(send(pair.receiver, "x", 1, 0), 1);
  EXPECT_EQ(WaitForSocket(pair.sender, false, In(2000), nullptr), SocketWait::kReady);
}

TEST(SocketWait, ARefusedConnectFailsWithItsError) {
  SilentTcpPeer closed;  // a port that was listening and is no more
  const sockaddr_in address = closed.address;
  closesocket(closed.listener);
  closed.listener = INVALID_SOCKET;
  SocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  u_long nonBlocking = 1;
  ioctlsocket(s.Get(), FIONBIO, &nonBlocking);
  int error = 0;
  EXPECT_EQ(ConnectBefore(s.Get(), address, In(5000), nullptr, &error), SocketWait::kFailed);
  EXPECT_NE(error, 0);
}

TEST(SocketWait, SendAllBeforeEndsAtItsDeadlineOrItsCancel) {
  SilentTcpPeer peer;
  SocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  u_long nonBlocking = 1;
  ioctlsocket(s.Get(), FIONBIO, &nonBlocking);
  int error = 0;
  ASSERT_EQ(ConnectBefore(s.Get(), peer.address, In(5000), nullptr, &error), SocketWait::kReady);
  ASSERT_TRUE(peer.Accept(5000));
  const std::vector<char> small(1000, 'a');
  EXPECT_EQ(SendAllBefore(s.Get(), small.data(), small.size(), In(2000), nullptr), SocketWait::kReady);
  // Far more than both ends' buffers hold while the peer reads nothing.
  const std::vector<char> big(64 << 20, 'b');
  const auto before = Clock::now();
  EXPECT_EQ(SendAllBefore(s.Get(), big.data(), big.size(), In(300), nullptr), SocketWait::kTimedOut);
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(2000));
  EXPECT_EQ(SendAllBefore(s.Get(), big.data(), big.size(), In(5000), [] { return true; }),
            SocketWait::kCancelled);
  // Without a deadline of its own, a send ends once the socket took nothing
  // for the progress wait.
  const auto stalled = Clock::now();
  EXPECT_EQ(SendAllBefore(s.Get(), big.data(), big.size(), Clock::time_point::max(), nullptr, 64 * 1024,
                          std::chrono::milliseconds(300)),
            SocketWait::kTimedOut);
  EXPECT_LT(Clock::now() - stalled, std::chrono::milliseconds(2000));
  EXPECT_EQ(peer.Read(1000, 2000).size(), 1000u);
}

}  // namespace

// The transport against the fake receiver on loopback.
#include "engine/net/tcp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/message_type.h"
#include "tests/engine/net/session/loopback.h"
#include "tests/engine/net/session/report_recorder.h"
#include "tests/engine/net/session/windows_send_double.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/held_listener.h"
#include "tests/support/log_capture.h"

namespace {

constexpr int kTcpWait = 10000;  // generous: loaded machines, parallel ctest

fake::Bytes SeededBytes(size_t n, int seed = 3) {
  fake::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// True once the receiver has no connection (within kTcpWait).
bool ClientGone(const fake::FakeReceiver& receiver) {
  for (int waited = 0; waited < kTcpWait; waited += 20) {
    if (!receiver.HasClient()) return true;
    Sleep(20);
  }
  return false;
}

// Connects to a peer that reads nothing until asked, with heartbeats due
// often and no end by receive time-outs (the peer never talks). The
// goodbye's whole bound is out of the way: the peer reads through a small
// buffer, and on a loaded host a picture begun takes it seconds.
void ConnectToSilentPeer(TcpClient* client, SilentTcpPeer* peer) {
  TcpClient::Timing t;
  t.heartbeatIntervalMs = 50;
  t.maxReceiveFailures = 1 << 20;
  t.goodbyeMs = kTcpWait;
  client->SetTiming(t);
  ASSERT_TRUE(client->ConnectTo(peer->address));
  ASSERT_TRUE(peer->Accept(kTcpWait));
}

// Connects to a peer that reads nothing until asked, with only the test's
// own messages (no heartbeats), no end by receive time-outs and the
// goodbye's bounds given.
void ConnectQuietly(TcpClient* client, SilentTcpPeer* peer, int stallMs, int goodbyeMs) {
  TcpClient::Timing t;
  t.heartbeatIntervalMs = 600000;
  t.receiveTimeoutMs = 600000;
  t.maxReceiveFailures = 1 << 20;
  t.goodbyeStallMs = stallMs;
  t.goodbyeMs = goodbyeMs;
  client->SetTiming(t);
  ASSERT_TRUE(client->ConnectTo(peer->address));
  ASSERT_TRUE(peer->Accept(kTcpWait));
}

// Looks every 5 ms until `done` holds; false when it did not within kTcpWait.
bool WaitUntil(const std::function<bool()>& done) {
  for (int waited = 0; waited < kTcpWait; waited += 5) {
    if (done()) return true;
    Sleep(5);
  }
  return done();
}

// Waits until the socket took the first bytes of what is queued (a picture
// queued is begun): fewer than `queued` bytes wait.
bool WaitUntilBegun(TcpClient* client, size_t queued) {
  return WaitUntil([&] { return client->QueuedBytes() < queued; });
}

// Lets the peer read until nothing waits for the link, closes (waiting or
// not) and reads the rest: every message the peer got, checked whole.
std::vector<StreamMessage> ReadUntilDrainedThenClose(TcpClient* client, SilentTcpPeer* peer, bool wait) {
  fake::Bytes wire;
  for (int waited = 0; waited < kTcpWait && client->QueuedBytes() > 0; waited += 10) {
    const fake::Bytes more = peer->Read(SIZE_MAX, 10);
    wire.insert(wire.end(), more.begin(), more.end());
  }
  EXPECT_EQ(0u, client->QueuedBytes());
  client->Close(wait);
  const fake::Bytes rest = peer->ReadToEnd(kTcpWait);
  wire.insert(wire.end(), rest.begin(), rest.end());
  std::vector<std::string> faults;
  std::vector<StreamMessage> messages = WholeMessages(wire, &faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  return messages;
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver.Start());
    TcpClient::Timing t;
    t.heartbeatIntervalMs = 100;
    client.SetTiming(t);
    recorder.Attach(client);
  }
  // Five receive time-outs of 100 ms end a connection.
  void UseShortReceiveTimeOuts() {
    TcpClient::Timing t;
    t.receiveTimeoutMs = 100;
    t.maxReceiveFailures = 5;
    t.heartbeatIntervalMs = 100;
    client.SetTiming(t);
  }
  void Connect() {
    ASSERT_TRUE(client.ConnectTo(receiver.Address()));
    ASSERT_TRUE(receiver.WaitForClient(kTcpWait));
    ASSERT_TRUE(recorder.WaitFor(1, 1, kTcpWait));
  }
  // The receiver moves pictures to a side channel of 8000-byte datagrams
  // under client id 1; returns once the client has taken the set-up.
  void OpenPictureSideChannel() {
    ASSERT_TRUE(receiver.SendUdpSetup(1, 8000, 1));
    ASSERT_TRUE(receiver.Send(4101, {}));
    ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  }

  fake::FakeReceiver receiver;
  ReportRecorder recorder;
  TcpClient client;
};

TEST_F(TransportTest, ConnectReportsThePeerAndSendsHeartbeats) {
  Connect();
  EXPECT_TRUE(client.IsVaid());
  const auto newClient = recorder.OfType(1);
  ASSERT_EQ(1u, newClient.size());
  EXPECT_EQ("127.0.0.1", std::string(newClient[0].data.begin(), newClient[0].data.end()));

  ASSERT_TRUE(receiver.WaitForMessage(7, kTcpWait, 3));
  const auto beats = receiver.MessagesOfType(7);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(16u, beats[i].payload.size());
    EXPECT_EQ(16u, fake::GetLe32(beats[i].payload.data()));
    EXPECT_EQ(2u + i, fake::GetLe32(beats[i].payload.data() + 4)) << "counter starts at 2";
    EXPECT_EQ(0u, fake::GetLe32(beats[i].payload.data() + 8));
    EXPECT_EQ(0u, fake::GetLe32(beats[i].payload.data() + 12));
    EXPECT_FALSE(beats[i].viaDatagram);
  }
  EXPECT_TRUE(receiver.Faults().empty());
}

TEST_F(TransportTest, NotConnectedSendFails) {
  EXPECT_FALSE(client.IsVaid());
  EXPECT_EQ(-1, client.Send(3, "x", 1));
}

// A failed connect leaves a log line that names the address and how it
// failed: the log is how a user reports a receiver that cannot be reached.
TEST_F(TransportTest, ConnectToClosedPortFails) {
  fake::FakeReceiver other;
  ASSERT_TRUE(other.Start());
  sockaddr_in addr = other.Address();
  other.Stop();
  test::LogCapture log;
  EXPECT_FALSE(client.ConnectTo(addr));
  EXPECT_FALSE(client.IsVaid());
  const std::string port = std::to_string(ntohs(addr.sin_port));
  EXPECT_TRUE(log.Contains("connect to 127.0.0.1:" + port + " failed: error ")) << log.Text();
}

TEST_F(TransportTest, AConnectNobodyAnswersEndsAtItsTimeOutAndIsLogged) {
  fake::HeldListener held;
  ASSERT_TRUE(held.held) << "no connect could be held";
  TcpClient::Timing t;
  t.connectTimeoutMs = 300;
  client.SetTiming(t);
  test::LogCapture log;
  EXPECT_FALSE(client.ConnectTo(held.address));
  EXPECT_FALSE(client.IsVaid());
  const std::string port = std::to_string(ntohs(held.address.sin_port));
  EXPECT_TRUE(log.Contains("connect to 127.0.0.1:" + port + " failed: no answer within 300 ms"))
      << log.Text();
}

TEST_F(TransportTest, TwoPacketsInOneWriteAndOnePacketOverThreeWrites) {
  Connect();
  const fake::Bytes a = fake::EncodePacket(4101, 0, nullptr, 0);
  const fake::Bytes payload = SeededBytes(300);
  const fake::Bytes b = fake::EncodePacket(3, 1, payload.data(), payload.size());
  fake::Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  ASSERT_TRUE(receiver.SendRaw(both));
  ASSERT_TRUE(recorder.WaitFor(3, 1, kTcpWait));
  EXPECT_EQ(1u, recorder.Count(4101));

  const fake::Bytes c = fake::EncodePacket(28712, 2, payload.data(), payload.size());
  ASSERT_TRUE(receiver.SendRaw(fake::Bytes(c.begin(), c.begin() + 10)));
  Sleep(100);
  ASSERT_TRUE(receiver.SendRaw(fake::Bytes(c.begin() + 10, c.begin() + 100)));
  Sleep(100);
  EXPECT_EQ(0u, recorder.Count(28712));
  ASSERT_TRUE(receiver.SendRaw(fake::Bytes(c.begin() + 100, c.end())));
  ASSERT_TRUE(recorder.WaitFor(28712, 1, kTcpWait));
  const auto got = recorder.OfType(28712);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(payload, got[0].data);
  EXPECT_EQ(300, got[0].length);
}

TEST_F(TransportTest, GarbageIsDroppedAndTheNextPacketRead) {
  Connect();
  ASSERT_TRUE(receiver.SendRaw(fake::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26}));
  Sleep(200);
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  EXPECT_TRUE(client.IsVaid());
}

TEST_F(TransportTest, ClientIdBitsFromThePeerAreStripped) {
  Connect();
  const fake::Bytes payload = SeededBytes(40);
  ASSERT_TRUE(receiver.Send(28712, payload, 0x1F));
  ASSERT_TRUE(recorder.WaitFor(28712, 1, kTcpWait));
  EXPECT_EQ(40, recorder.OfType(28712)[0].length);
}

TEST_F(TransportTest, HeartbeatFlagAsksForClientInfo) {
  Connect();
  ASSERT_TRUE(receiver.SendHeartbeat(false));
  ASSERT_TRUE(receiver.SendHeartbeat(true));
  ASSERT_TRUE(recorder.WaitFor(8207, 1, kTcpWait));
  ASSERT_TRUE(receiver.Send(4101, {}));  // everything before it was handled
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  EXPECT_EQ(1u, recorder.Count(8207));
  EXPECT_NE(0u, recorder.OfType(8207)[0].tick);
  EXPECT_EQ(0u, recorder.Count(7)) << "heartbeats are the transport's own";
}

TEST_F(TransportTest, ShortHeartbeatIsReadAsZeroed) {
  Connect();
  ASSERT_TRUE(receiver.Send(7, fake::Bytes{1, 2, 3}));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  EXPECT_EQ(0u, recorder.Count(8207));
}

TEST_F(TransportTest, ReversePictureReassembledAndReportedOnce) {
  std::vector<uint8_t> buffer(100000);
  client.SetVideoBuffer(buffer.data(), static_cast<int>(buffer.size()));
  Connect();
  const fake::Bytes picture = SeededBytes(25000);
  ASSERT_TRUE(receiver.Send(8194, picture, 0, 10000));  // 3 fragments
  ASSERT_TRUE(recorder.WaitFor(8194, 1, kTcpWait));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  const auto got = recorder.OfType(8194);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(25000, got[0].length);
  EXPECT_EQ(picture, got[0].data);
}

TEST_F(TransportTest, ReversePictureBeyondTheBufferIsDropped) {
  std::vector<uint8_t> buffer(20000);
  client.SetVideoBuffer(buffer.data(), static_cast<int>(buffer.size()));
  Connect();
  ASSERT_TRUE(receiver.Send(8194, SeededBytes(25000), 0, 10000));
  const fake::Bytes small = SeededBytes(15000, 9);
  ASSERT_TRUE(receiver.Send(8194, small, 0, 10000));
  ASSERT_TRUE(recorder.WaitFor(8194, 1, kTcpWait));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  const auto got = recorder.OfType(8194);
  ASSERT_EQ(1u, got.size()) << "the oversized picture is not reported";
  EXPECT_EQ(small, got[0].data);
  EXPECT_TRUE(client.IsVaid());
}

TEST_F(TransportTest, WithoutBufferTheLastFragmentReportsNullAndZero) {
  Connect();
  ASSERT_TRUE(receiver.Send(8194, SeededBytes(25000), 0, 10000));
  ASSERT_TRUE(recorder.WaitFor(8194, 1, kTcpWait));
  const auto got = recorder.OfType(8194);
  EXPECT_FALSE(got[0].hasData);
  EXPECT_EQ(0, got[0].length);
}

TEST_F(TransportTest, PacketLongerThanTheReceiveBufferEndsTheConnection) {
  Connect();
  fake::Bytes header = fake::EncodePacket(3, 0, nullptr, 0);
  header[12] = 0x00;
  header[13] = 0x00;
  header[14] = 0x02;  // 131072 bytes announced
  ASSERT_TRUE(receiver.SendRaw(header));
  ASSERT_TRUE(recorder.WaitFor(2, 1, kTcpWait));
  EXPECT_FALSE(client.IsVaid());
}

TEST_F(TransportTest, PeerCloseReportsDisconnectOnce) {
  Connect();
  receiver.DropClient();
  ASSERT_TRUE(recorder.WaitFor(2, 1, kTcpWait));
  Sleep(300);
  EXPECT_EQ(1u, recorder.Count(2));
  EXPECT_FALSE(client.IsVaid());
  EXPECT_EQ(-1, client.Send(3, "x", 1));
}

TEST_F(TransportTest, SilentReceiverEndsTheConnectionOnce) {
  UseShortReceiveTimeOuts();
  Connect();
  const DWORD start = GetTickCount();
  ASSERT_TRUE(recorder.WaitFor(2, 1, kTcpWait));
  EXPECT_GE(GetTickCount() - start, 400u) << "five time-outs of 100 ms come first";
  Sleep(300);
  EXPECT_EQ(1u, recorder.Count(2));
  EXPECT_FALSE(client.IsVaid());
}

TEST_F(TransportTest, HeartbeatsKeepTheTimeOutCounterAtZero) {
  TcpClient::Timing t;
  t.receiveTimeoutMs = 100;
  t.maxReceiveFailures = 5;
  client.SetTiming(t);
  receiver.StartHeartbeats(50);
  Connect();
  Sleep(1200);
  EXPECT_EQ(0u, recorder.Count(2));
  EXPECT_TRUE(client.IsVaid());
}

TEST_F(TransportTest, CloseWithWaitEndsEverything) {
  Connect();
  client.Close(true);
  EXPECT_FALSE(client.IsVaid());
  EXPECT_EQ(1u, recorder.Count(2));
  EXPECT_EQ(-1, client.Send(3, "x", 1));
  const size_t beats = receiver.CountOf(7);
  Sleep(400);
  EXPECT_EQ(beats, receiver.CountOf(7)) << "no heartbeat after Close";
}

TEST_F(TransportTest, UdpSetupMovesClassesToDatagramsAndBack) {
  Connect();
  ASSERT_TRUE(receiver.SendUdpSetup(1, 1000, 3));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  EXPECT_TRUE(client.HasSideChannel());
  EXPECT_EQ(3u, client.ClientId());

  const fake::Bytes picture = SeededBytes(2500);
  EXPECT_EQ(3 * 24 + 2500, client.Send(8194, picture.data(), 2500));
  auto video = receiver.WaitForMessage(8194, kTcpWait);
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->viaDatagram);
  EXPECT_EQ(picture, video->payload);
  EXPECT_EQ(3, video->fragmentCount);
  EXPECT_EQ(3u, video->clientId);
  EXPECT_GT(client.Send(3, "hi", 2), 0);
  auto other = receiver.WaitForMessage(3, kTcpWait);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->viaDatagram);
  EXPECT_EQ(3u, other->clientId);
  size_t beats = receiver.CountOf(7);
  ASSERT_TRUE(receiver.WaitForMessage(7, kTcpWait, beats + 1));
  for (const fake::Message& m : receiver.MessagesOfType(7)) EXPECT_FALSE(m.viaDatagram);

  ASSERT_TRUE(receiver.SendUdpSetup(0, 1000, 4));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 2, kTcpWait));
  EXPECT_EQ(4u, client.ClientId());
  EXPECT_GT(client.Send(8194, picture.data(), 2500), 0);
  auto back = receiver.WaitForMessage(8194, kTcpWait, 2);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->viaDatagram);
  EXPECT_EQ(1, back->fragmentCount) << "stream chunk is 16 KB";
  EXPECT_EQ(4u, back->clientId);
  EXPECT_TRUE(receiver.Faults().empty());
}

// An interface that waits, as a blocking socket's does while the system has
// no buffer for a datagram: the first datagram handed to it is held until
// the test lets it go. kTcpWait bounds only a hang (a send of the program's
// waiting for it): the hold then gives up, and says so.
class HeldInterface {
 public:
  DatagramSendFn Send() {
    return [this](SOCKET s, const sockaddr_in* to, WSABUF* buffers, DWORD count) {
      {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mReleased) {
          mEntered = true;
          mChanged.notify_all();
          if (!mChanged.wait_for(lock, std::chrono::milliseconds(kTcpWait), [this] { return mReleased; })) {
            mGaveUp = true;
            mReleased = true;
          }
        }
      }
      return SystemDatagramSend(s, to, buffers, count);
    };
  }
  // True once a datagram waits in the interface (within kTcpWait).
  bool WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(kTcpWait), [this] { return mEntered; });
  }
  bool GaveUp() {
    std::lock_guard<std::mutex> lock(mLock);
    return mGaveUp;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mLock);
    mReleased = true;
    mChanged.notify_all();
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mEntered = false;
  bool mReleased = false;
  bool mGaveUp = false;
};

// Pictures offered to the side channel while its interface holds a datagram:
// no send waits for the interface (what it cannot take soon is dropped), and
// the heartbeats and control go on the stream, the control queued meanwhile
// among them.
TEST_F(TransportTest, AFloodedSideChannelHoldsUpNoSendNorTheStream) {
  HeldInterface iface;
  client.SetDatagramSend(iface.Send());
  Connect();
  OpenPictureSideChannel();
  ASSERT_TRUE(client.HasSideChannel());
  // Small enough that the receiver's socket holds the one held whole when
  // the interface lets go of it and the rest come all at once.
  const fake::Bytes picture = SeededBytes(128 * 1024);
  const int size = static_cast<int>(picture.size());
  ASSERT_GT(client.Send(8194, picture.data(), size), 0);
  ASSERT_TRUE(iface.WaitUntilEntered()) << "the picture went to the interface";

  // More than the datagrams waiting may hold: every send returns while the
  // interface holds, some of them with the picture dropped.
  constexpr int kPictures = static_cast<int>(TcpClient::kMaxDatagramBytes / (128 * 1024)) + 4;
  int dropped = 0;
  for (int i = 0; i < kPictures; ++i) {
    const int sent = client.Send(8194, picture.data(), size);
    ASSERT_GE(sent, 0);
    if (sent == 0) ++dropped;
  }
  ASSERT_GT(client.Send(4102, "key", 3), 0);
  EXPECT_FALSE(iface.GaveUp()) << "a send waited for the interface";
  EXPECT_GT(dropped, 0) << "what the interface could not take soon was dropped";
  const size_t beats = receiver.CountOf(7);
  iface.Release();

  auto key = receiver.WaitForMessage(4102, kTcpWait);
  ASSERT_TRUE(key) << "the control queued meanwhile went out";
  EXPECT_FALSE(key->viaDatagram);
  EXPECT_TRUE(receiver.WaitForMessage(7, kTcpWait, beats + 3)) << "the heartbeats went on";
  for (const fake::Message& m : receiver.MessagesOfType(7)) EXPECT_FALSE(m.viaDatagram);
  auto first = receiver.WaitForMessage(8194, kTcpWait);
  ASSERT_TRUE(first) << "the picture held arrived once the interface took it";
  EXPECT_TRUE(first->viaDatagram);
}

// An interface whose queue is full while `full` holds, as Windows tells a
// non-blocking socket: every datagram refused at once with WSAEWOULDBLOCK or
// WSAENOBUFS. Otherwise the system's send.
struct FullInterface {
  DatagramSendFn Send() {
    return [this](SOCKET s, const sockaddr_in* to, WSABUF* buffers, DWORD count) {
      if (!full) return SystemDatagramSend(s, to, buffers, count);
      WSASetLastError(refused++ % 2 ? WSAENOBUFS : WSAEWOULDBLOCK);
      return -1;
    };
  }
  std::atomic<bool> full{false};
  std::atomic<int> refused{0};
};

// The side channel's interface takes no datagram for two seconds while
// pictures go to it and keys go on the stream: the pictures are dropped, the
// heartbeats and keys go out on time, the connection stays, and once the
// interface takes datagrams again pictures arrive over it.
TEST_F(TransportTest, ASideChannelWithItsInterfaceQueueFullHoldsUpNeitherHeartbeatsNorControl) {
  FullInterface iface;
  client.SetDatagramSend(iface.Send());
  Connect();
  ASSERT_TRUE(receiver.SendUdpSetup(1, 8000, 1));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  const fake::Bytes picture = SeededBytes(64 * 1024);
  const int size = static_cast<int>(picture.size());
  ASSERT_GT(client.Send(8194, picture.data(), size), 0);
  ASSERT_TRUE(receiver.WaitForMessage(8194, kTcpWait));

  iface.full = true;
  const size_t pictures = receiver.CountOf(8194);
  std::vector<double> keySent;
  const double start = fake::UnixMs();
  for (uint32_t i = 0; fake::UnixMs() - start < 2000; ++i) {
    ASSERT_GE(client.Send(8194, picture.data(), size), 0);
    if (i % 10 == 0) {
      const uint32_t key = static_cast<uint32_t>(keySent.size());
      keySent.push_back(fake::UnixMs());
      ASSERT_GT(client.Send(4102, &key, sizeof(key)), 0);
    }
    Sleep(10);
  }
  const double end = fake::UnixMs();
  ASSERT_TRUE(receiver.WaitForMessage(4102, kTcpWait, keySent.size()));
  iface.full = false;
  EXPECT_GT(iface.refused.load(), 20) << "the pictures met the full interface";
  EXPECT_EQ(pictures, receiver.CountOf(8194)) << "none passed it";

  double latest = 0;
  for (const fake::Message& key : receiver.MessagesOfType(4102)) {
    const uint32_t i = fake::GetLe32(key.payload.data());
    ASSERT_LT(i, keySent.size());
    latest = std::max(latest, key.arrivedMs - keySent[i]);
  }
  std::vector<double> beats;
  for (const fake::Message& beat : receiver.MessagesOfType(7)) {
    if (beat.arrivedMs >= start && beat.arrivedMs <= end) beats.push_back(beat.arrivedMs);
  }
  double widest = 0;
  for (size_t i = 1; i < beats.size(); ++i) widest = std::max(widest, beats[i] - beats[i - 1]);
  printf("with the interface full for %.0f ms: %d datagrams refused, %zu heartbeats at most %.0f ms apart, "
         "keys at most %.0f ms late\n", end - start, iface.refused.load(), beats.size(), widest, latest);
  // Heartbeats are due every 100 ms and keys go at once: a send that waited
  // for the interface would hold them for as long as it is full.
  EXPECT_GE(beats.size(), 10u) << "the heartbeats went on";
  EXPECT_LT(widest, 500) << "no heartbeat waited for the interface";
  EXPECT_LT(latest, 500) << "no key waited for the interface";
  EXPECT_TRUE(client.IsVaid());
  EXPECT_EQ(0u, recorder.Count(2)) << "the connection stays";
  EXPECT_EQ(1, receiver.ConnectionCount());

  ASSERT_GT(client.Send(8194, picture.data(), size), 0);
  auto again = receiver.WaitForMessage(8194, kTcpWait, pictures + 1);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->viaDatagram) << "pictures go over the side channel again";
}

// While the interface refuses every datagram, a picture after another is
// dropped: the log says so a few times a minute, not once a picture.
TEST_F(TransportTest, DatagramsDroppedPictureAfterPictureAreLoggedAFewTimesAMinute) {
  test::LogCapture log;
  FullInterface iface;
  client.SetDatagramSend(iface.Send());
  Connect();
  ASSERT_NO_FATAL_FAILURE(OpenPictureSideChannel());
  iface.full = true;
  const fake::Bytes picture = SeededBytes(4000);
  constexpr int kPictures = 60;
  for (int i = 0; i < kPictures; ++i) {
    const int refused = iface.refused;
    ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
    // Each picture met the interface on a turn of its own.
    for (int waited = 0; iface.refused == refused && waited < kTcpWait; waited += 1) Sleep(1);
    ASSERT_GT(iface.refused.load(), refused);
  }
  const std::string text = log.Text();
  int lines = 0;
  for (size_t at = text.find("datagrams dropped"); at != std::string::npos;
       at = text.find("datagrams dropped", at + 1)) {
    ++lines;
  }
  printf("%d pictures dropped by the interface, %d lines in the log\n", kPictures, lines);
  EXPECT_GE(lines, 1) << "the drops are logged";
  EXPECT_LE(lines, 10) << "a few lines a minute, not a line a picture";
}

// The system cannot make the side channel's socket for a while (short of
// buffers): pictures of its classes are neither claimed takeable nor taken
// (the casting then makes none), the socket is tried again, each time
// later, and once made pictures go over it.
TEST_F(TransportTest, ASideChannelSocketNotMadeIsTriedAgainAndNotClaimedMeanwhile) {
  std::atomic<bool> allow{false};
  std::atomic<int> tries{0};
  client.SetDatagramSocketOpen([&]() -> SOCKET {
    ++tries;
    if (!allow) {
      WSASetLastError(WSAENOBUFS);
      return INVALID_SOCKET;
    }
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return s;
  });
  Connect();
  ASSERT_NO_FATAL_FAILURE(OpenPictureSideChannel());
  for (int waited = 0; tries < 2 && waited < kTcpWait; waited += 5) Sleep(5);
  ASSERT_GE(tries.load(), 2) << "tried again";
  const fake::Bytes picture = SeededBytes(3000);
  EXPECT_FALSE(client.CanTake(TrafficClass::kVideo, 1 << 20)) << "no socket: pictures cannot be taken";
  EXPECT_EQ(0, client.Send(8194, picture.data(), 3000)) << "cannot now";
  EXPECT_FALSE(client.HasSideChannel());
  EXPECT_TRUE(client.CanTake(TrafficClass::kOther, 1 << 20)) << "the stream's classes go on";
  // Tries back off: from 50 ms on, doubling, at most every 2 s.
  const int before = tries;
  Sleep(1500);
  const int during = tries - before;
  EXPECT_LE(during, 6) << "tries in 1.5 s";
  EXPECT_EQ(0u, receiver.CountOf(8194)) << "no picture went anywhere";

  allow = true;
  bool takes = false;
  for (int waited = 0; !(takes = client.CanTake(TrafficClass::kVideo, 1 << 20)) && waited < kTcpWait; waited += 10) {
    Sleep(10);
  }
  ASSERT_TRUE(takes) << "the socket was made at a later try";
  EXPECT_TRUE(client.HasSideChannel());
  EXPECT_EQ(24 + 3000, client.Send(8194, picture.data(), 3000));
  auto video = receiver.WaitForMessage(8194, kTcpWait);
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->viaDatagram);
  EXPECT_EQ(picture, video->payload);
}

TEST_F(TransportTest, ResendRequestsAreAnsweredOverTheSideChannel) {
  Connect();
  ASSERT_TRUE(receiver.SendUdpSetup(1, 1000, 1));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  const fake::Bytes picture = SeededBytes(4500);
  for (int i = 0; i < 3; ++i) ASSERT_GT(client.Send(8194, picture.data(), 4500), 0);
  ASSERT_TRUE(receiver.WaitForMessage(8194, kTcpWait, 3));
  const uint32_t seq = receiver.MessagesOfType(8194)[1].sequence;
  const size_t before = receiver.DatagramFragments().size();

  ASSERT_TRUE(receiver.SendResendFragments(8194, seq, {0x12}));  // fragments 1 and 4
  ASSERT_TRUE(receiver.SendResendRange(8194, seq, seq + 1, 0));  // two whole pictures
  auto until = [&](size_t n) {
    for (int i = 0; i < 200 && receiver.DatagramFragments().size() < before + n; ++i) Sleep(25);
    return receiver.DatagramFragments();
  };
  const auto frags = until(2 + 10);
  ASSERT_EQ(before + 12, frags.size());
  EXPECT_EQ(seq, frags[before].sequence);
  EXPECT_EQ(1, frags[before].fragmentIndex);
  EXPECT_EQ(4, frags[before + 1].fragmentIndex);
  EXPECT_EQ(500u, frags[before + 1].length);
  for (size_t i = before + 2; i < before + 7; ++i) EXPECT_EQ(seq, frags[i].sequence);
  for (size_t i = before + 7; i < before + 12; ++i) EXPECT_EQ(seq + 1, frags[i].sequence);
  EXPECT_TRUE(receiver.Faults().empty());
}

// A receiver that asks again and again for everything kept (each answer
// thousands of datagrams): the answers wait their turn with the link's
// other work, so heartbeats go on, and a close ends the link at once
// instead of after every answer asked for.
TEST_F(TransportTest, AFloodOfResendRequestsHoldsUpNeitherTheHeartbeatsNorTheClose) {
  Connect();
  LoopbackUdpSink sink;  // reads nothing: the interface drops what it cannot hold
  ASSERT_TRUE(receiver.SendUdpSetupRaw(ntohs(sink.address.sin_port), 8192, 1, 1));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  // A full history of pictures, each 8 datagrams when sent again.
  const fake::Bytes picture = SeededBytes(64 * 1024);
  for (int kept = 0, tries = 0; kept < 30 && tries < 10000; ++tries) {
    if (client.Send(8194, picture.data(), static_cast<int>(picture.size())) > 0) {
      ++kept;
    } else {
      Sleep(5);  // the datagrams queued wait for the I/O thread
    }
  }
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(receiver.SendResendRange(8194, 0, 0, 3));
  Sleep(300);  // the requests arrive and the answers begin
  const size_t beats = receiver.CountOf(7);
  EXPECT_TRUE(receiver.WaitForMessage(7, 2000, beats + 3).has_value())
      << "the heartbeats went on while the answers were sent";
  const auto before = std::chrono::steady_clock::now();
  client.Close(true);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - before).count();
  printf("close during a flood of resend requests took %lld ms\n", static_cast<long long>(took));
  EXPECT_LT(took, 2000);
}

struct BadSetup {
  const char* name;
  fake::Bytes payload;
};

void PrintTo(const BadSetup& c, std::ostream* os) { *os << c.name; }

class TransportBadUdpSetup : public TransportTest,
                             public ::testing::WithParamInterface<BadSetup> {};

TEST_P(TransportBadUdpSetup, IsIgnoredAndPicturesStayOnTheStream) {
  Connect();
  ASSERT_TRUE(receiver.Send(32, GetParam().payload));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  EXPECT_FALSE(client.HasSideChannel());
  const fake::Bytes picture = SeededBytes(3000);
  EXPECT_GT(client.Send(8194, picture.data(), 3000), 0);
  auto m = receiver.WaitForMessage(8194, kTcpWait);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->viaDatagram);
  EXPECT_TRUE(client.IsVaid());
}

fake::Bytes Setup(uint32_t port, uint32_t chunk, uint32_t mask, uint32_t id, size_t cut = 20) {
  fake::Bytes p;
  fake::PutLe32(p, 20);
  fake::PutLe32(p, port);
  fake::PutLe32(p, chunk);
  fake::PutLe32(p, mask);
  fake::PutLe32(p, id);
  p.resize(cut);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportBadUdpSetup,
    ::testing::Values(BadSetup{"ChunkZero", Setup(5000, 0, 7, 1)},
                      BadSetup{"ChunkBeyondFragmentBuffer", Setup(5000, 131073, 7, 1)},
                      BadSetup{"ChunkNegative", Setup(5000, 0xFFFFFFFF, 7, 1)},
                      BadSetup{"PortAbove65535", Setup(70000, 1000, 7, 1)},
                      BadSetup{"PortZero", Setup(0, 1000, 7, 1)},
                      BadSetup{"Short", Setup(5000, 1000, 7, 1, 16)}));

TEST_F(TransportTest, ShortResendRequestsAreIgnored) {
  Connect();
  ASSERT_TRUE(receiver.SendUdpSetup(1, 1000, 1));
  ASSERT_GT(client.Send(8194, "abc", 3), -1);
  ASSERT_TRUE(receiver.Send(34, fake::Bytes(8, 0)));
  ASSERT_TRUE(receiver.Send(35, fake::Bytes(16, 0)));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  EXPECT_TRUE(client.IsVaid());
}

TEST_F(TransportTest, SideChannelClosedWhileAnotherThreadSends) {
  Connect();
  ASSERT_TRUE(receiver.SendUdpSetup(1, 8000, 1));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  const fake::Bytes picture = SeededBytes(40000);
  std::atomic<bool> run{true};
  std::atomic<int> sent{0};
  std::atomic<int> odd{0};
  std::thread sender([&] {
    for (int i = 0; i < 2000 && run; ++i) {
      const int r = client.Send(8194, picture.data(), 40000);
      if (r > 0) ++sent;
      if (r < -1) ++odd;
    }
  });
  for (int i = 0; i < 5000 && sent < 3; ++i) Sleep(1);
  EXPECT_GE(sent.load(), 3);
  client.Close(true);
  run = false;
  sender.join();
  EXPECT_EQ(0, odd.load());
  EXPECT_FALSE(client.HasSideChannel());
  EXPECT_EQ(-1, client.Send(8194, picture.data(), 100));
}

TEST_F(TransportTest, ReconnectKeepsSequencesAndClientIdAndOneHeartbeat) {
  Connect();
  ASSERT_TRUE(receiver.SendUdpSetup(0, 1000, 5));
  ASSERT_TRUE(receiver.Send(4101, {}));
  ASSERT_TRUE(recorder.WaitFor(4101, 1, kTcpWait));
  ASSERT_GT(client.Send(3, "a", 1), 0);
  ASSERT_TRUE(receiver.WaitForMessage(3, kTcpWait));
  const uint32_t firstSeq = receiver.MessagesOfType(3)[0].sequence;

  client.Close(true);
  receiver.ClearReceived();
  ASSERT_TRUE(client.ConnectTo(receiver.Address()));
  ASSERT_TRUE(recorder.WaitFor(1, 2, kTcpWait));
  ASSERT_GT(client.Send(3, "b", 1), 0);
  auto m = receiver.WaitForMessage(3, kTcpWait);
  ASSERT_TRUE(m);
  EXPECT_GT(m->sequence, firstSeq);
  EXPECT_EQ(5u, m->clientId);
  ASSERT_TRUE(receiver.WaitForMessage(7, kTcpWait, 4));
  std::vector<uint32_t> counters;
  for (const fake::Message& b : receiver.MessagesOfType(7)) {
    counters.push_back(fake::GetLe32(b.payload.data() + 4));
  }
  for (size_t i = 1; i < counters.size(); ++i) {
    EXPECT_EQ(counters[i - 1] + 1, counters[i]) << "a single heartbeat thread serves the link";
  }
  EXPECT_EQ(2, receiver.ConnectionCount());
}

// A receiver that stops reading (a dead or slow link): no send waits for
// it, nothing is dropped or cut, the connection stays, and once it reads
// again every message arrives whole. Control messages queued meanwhile
// (the heartbeats among them) go ahead of the pictures not yet begun;
// pictures keep their order.
TEST_F(TransportTest, AReceiverThatStopsReadingHoldsUpNoSendAndLosesNothing) {
  SilentTcpPeer peer;
  ConnectToSilentPeer(&client, &peer);
  const int heartbeatMs = client.GetTiming().heartbeatIntervalMs;

  // Far more than the socket buffers of both ends hold.
  constexpr int kPictures = 6;
  constexpr int kLength = 1 << 20;
  std::vector<fake::Bytes> pictures;
  for (int i = 0; i < kPictures; ++i) {
    SCOPED_TRACE(i);
    pictures.push_back(SeededBytes(kLength, i));
    EXPECT_GT(client.Send(8194, pictures.back().data(), kLength), kLength);
  }
  EXPECT_GT(client.QueuedBytes(), static_cast<size_t>(kLength)) << "the link holds them back";
  // The first picture begun before the control is queued (a loaded host may
  // not have run the I/O thread yet): heartbeats alone never take the
  // backlog below the pictures' own bytes.
  ASSERT_TRUE(WaitUntilBegun(&client, kPictures * StreamSizeOf(kLength)));
  EXPECT_EQ(client.Send(4101, "control", 7), 24 + 7);
  // Time for heartbeats to come due while nothing is read.
  Sleep(heartbeatMs * 5);
  EXPECT_TRUE(client.IsVaid());
  EXPECT_EQ(0u, recorder.Count(2)) << "the connection did not end";

  // The receiver reads again: everything queued goes out.
  const std::vector<StreamMessage> messages = ReadUntilDrainedThenClose(&client, &peer, true);
  std::vector<size_t> pictureAt;
  size_t controlAt = messages.size();
  size_t beats = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    const StreamMessage& m = messages[i];
    if (m.type == 8194) {
      ASSERT_LT(pictureAt.size(), pictures.size());
      EXPECT_TRUE(m.payload == pictures[pictureAt.size()]) << "picture " << pictureAt.size();
      pictureAt.push_back(i);
    } else if (m.type == 4101) {
      controlAt = i;
    } else if (m.type == 7 && pictureAt.size() < pictures.size()) {
      ++beats;  // before the last picture
    }
  }
  ASSERT_EQ(pictureAt.size(), pictures.size()) << "every picture arrived, in order";
  EXPECT_GE(beats, 3u) << "heartbeats waited behind the pictures";
  EXPECT_LT(controlAt, pictureAt.back()) << "the control message overtook the pictures not begun";
  EXPECT_GT(controlAt, pictureAt.front()) << "the picture begun was finished first";
}

// A close while the link takes nothing returns within the goodbye's bound
// and drops what waits; the heartbeat and send thread is not held up by it
// either.
TEST_F(TransportTest, CloseDuringADeadLinkReturnsWithinTheGoodbyesBound) {
  SilentTcpPeer peer;
  TcpClient::Timing t;
  t.heartbeatIntervalMs = 20;
  t.receiveTimeoutMs = kTcpWait;
  t.maxReceiveFailures = 1 << 20;
  t.goodbyeStallMs = 200;
  t.goodbyeMs = kTcpWait;
  client.SetTiming(t);
  ASSERT_TRUE(client.ConnectTo(peer.address));
  ASSERT_TRUE(peer.Accept(kTcpWait));
  const fake::Bytes picture = SeededBytes(2 << 20);
  ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
  // Dead: the socket took what it had room for and takes no more.
  ASSERT_TRUE(WaitUntil([&] { return !client.CanTake(TrafficClass::kVideo, SIZE_MAX); })) << "the socket filled";
  ASSERT_GT(client.QueuedBytes(), 0u);
  const auto before = std::chrono::steady_clock::now();
  client.Close(true);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - before).count();
  printf("close with a dead link took %lld ms\n", static_cast<long long>(took));
  // Ended by the stall bound: the threads were woken, not left to a receive
  // time-out, and the goodbye did not run to its whole bound (both
  // kTcpWait, far from the stall bound, so a slow host does not blur them).
  EXPECT_GE(took, t.goodbyeStallMs);
  EXPECT_LT(took, kTcpWait / 4);
  EXPECT_FALSE(client.IsVaid());
  EXPECT_EQ(0u, client.QueuedBytes());
  EXPECT_EQ(1u, recorder.Count(2));
}

// The owner may destroy the client from its disconnect report (the last
// report of a connection): the receive thread, detached by the destructor,
// must not touch the object after that. The object lives in storage the
// test owns, so a write to it after its destruction shows as a change of
// its bytes instead of corrupting the heap.
TEST(TransportLifetime, AnOwnerMayDestroyTheClientFromItsDisconnectReport) {
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  struct Owner {
    alignas(TcpClient) unsigned char storage[sizeof(TcpClient)];
    unsigned char after[sizeof(TcpClient)];
    HANDLE reportThread = nullptr;
    std::atomic<bool> destroyed{false};
  };
  auto owner = std::make_unique<Owner>();
  TcpClient* client = new (owner->storage) TcpClient();
  client->SetOwner(owner.get(), [](void* self, TcpClient* c, int type, const uint8_t*, uint32_t,
                                   uint32_t, int) {
    if (type != 2) return;
    auto* o = static_cast<Owner*>(self);
    c->~TcpClient();
    memcpy(o->after, o->storage, sizeof(o->storage));
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &o->reportThread,
                    SYNCHRONIZE, FALSE, 0);
    o->destroyed = true;
  });
  ASSERT_TRUE(client->ConnectTo(receiver.Address()));
  ASSERT_TRUE(receiver.WaitForClient(kTcpWait));
  receiver.DropClient();
  for (int waited = 0; waited < kTcpWait && !owner->destroyed; waited += 10) Sleep(10);
  ASSERT_TRUE(owner->destroyed.load());
  ASSERT_NE(owner->reportThread, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owner->reportThread, kTcpWait))
      << "the receive thread ended";
  CloseHandle(owner->reportThread);
  EXPECT_EQ(0, memcmp(owner->after, owner->storage, sizeof(owner->storage)))
      << "the receive thread wrote to the client after its owner destroyed it";
}

TEST_F(TransportTest, AConnectionIsClosedByItsNumberOnly) {
  Connect();
  const uint32_t first = client.Generation();
  sockaddr_in peer{};
  ASSERT_TRUE(client.PeerOf(first, &peer));
  EXPECT_EQ(receiver.Address().sin_port, peer.sin_port);
  client.Close(true);
  ASSERT_TRUE(client.ConnectTo(receiver.Address()));
  ASSERT_TRUE(receiver.WaitForClient(kTcpWait));
  // The earlier connection's number names nothing that is open now.
  EXPECT_FALSE(client.PeerOf(first, &peer));
  EXPECT_FALSE(client.CloseConnection(first));
  Sleep(200);
  EXPECT_TRUE(client.IsVaid());
  EXPECT_TRUE(receiver.HasClient());
  EXPECT_TRUE(client.CloseConnection(client.Generation()));
  EXPECT_FALSE(client.IsVaid());
  EXPECT_TRUE(ClientGone(receiver));
}

TEST_F(TransportTest, AConnectNoLongerWantedGivesUpAndLeavesNoConnection) {
  // Wanted while it waits, then not: it ends without a connection.
  std::atomic<int> asked{0};
  EXPECT_FALSE(client.ConnectTo(receiver.Address(), [&] { return ++asked < 2; }));
  EXPECT_FALSE(client.IsVaid());
  EXPECT_EQ(asked.load(), 2);
  Sleep(200);
  EXPECT_EQ(0u, recorder.Count(1)) << "no connection was reported";
  // Wanted throughout: a plain connect.
  EXPECT_TRUE(client.ConnectTo(receiver.Address(), [] { return true; }));
  EXPECT_TRUE(receiver.WaitForClient(kTcpWait));
}

TEST_F(TransportTest, AReceiverThatVanishesIsDroppedAfterItsReceiveTimeOuts) {
  UseShortReceiveTimeOuts();
  receiver.StartHeartbeats(50);
  Connect();
  Sleep(400);  // heartbeats keep it up
  EXPECT_TRUE(client.IsVaid());
  receiver.Freeze();
  ASSERT_TRUE(recorder.WaitFor(2, 1, kTcpWait)) << "the vanished receiver was not dropped";
  EXPECT_FALSE(client.IsVaid());
  EXPECT_TRUE(receiver.HasClient()) << "the receiver closed nothing";
  receiver.Thaw();
  EXPECT_TRUE(ClientGone(receiver)) << "back, the receiver finds the connection closed";
}

}  // namespace

namespace {

// A connection to a receiver that reads nothing until asked (a stalled or
// slow link), with heartbeats due often and no end by receive time-outs.
class StalledLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ConnectToSilentPeer(&client, &peer); }
  // Everything the peer gets from now until the connection's end.
  std::vector<StreamMessage> ReadAll() {
    std::vector<std::string> faults;
    std::vector<StreamMessage> messages = WholeMessages(peer.ReadToEnd(kTcpWait), &faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
    return messages;
  }

  SilentTcpPeer peer;
  TcpClient client;
};

size_t CountOf(const std::vector<StreamMessage>& messages, uint16_t type) {
  return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                           [type](const StreamMessage& m) { return m.type == type; }));
}

}  // namespace

// Pictures fill the link's queue to its bound: pictures are then refused,
// but heartbeats, control and the stream's stop still go, in their order.
TEST_F(StalledLinkTest, ControlHeartbeatsAndTheStopAreNeverRefusedForRoom) {
  const fake::Bytes picture = SeededBytes(2 << 20);
  int pictures = 0;
  while (client.Send(8194, picture.data(), static_cast<int>(picture.size())) > 0) {
    ASSERT_LT(++pictures, 20) << "pictures are bounded";
  }
  EXPECT_GE(client.QueuedBytes(), StreamOutbox::kMaxMediaBytes);
  EXPECT_EQ(client.Send(8195, "sound", 5), -1) << "sound is bounded with the pictures";
  EXPECT_EQ(client.Send(16401, "key", 3), 24 + 3);
  EXPECT_EQ(client.Send(8199, nullptr, 0), 24);
  // Three heartbeats come due and are queued: the bytes waiting grow by
  // three of them over their least since (the socket may still take some
  // of the picture begun, nothing else is queued meanwhile).
  const size_t beat = StreamSizeOf(kHeartbeatSize);
  size_t least = client.QueuedBytes();
  ASSERT_TRUE(WaitUntil([&] {
    const size_t queued = client.QueuedBytes();
    least = std::min(least, queued);
    return queued >= least + 3 * beat;
  })) << "three heartbeats came due in the stall";
  client.Close(false);
  const std::vector<StreamMessage> messages = ReadAll();
  EXPECT_EQ(CountOf(messages, 16401), 1u);
  EXPECT_EQ(CountOf(messages, 8199), 1u);
  EXPECT_GE(CountOf(messages, 7), 3u) << "heartbeats of the stall";
}

// The pointer moves and changes its image while the link is stalled: one
// position and one image wait at most, the newest, and when the link takes
// bytes again the newest image is what arrives.
TEST_F(StalledLinkTest, PointerMessagesDuringAStallKeepOneOfEachWaiting) {
  const fake::Bytes picture = SeededBytes(1 << 20);
  ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
  constexpr int kImage = 160 * 1024;
  for (int i = 0; i < 30; ++i) {
    fake::Bytes image = SeededBytes(kImage, i);
    image[0] = static_cast<uint8_t>(i);
    ASSERT_GT(client.Send(16641, image.data(), kImage), 0);
    const uint32_t position[4] = {16, static_cast<uint32_t>(i), 0, 0};
    ASSERT_GT(client.Send(16640, position, sizeof(position)), 0);
    // The picture, the rest of an image begun (the pointer goes ahead of
    // pictures not begun), and one image and one position waiting.
    EXPECT_LE(client.QueuedBytes(), StreamSizeOf(1 << 20) + 2 * StreamSizeOf(kImage) + 2 * StreamSizeOf(16))
        << "at most one image and one position wait";
  }
  const std::vector<StreamMessage> messages = ReadUntilDrainedThenClose(&client, &peer, false);
  std::vector<int> images;
  std::vector<uint32_t> positions;
  for (const StreamMessage& m : messages) {
    if (m.type == 16641) images.push_back(m.payload[0]);
    if (m.type == 16640) positions.push_back(fake::GetLe32(m.payload.data() + 4));
  }
  ASSERT_FALSE(images.empty());
  EXPECT_LE(images.size(), 2u) << "one begun before the stall showed, then the newest";
  EXPECT_EQ(images.back(), 29);
  ASSERT_FALSE(positions.empty());
  EXPECT_LE(positions.size(), 2u);
  EXPECT_EQ(positions.back(), 29u);
}

// A disconnect while a slow link holds pictures back: the pictures not yet
// begun are dropped, the one begun is finished, and the stop queued before
// the close reaches the receiver before the connection closes.
TEST_F(StalledLinkTest, TheStopReachesASlowReceiverBeforeTheClose) {
  const fake::Bytes picture = SeededBytes(1 << 20);
  for (int i = 0; i < 4; ++i) ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
  ASSERT_TRUE(WaitUntilBegun(&client, 4 * StreamSizeOf(1 << 20))) << "the first picture begun";
  ASSERT_GT(client.Send(8199, nullptr, 0), 0);
  ASSERT_GT(client.Send(9, nullptr, 0), 0);
  const auto before = std::chrono::steady_clock::now();
  client.Close(false);
  EXPECT_FALSE(client.IsVaid());
  EXPECT_EQ(client.Send(4101, "late", 4), -1) << "nothing is taken after the close";
  std::vector<StreamMessage> messages = ReadAll();
  messages.erase(std::remove_if(messages.begin(), messages.end(), [](const StreamMessage& m) { return m.type == 7; }),
                 messages.end());  // heartbeats, wherever they came due
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - before).count();
  printf("the goodbye went out and the connection closed %lld ms after the close\n",
         static_cast<long long>(took));
  ASSERT_EQ(messages.size(), 3u) << "the picture begun, a control message, the stop";
  EXPECT_EQ(messages[0].type, 8194u) << "the picture begun was finished";
  EXPECT_EQ(messages[1].type, 9u) << "control before the stream's stop";
  EXPECT_EQ(messages.back().type, 8199u) << "the stop, last before the close";
}

namespace {

// Reads the peer's socket a little at a time (`chunk` about every 10 ms),
// as a slow link delivers it, and sends the receiver's heartbeat after
// every read, as a receiver does while the goodbye is still on its way. Ends at the sender's close (true)
// or when the connection was reset or timeoutMs passed (false).
bool ReadSlowlyWhileTalking(SOCKET s, int timeoutMs, fake::Bytes* wire, size_t chunk = 2048) {
  const uint8_t beat[16] = {16};
  const fake::Bytes heartbeat = fake::EncodePacket(7, 0, beat, sizeof(beat));
  std::vector<char> buf(chunk);
  for (int waited = 0; waited < timeoutMs;) {
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(s, &rs);
    timeval tv{0, 5000};
    if (select(0, &rs, nullptr, nullptr, &tv) > 0) {
      const int n = recv(s, buf.data(), static_cast<int>(buf.size()), 0);
      if (n == 0) return true;
      if (n < 0) return false;
      wire->insert(wire->end(), buf.begin(), buf.begin() + n);
    }
    send(s, reinterpret_cast<const char*>(heartbeat.data()), static_cast<int>(heartbeat.size()), 0);
    Sleep(5);
    waited += 10;
  }
  return false;
}

}  // namespace

// A disconnect while the link is slow and the receiver, as receivers do,
// goes on sending while the goodbye is still in the kernel's hands: the
// connection is closed only after the receiver has had every byte, so
// nothing the receiver sends meanwhile resets it and loses the stop.
TEST(TransportGoodbye, TheStopSurvivesAReceiverThatTalksWhileTheGoodbyeIsUnderWay) {
  SilentTcpPeer peer;
  TcpClient client;
  // Bounds long enough for the slow reader below.
  ASSERT_NO_FATAL_FAILURE(ConnectQuietly(&client, &peer, kTcpWait, kTcpWait));
  // A picture begun, of more than the kernels of both ends hold, so that
  // its rest goes in the goodbye and the stop still waits in the sender's
  // kernel when the last byte was handed over.
  const fake::Bytes picture = SeededBytes(256 * 1024);
  for (int i = 0; i < 2; ++i) ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
  ASSERT_TRUE(WaitUntilBegun(&client, 2 * StreamSizeOf(256 * 1024))) << "the first picture begun";
  ASSERT_GT(client.Send(8199, nullptr, 0), 0);
  client.Close(false);
  fake::Bytes wire;
  const bool closedCleanly = ReadSlowlyWhileTalking(peer.peer, kTcpWait, &wire);
  closesocket(peer.peer);  // the receiver's side of the close ends the goodbye
  peer.peer = INVALID_SOCKET;
  std::vector<std::string> faults;
  const std::vector<StreamMessage> messages = WholeMessages(wire, &faults);
  EXPECT_TRUE(closedCleanly) << "the connection was reset after " << wire.size() << " bytes";
  ASSERT_EQ(messages.size(), 2u) << "the picture begun, then the stop";
  EXPECT_TRUE(messages[0].payload == picture) << "the picture begun, whole";
  EXPECT_EQ(messages.back().type, 8199u) << "the stop, last before the close";
  EXPECT_TRUE(faults.empty()) << faults.front();
  const auto before = std::chrono::steady_clock::now();
  client.Close(true);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kTcpWait / 2))
      << "the receiver's close ended the goodbye before its bound";
}

// A disconnect while a slow link is in the middle of a picture that takes
// it about twice the goodbye's stall bound: the link takes bytes all the
// while, so the picture is finished and the stop follows it. The reader is
// a thread of this host, whose pauses under load are the link's own: the
// stall bound is kept far above them (the default one is tried against a
// link of Windows' ways in WindowsKernelLinkTest), and the whole bound is
// only a hang's.
TEST(TransportGoodbye, ASlowReceiverGetsThePictureBegunWholeAndTheStop) {
  SilentTcpPeer peer;
  TcpClient client;
  const int stallMs = kTcpWait / 5;
  ASSERT_NO_FATAL_FAILURE(ConnectQuietly(&client, &peer, stallMs, 6 * kTcpWait));
  // 8 KiB about every 10 ms: the 3 MiB take the link about four seconds.
  constexpr int kLength = 3 << 20;
  const fake::Bytes picture = SeededBytes(kLength);
  ASSERT_GT(client.Send(8194, picture.data(), kLength), 0);
  ASSERT_TRUE(WaitUntilBegun(&client, StreamSizeOf(kLength))) << "the picture begun";
  ASSERT_GT(client.Send(8199, nullptr, 0), 0);
  const auto before = std::chrono::steady_clock::now();
  client.Close(false);
  fake::Bytes wire;
  const bool closedCleanly = ReadSlowlyWhileTalking(peer.peer, 3 * kTcpWait, &wire, 8192);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - before).count();
  printf("the slow receiver had the goodbye %lld ms after the close (stall bound %d ms)\n",
         static_cast<long long>(took), stallMs);
  std::vector<std::string> faults;
  const std::vector<StreamMessage> messages = WholeMessages(wire, &faults);
  EXPECT_TRUE(closedCleanly) << "the connection ended after " << wire.size() << " bytes";
  EXPECT_TRUE(faults.empty()) << faults.front();
  ASSERT_EQ(messages.size(), 2u) << "the picture begun, then the stop";
  EXPECT_TRUE(messages[0].payload == picture) << "the picture begun, whole";
  EXPECT_EQ(messages[1].type, 8199u);
  client.Close(true);
}

namespace {

// A connection whose stream socket sends through a kernel of Windows' ways
// (tests/engine/net/session/windows_send_double.h) over a link of the
// test's, with the kernel's share at its floor (no ideal send backlog told),
// to a peer that reads all that reaches it and never talks or closes, with
// only the test's own messages and no end by receive time-outs: nothing but
// the connection's own looks moves it.
class WindowsKernelLinkTest : public ::testing::Test {
 protected:
  // The link carries 8 KiB about every 10 ms.
  static constexpr WindowsSendDouble::LinkModel kTrickle{819200, 10};
  // The link carries only what the test says.
  static constexpr WindowsSendDouble::LinkModel kHeld{0, 10};

  void Connect(WindowsSendDouble::LinkModel link, int stallMs, int goodbyeMs) {
    kernelDouble = std::make_unique<WindowsSendDouble>(link, false);
    client.SetStreamSocketCalls(kernelDouble.get());
    ConnectQuietly(&client, &peer, stallMs, goodbyeMs);
    if (peer.peer == INVALID_SOCKET) return;
    drain = std::thread([this] {
      while (!stop) {
        const fake::Bytes more = peer.Read(SIZE_MAX, 10);
        std::lock_guard<std::mutex> hold(wireLock);
        wire.insert(wire.end(), more.begin(), more.end());
      }
    });
  }
  void TearDown() override {
    client.Close(true);
    StopDrain();
  }
  void StopDrain() {
    stop = true;
    if (drain.joinable()) drain.join();
  }
  // Everything the peer got up to the connection's close; after Close.
  fake::Bytes Received() {
    StopDrain();
    const fake::Bytes rest = peer.ReadToEnd(kTcpWait);
    wire.insert(wire.end(), rest.begin(), rest.end());
    return wire;
  }
  // A picture of `length` begun, then the stream's stop queued.
  void BeginAPictureAndQueueTheStop(const fake::Bytes& picture) {
    ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
    ASSERT_TRUE(WaitUntilBegun(&client, StreamSizeOf(static_cast<int>(picture.size()))));
    ASSERT_GT(client.Send(8199, nullptr, 0), 0);
  }
  // Close(true); how long it took (ms).
  long long TimedClose() {
    const auto before = std::chrono::steady_clock::now();
    client.Close(true);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before)
        .count();
  }

  std::unique_ptr<WindowsSendDouble> kernelDouble;  // first: it outlives the connection's threads
  SilentTcpPeer peer;
  TcpClient client;
  std::thread drain;
  std::atomic<bool> stop{false};
  std::mutex wireLock;
  fake::Bytes wire;
};

}  // namespace

// The link takes 8 KiB about every 10 ms, so a megabyte begun takes it over
// a second, more than twice the stall bound: the goodbye goes on as long as
// Winsock keeps taking writes, and the picture and the stop are all taken.
TEST_F(WindowsKernelLinkTest, TheGoodbyeGoesOnWhileTheKernelTakesWrites) {
  ASSERT_NO_FATAL_FAILURE(Connect(kTrickle, 500, kTcpWait));
  WindowsSendDouble& kernel = *kernelDouble;
  const fake::Bytes picture = SeededBytes(1 << 20);
  BeginAPictureAndQueueTheStop(picture);
  const long long took = TimedClose();
  printf("the goodbye through the Windows kernel took %lld ms\n", took);
  std::vector<std::string> faults;
  const std::vector<StreamMessage> messages = WholeMessages(Received(), &faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  ASSERT_EQ(messages.size(), 2u) << "the picture begun, then the stop";
  EXPECT_TRUE(messages[0].payload == picture) << "the picture begun, whole";
  EXPECT_EQ(messages[1].type, 8199u);
  EXPECT_GT(kernel.Refused(), 0u) << "the kernel was full between the link's turns";
}

// A link that takes nothing: the kernel takes the writes it has room for at
// the close and then refuses every one; the goodbye ends within its stall
// bound of that, not at its whole bound.
TEST_F(WindowsKernelLinkTest, ADeadLinkEndsTheGoodbyeWithinItsStallBound) {
  ASSERT_NO_FATAL_FAILURE(Connect(kHeld, 200, kTcpWait));
  WindowsSendDouble& kernel = *kernelDouble;
  BeginAPictureAndQueueTheStop(SeededBytes(1 << 20));
  const long long took = TimedClose();
  printf("the goodbye of a dead link took %lld ms (stall bound 200 ms)\n", took);
  // Its whole bound is kTcpWait: far from the stall bound, so a slow host
  // does not blur them.
  EXPECT_GE(took, 200);
  EXPECT_LT(took, kTcpWait / 4);
  EXPECT_FALSE(client.IsVaid());
  EXPECT_GT(kernel.Refused(), 0u);
}

// A receiver that sends faster than the connection reads, without end:
// the connection reads a share of it a turn, so its writes still go out
// and the goodbye still ends within its stall bound. Without the share the
// connection would read until the receiver stopped (3 * kTcpWait).
TEST_F(WindowsKernelLinkTest, AReceiverThatKeepsSendingHoldsNeitherTheWritesNorTheGoodbye) {
  ASSERT_NO_FATAL_FAILURE(Connect(kTrickle, 200, kTcpWait));
  WindowsSendDouble& kernel = *kernelDouble;
  kernel.TalkEndlessly(3 * kTcpWait);
  // The talk begins with a byte on the wire, which the connection is told
  // of (FD_READ); the kernel answers its reads from then on.
  ASSERT_EQ(send(peer.peer, "", 1, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return kernel.Talked() > 0; })) << "the connection reads the receiver";
  ASSERT_GT(client.Send(9, nullptr, 0), 0);
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(wireLock);
    std::vector<std::string> faults;
    for (const StreamMessage& m : WholeMessages(wire, &faults)) {
      if (m.type == 9) return true;
    }
    return false;
  })) << "a control message went out while the receiver talked";
  const long long took = TimedClose();
  printf("the goodbye to a receiver that kept sending took %lld ms (stall bound 200 ms)\n", took);
  EXPECT_LT(took, kTcpWait / 4);
  EXPECT_FALSE(client.IsVaid());
}

// A link that keeps taking bytes, too slowly for the picture begun: the
// goodbye ends at its whole bound, so a Close(true) waits no longer.
TEST_F(WindowsKernelLinkTest, ATrickleEndsTheGoodbyeAtItsWholeBound) {
  ASSERT_NO_FATAL_FAILURE(Connect(kTrickle, 500, 800));  // the 2 MiB take it over 2.5 s
  BeginAPictureAndQueueTheStop(SeededBytes(2 << 20));
  const long long took = TimedClose();
  printf("the goodbye of a trickle took %lld ms (whole bound 800 ms)\n", took);
  EXPECT_LT(took, 800 + 400);
  EXPECT_FALSE(client.IsVaid());
}

// Winsock takes a whole write while its backlog is under SO_SNDBUF, even
// past it, and tells of room again (FD_WRITE) only after a refused write:
// after a write taken whole that left the kernel full, nothing tells the
// connection when it has room again. It looks by itself, soon, and a
// picture may be made again.
TEST_F(WindowsKernelLinkTest, ASocketLeftFullByAWholeWriteIsLookedAtAgainSoon) {
  ASSERT_NO_FATAL_FAILURE(Connect(kHeld, 500, 3000));
  WindowsSendDouble& kernel = *kernelDouble;
  const fake::Bytes picture = SeededBytes(20 * 1024);  // two fill the 32 KiB
  for (int i = 0; i < 2; ++i) ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
  ASSERT_TRUE(WaitUntil([&] {
    return client.QueuedBytes() == 0 && !client.CanTake(TrafficClass::kVideo, SIZE_MAX);
  })) << "both taken whole, the kernel past its buffer";
  ASSERT_EQ(kernel.Refused(), 0u) << "no write was refused: no FD_WRITE would come";
  kernel.Carry(SIZE_MAX);  // the link took it all
  EXPECT_TRUE(WaitUntil([&] { return client.CanTake(TrafficClass::kVideo, SIZE_MAX); }))
      << "the socket's room was never looked at again";
}

// A picture is made only when the link takes it now: the socket has room
// and no more than the given backlog waits for it. Sound, small, may wait
// in the socket's buffer. The link carries nothing until the test says, so
// once the kernel refused a write what waits for it stays as it is.
TEST_F(WindowsKernelLinkTest, ThePictureGateFollowsTheLink) {
  EXPECT_FALSE(client.CanTake(TrafficClass::kVideo, SIZE_MAX)) << "not connected";
  ASSERT_NO_FATAL_FAILURE(Connect(kHeld, 500, 3000));
  WindowsSendDouble& kernel = *kernelDouble;
  EXPECT_TRUE(client.CanTake(TrafficClass::kVideo, 0)) << "an idle link";

  const fake::Bytes picture = SeededBytes(1 << 20);
  ASSERT_GT(client.Send(8194, picture.data(), static_cast<int>(picture.size())), 0);
  ASSERT_TRUE(WaitUntil([&] { return kernel.Refused() > 0; })) << "the socket took what it had room for";
  const size_t queued = client.QueuedBytes();
  ASSERT_GT(queued, 0u) << "the link holds the picture back";
  struct Case {
    TrafficClass cls;
    size_t backlog;
    bool takes;
  };
  const Case cases[] = {
      {TrafficClass::kVideo, 0, false},
      {TrafficClass::kVideo, SIZE_MAX, false},  // the socket's buffer is full
      {TrafficClass::kAudio, queued - 1, false},
      {TrafficClass::kAudio, queued, true},
      {TrafficClass::kOther, queued, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cls));
    SCOPED_TRACE(c.backlog);
    EXPECT_EQ(c.takes, client.CanTake(c.cls, c.backlog));
  }

  // The link carries it all: the gate opens again.
  EXPECT_TRUE(WaitUntil([&] {
    kernel.Carry(SIZE_MAX);
    return client.QueuedBytes() == 0 && client.CanTake(TrafficClass::kVideo, 0);
  }));
  client.Close(true);
  EXPECT_FALSE(client.CanTake(TrafficClass::kAudio, SIZE_MAX)) << "closed";
}

// The stream's outbox, with writes cut anywhere and against a real loopback
// connection with a small buffer: every packet arrives whole, a packet
// begun is finished first, control packets overtake stream packets not yet
// begun, and the queue is bounded.
#include "engine/net/stream_outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/net/session/loopback.h"

namespace {

constexpr int kOutboxWaitMs = 10000;

using Order = StreamOutbox::Order;

fake::Bytes OutboxBytes(size_t n, int seed) {
  fake::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed * 31);
  return b;
}

// The stream holds exactly these payloads, numbered from 0, each whole.
void ExpectWholeInOrder(const fake::Bytes& wire, const std::vector<fake::Bytes>& payloads) {
  std::vector<std::string> faults;
  const std::vector<StreamMessage> got = WholeMessages(wire, &faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  ASSERT_EQ(got.size(), payloads.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].sequence, i);
    EXPECT_TRUE(got[i].payload == payloads[i]);
  }
}

// A loopback pair whose sending end is non-blocking with a small buffer, as
// the connection's socket is, and whose receiving end reads nothing until
// asked.
struct SmallPipe {
  SmallPipe() {
    u_long nonBlocking = 1;
    ioctlsocket(pair.sender, FIONBIO, &nonBlocking);
    // Small enough that writes stop part way, not so small that the peers
    // hold back for windows too small to announce.
    int small = 8192;
    setsockopt(pair.sender, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof(small));
  }
  // Writes everything while a reader takes it in small, uneven pieces,
  // until `expected` bytes arrived in all; returns them.
  fake::Bytes Drain(StreamOutbox* box, size_t expected) {
    fake::Bytes got;
    std::thread reader([&] {
      std::vector<char> buf(777);
      for (int idle = 0; got.size() < expected && idle < kOutboxWaitMs;) {
        fd_set rs;
        FD_ZERO(&rs);
        FD_SET(pair.receiver, &rs);
        timeval tv{0, 10000};
        if (select(0, &rs, nullptr, nullptr, &tv) <= 0) {
          idle += 10;
          continue;
        }
        const int n = recv(pair.receiver, buf.data(), 1 + static_cast<int>(got.size() % buf.size()), 0);
        if (n <= 0) break;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
      }
    });
    for (int waited = 0; waited < kOutboxWaitMs;) {
      const StreamOutbox::Pump r = box->Write(pair.sender);
      if (r == StreamOutbox::Pump::kEmpty) break;
      EXPECT_EQ(r, StreamOutbox::Pump::kFull);
      fd_set ws;
      FD_ZERO(&ws);
      FD_SET(pair.sender, &ws);
      timeval tv{0, 10000};
      if (select(0, nullptr, &ws, nullptr, &tv) == 0) waited += 10;
    }
    EXPECT_EQ(0u, box->QueuedBytes());
    reader.join();
    EXPECT_EQ(got.size(), expected);
    return got;
  }

  LoopbackTcpPair pair;
};

TEST(StreamOutbox, OverALoopbackSocketEveryPacketArrivesWholeAndInOrder) {
  SmallPipe pipe;
  ASSERT_TRUE(pipe.pair.ok());
  PacketQueue queue;
  StreamOutbox box;
  // Mostly tiny packets, so that many writes end inside a header, and some
  // of several fragments; empty ones too.
  std::vector<fake::Bytes> payloads;
  for (int i = 0; i < 600; ++i) {
    const size_t n = i % 50 == 0 ? 40000 + i : static_cast<size_t>(i % 37);
    payloads.push_back(OutboxBytes(n, i));
    ASSERT_TRUE(box.Add(queue.Build(8194, payloads.back().data(), static_cast<int>(n), kStreamChunk), 9,
                        Order::kStream));
  }
  const fake::Bytes wire = pipe.Drain(&box, box.QueuedBytes());
  ExpectWholeInOrder(wire, payloads);
  const std::vector<fake::WireFragment> fragments = ParseStream(wire);
  EXPECT_TRUE(std::all_of(fragments.begin(), fragments.end(),
                          [](const fake::WireFragment& f) { return f.clientId == 9; }));
}

// The socket's writes cut where a test likes: each takes the next count of
// a repeating list (0: no room now) and keeps what it took.
struct CuttingWire {
  explicit CuttingWire(std::vector<int> cuts) : cuts(std::move(cuts)) {}
  int Send(const WSABUF* buffers, DWORD count) {
    int take = cuts[next++ % cuts.size()];
    int taken = 0;
    for (DWORD i = 0; i < count && taken < take; ++i) {
      const int n = std::min<int>(take - taken, static_cast<int>(buffers[i].len));
      bytes.insert(bytes.end(), buffers[i].buf, buffers[i].buf + n);
      taken += n;
    }
    return taken;
  }
  std::vector<int> cuts;
  size_t next = 0;
  fake::Bytes bytes;
};

TEST(StreamOutbox, WritesCutAnywhereLeaveTheStreamWhole) {
  PacketQueue queue;
  StreamOutbox box;
  std::vector<fake::Bytes> payloads;
  for (int i = 0; i < 200; ++i) {
    const size_t n = i % 40 == 0 ? 2 * kStreamChunk + i : static_cast<size_t>(i % 29);
    payloads.push_back(OutboxBytes(n, i));
    ASSERT_TRUE(box.Add(queue.Build(8194, payloads.back().data(), static_cast<int>(n), kStreamChunk), 3,
                        Order::kStream));
  }
  const size_t total = box.QueuedBytes();
  // Cuts inside headers (1, 5, 23), at their ends (24), inside payloads and
  // across packets; 0 is a socket with no room for a while.
  CuttingWire wire({1, 5, 23, 24, 0, 25, 7, 3000, 0, 0, 16407, 16409, 13});
  auto send = [&wire](const WSABUF* b, DWORD n) { return wire.Send(b, n); };
  for (int calls = 0; calls < 100000 && box.Write(send) != StreamOutbox::Pump::kEmpty; ++calls) {
  }
  EXPECT_EQ(box.QueuedBytes(), 0u);
  ASSERT_EQ(wire.bytes.size(), total);
  ExpectWholeInOrder(wire.bytes, payloads);
}

TEST(StreamOutbox, ASocketErrorKeepsTheBytesForTheNextWrite) {
  PacketQueue queue;
  StreamOutbox box;
  const fake::Bytes payload = OutboxBytes(100, 1);
  ASSERT_TRUE(box.Add(queue.Build(5, payload.data(), 100, kStreamChunk), 0, Order::kControl));
  const size_t total = box.QueuedBytes();
  CuttingWire wire({10});
  int calls = 0;
  auto failing = [&](const WSABUF* b, DWORD n) { return calls++ == 0 ? wire.Send(b, n) : -1; };
  EXPECT_EQ(box.Write(failing), StreamOutbox::Pump::kFailed);
  EXPECT_EQ(box.QueuedBytes(), total - 10);
  CuttingWire rest({1 << 20});
  EXPECT_EQ(box.Write([&rest](const WSABUF* b, DWORD n) { return rest.Send(b, n); }),
            StreamOutbox::Pump::kEmpty);
  fake::Bytes all = wire.bytes;
  all.insert(all.end(), rest.bytes.begin(), rest.bytes.end());
  std::vector<std::string> faults;
  const std::vector<StreamMessage> got = WholeMessages(all, &faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].payload == payload);
}

// Packets added as (name, order); the first is begun (partly written)
// before the others are added when `firstBegun`.
struct OrderCase {
  const char* adds;  // one letter a packet: S stream, C control
  bool firstBegun;
  const char* expected;  // indices of the adds in wire order
};

class StreamOutboxOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StreamOutboxOrder, ControlOvertakesStreamPacketsNotYetBegun) {
  const OrderCase& c = GetParam();
  SmallPipe pipe;
  ASSERT_TRUE(pipe.pair.ok());
  PacketQueue queue;
  StreamOutbox box;
  const std::string adds = c.adds;
  size_t total = 0;
  for (size_t i = 0; i < adds.size(); ++i) {
    // The first is large, so that a write leaves it begun.
    const fake::Bytes payload = OutboxBytes(i == 0 ? 300000 : 100, static_cast<int>(i));
    total += StreamSizeOf(static_cast<int>(payload.size()));
    const Order order = adds[i] == 'C' ? Order::kControl : Order::kStream;
    ASSERT_TRUE(box.Add(queue.Build(static_cast<uint16_t>(100 + i), payload.data(),
                                    static_cast<int>(payload.size()), kStreamChunk),
                        0, order));
    if (i == 0 && c.firstBegun) {
      ASSERT_EQ(box.Write(pipe.pair.sender), StreamOutbox::Pump::kFull);
      ASSERT_LT(box.QueuedBytes(), StreamSizeOf(300000)) << "begun";
    }
  }
  std::vector<std::string> faults;
  const std::vector<StreamMessage> got = WholeMessages(pipe.Drain(&box, total), &faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  std::string order;
  for (const StreamMessage& m : got) order += static_cast<char>('0' + (m.type - 100));
  EXPECT_EQ(order, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamOutboxOrder,
    ::testing::Values(OrderCase{"SSS", false, "012"}, OrderCase{"SCSC", false, "1302"},
                      OrderCase{"CCS", false, "012"}, OrderCase{"SSCC", true, "0231"},
                      OrderCase{"CSC", true, "021"}, OrderCase{"SCSSC", true, "01423"}));

TEST(StreamOutbox, RefusesPacketsOnceTheLimitIsPassedAndKeepsWhatItHas) {
  PacketQueue queue;
  StreamOutbox box;
  const int length = kMaxFragments * kStreamChunk;  // the largest packet
  size_t added = 0;
  while (box.QueuedBytes() <= StreamOutbox::kMaxQueuedBytes) {
    ASSERT_TRUE(box.Add(queue.Build(8194, nullptr, length, kStreamChunk), 0, Order::kStream));
    ++added;
    ASSERT_LT(added, 10u);
  }
  EXPECT_EQ(box.QueuedBytes(), added * StreamSizeOf(length));
  EXPECT_FALSE(box.Add(queue.Build(7, nullptr, 16, kStreamChunk), 0, Order::kControl));
  EXPECT_FALSE(box.Add(nullptr, 0, Order::kStream));
  EXPECT_EQ(box.QueuedBytes(), added * StreamSizeOf(length));
  box.Clear();
  EXPECT_EQ(box.QueuedBytes(), 0u);
  EXPECT_TRUE(box.Add(queue.Build(7, nullptr, 16, kStreamChunk), 0, Order::kControl));
}

}  // namespace

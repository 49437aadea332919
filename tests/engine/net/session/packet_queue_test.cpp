// PacketQueue against the fake receiver's own parser: the bytes on the wire
// are read back with tests/support/fake_wire, never with the sender's code.
#include "engine/net/packet_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/engine/net/session/loopback.h"

namespace {

fake::Bytes Pattern(int length, int seed = 1) {
  fake::Bytes b(length);
  for (int i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

struct Expected {
  int index;
  int length;
};

struct SendCase {
  const char* name;
  int length;
  int chunk;
  uint32_t clientId;
  std::vector<uint32_t> mask;  // empty: no mask
  int wireCount;               // fragmentCount on the wire
  std::vector<Expected> fragments;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class PacketSendTable : public ::testing::TestWithParam<SendCase> {};

TEST_P(PacketSendTable, WireBytesMatchTheLayout) {
  const SendCase& c = GetParam();
  PacketQueue queue;
  const fake::Bytes payload = Pattern(c.length);
  StoredPacketRef packet = queue.Build(8194, payload.data(), c.length, c.chunk);
  ASSERT_TRUE(packet);
  // The stored copy keeps fragmentIndex 0 and no client id.
  EXPECT_EQ(static_cast<uint32_t>(c.length), packet->Header().lengthWord);
  EXPECT_EQ(0, packet->Header().fragmentIndex);

  std::vector<fake::WireFragment> wire;
  std::vector<std::string> faults;
  const uint32_t* mask = c.mask.empty() ? nullptr : c.mask.data();
  const int maskWords = static_cast<int>(c.mask.size());
  LoopbackUdpSink sink;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int sent = queue.SendPacket(c.clientId, s, &sink.address, c.chunk, packet, mask, maskWords);
  for (const fake::Bytes& d : sink.Read(c.fragments.size(), 5000)) {
    fake::WireFragment f;
    ASSERT_EQ(static_cast<long>(d.size()), fake::DecodePacket(d.data(), d.size(), &f))
        << "one datagram holds exactly one fragment";
    wire.push_back(f);
  }
  closesocket(s);
  EXPECT_TRUE(faults.empty()) << faults.front();

  int expectedSent = 0;
  for (const Expected& e : c.fragments) expectedSent += 24 + e.length;
  EXPECT_EQ(expectedSent, sent);
  ASSERT_EQ(c.fragments.size(), wire.size());
  for (size_t i = 0; i < wire.size(); ++i) {
    SCOPED_TRACE(i);
    const fake::WireFragment& f = wire[i];
    const Expected& e = c.fragments[i];
    EXPECT_EQ(packet->Header().sequence, f.sequence);
    EXPECT_EQ(8194, f.type);
    EXPECT_EQ(c.wireCount, f.fragmentCount);
    EXPECT_EQ(e.index, f.fragmentIndex);
    EXPECT_EQ(static_cast<uint32_t>(e.length), f.length);
    EXPECT_EQ(c.clientId & 31u, f.clientId);
    EXPECT_EQ((c.clientId & 31u) << 27 | static_cast<uint32_t>(e.length), f.lengthWord);
    EXPECT_EQ(packet->Header().tick, f.tick);
    const fake::Bytes slice(payload.begin() + e.index * c.chunk,
                            payload.begin() + e.index * c.chunk + e.length);
    EXPECT_EQ(slice, f.payload);
  }
  // Sending did not leave the client id in the stored copy.
  EXPECT_EQ(static_cast<uint32_t>(c.length), packet->Header().lengthWord);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketSendTable,
    ::testing::Values(
        SendCase{"EmptyPayload", 0, 16384, 0, {}, 1, {{0, 0}}},
        SendCase{"EmptyPayloadCarriesOnlyClientId", 0, 16384, 3, {}, 1, {{0, 0}}},
        SendCase{"ExactlyOneChunk", 100, 100, 0, {}, 1, {{0, 100}}},
        SendCase{"ChunkPlusOne", 101, 100, 0, {}, 2, {{0, 100}, {1, 1}}},
        SendCase{"ClientIdBitsInEveryFragment", 250, 100, 3, {}, 3,
                 {{0, 100}, {1, 100}, {2, 50}}},
        SendCase{"ClientIdKeepsLowFiveBits", 10, 100, 0x23, {}, 1, {{0, 10}}},
        SendCase{"MaskBitTwoOnly", 450, 100, 0, {0x4}, 5, {{2, 100}}},
        SendCase{"MaskLastShortFragment", 450, 100, 1, {0x11}, 5, {{0, 100}, {4, 50}}},
        SendCase{"MaskSecondWord", 3350, 100, 0, {0, 0x1}, 34, {{32, 100}}},
        SendCase{"MaskBitsBeyondGivenWordsAreClear", 3350, 100, 0, {0x1}, 34, {{0, 100}}},
        SendCase{"SixtyFourFragments", 64 * 1000, 1000, 0, {}, 64,
                 [] {
                   std::vector<Expected> v;
                   for (int i = 0; i < 64; ++i) v.push_back({i, 1000});
                   return v;
                 }()},
        SendCase{"DatagramsOnePerFragment", 2500, 1000, 2, {}, 3,
                 {{0, 1000}, {1, 1000}, {2, 500}}},
        SendCase{"DatagramMask", 2500, 1000, 2, {0x2}, 3, {{1, 1000}}}));

TEST(PacketQueue, SequencesCountUpAndHistoryKeepsThirtyNewest) {
  PacketQueue queue;
  for (int i = 0; i < 35; ++i) {
    StoredPacketRef p = queue.Build(7, nullptr, 0, 16384);
    ASSERT_TRUE(p);
    EXPECT_EQ(static_cast<uint32_t>(i), p->Header().sequence);
  }
  std::vector<uint32_t> expected;
  for (uint32_t s = 5; s < 35; ++s) expected.push_back(s);
  EXPECT_EQ(expected, queue.HistorySequences());
  EXPECT_EQ(35u, queue.NextSequence());
}

TEST(PacketQueue, EvictedPacketStaysValidForItsHolder) {
  PacketQueue queue;
  const fake::Bytes payload = Pattern(64);
  StoredPacketRef first = queue.Build(5, payload.data(), 64, 16384);
  for (int i = 0; i < 40; ++i) queue.Build(5, nullptr, 0, 16384);
  ASSERT_TRUE(first);
  EXPECT_EQ(0u, first->Header().sequence);
  EXPECT_EQ(payload, fake::Bytes(first->Payload(), first->Payload() + 64));
}

struct RefusedBuild {
  const char* name;
  int length;
  int chunk;
};

void PrintTo(const RefusedBuild& c, std::ostream* os) { *os << c.name; }

class PacketBuildRefused : public ::testing::TestWithParam<RefusedBuild> {};

TEST_P(PacketBuildRefused, GivesNoPacketAndUsesNoSequence) {
  PacketQueue queue;
  EXPECT_FALSE(queue.Build(8194, nullptr, GetParam().length, GetParam().chunk));
  EXPECT_EQ(0u, queue.NextSequence());
  EXPECT_TRUE(queue.HistorySequences().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketBuildRefused,
    ::testing::Values(RefusedBuild{"ChunkZero", 10, 0}, RefusedBuild{"ChunkNegative", 10, -5},
                      RefusedBuild{"ChunkBeyondFragmentBuffer", 10, 131073},
                      RefusedBuild{"NegativeLength", -1, 16384},
                      RefusedBuild{"MoreThan255Fragments", 256 * 100, 100},
                      RefusedBuild{"LengthSpillsIntoClientIdBits", 0x8000000, 131072}));

TEST(PacketQueue, ExactlyTwoHundredFiftyFiveFragmentsAreAccepted) {
  PacketQueue queue;
  const fake::Bytes payload = Pattern(255 * 10);
  StoredPacketRef p = queue.Build(8194, payload.data(), 255 * 10, 10);
  ASSERT_TRUE(p);
  EXPECT_EQ(255, p->Header().fragmentCount);
}

TEST(PacketQueue, SendWithUnusableChunkOrWithoutDestinationFails) {
  PacketQueue queue;
  LoopbackUdpSink sink;
  SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  StoredPacketRef p = queue.Build(3, "abc", 3, 100);
  EXPECT_EQ(-1, queue.SendPacket(0, udp, &sink.address, 0, p));
  EXPECT_EQ(-1, queue.SendPacket(0, udp, &sink.address, 131073, p));
  // A payload resent at a chunk that would need more than 255 fragments.
  const fake::Bytes big = Pattern(3000);
  StoredPacketRef q = queue.Build(8194, big.data(), 3000, 16384);
  EXPECT_EQ(-1, queue.SendPacket(0, udp, &sink.address, 10, q));
  EXPECT_EQ(-1, queue.SendPacket(0, udp, &sink.address, 100, nullptr));
  // The stream form is the outbox's: no destination, nothing written.
  EXPECT_EQ(-1, queue.SendPacket(0, udp, nullptr, 100, p));
  EXPECT_TRUE(sink.Read(1, 200).empty());
  closesocket(udp);
}

TEST(PacketQueue, FailedFragmentWriteIsReportedAsFailure) {
  PacketQueue queue;
  const fake::Bytes payload = Pattern(300);
  StoredPacketRef p = queue.Build(8194, payload.data(), 300, 100);
  LoopbackUdpSink sink;  // made first: a closed handle's number may be handed out again
  SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  closesocket(udp);
  EXPECT_EQ(-1, queue.SendPacket(0, udp, &sink.address, 100, p));
}

TEST(PacketQueue, ResendFragmentsSendsTheMaskedFragmentsOfAKeptPacket) {
  PacketQueue queue;
  LoopbackUdpSink sink;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const fake::Bytes payload = Pattern(450);
  queue.Build(8194, payload.data(), 450, 100);  // sequence 0
  queue.Build(8194, payload.data(), 450, 100);  // sequence 1
  const uint32_t mask = 0x4;
  EXPECT_GT(queue.ResendFragments(9, s, &sink.address, 100, 1, &mask, 1), 0);
  std::vector<fake::Bytes> got = sink.Read(1, 5000);
  ASSERT_EQ(1u, got.size());
  fake::WireFragment f;
  ASSERT_GT(fake::DecodePacket(got[0].data(), got[0].size(), &f), 0);
  EXPECT_EQ(1u, f.sequence);
  EXPECT_EQ(2, f.fragmentIndex);
  EXPECT_EQ(100u, f.length);
  EXPECT_EQ(9u, f.clientId);
  // A sequence that is not kept sends nothing.
  EXPECT_EQ(0, queue.ResendFragments(9, s, &sink.address, 100, 77, &mask, 1));
  EXPECT_TRUE(sink.Read(1, 300).empty());
  closesocket(s);
}

struct RangeCase {
  const char* name;
  uint32_t first;
  uint32_t last;
  uint32_t flags;
  std::vector<uint32_t> expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class PacketResendRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PacketResendRange, SendsTheKeptPacketsOfTheRange) {
  const RangeCase& c = GetParam();
  PacketQueue queue;
  for (int i = 0; i < 35; ++i) queue.Build(8195, "x", 1, 100);  // keeps 5..34
  LoopbackUdpSink sink;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_EQ(static_cast<int>(c.expected.size()),
            queue.ResendRange(0, s, &sink.address, 100, c.first, c.last, c.flags));
  std::vector<uint32_t> got;
  for (const fake::Bytes& d : sink.Read(c.expected.size() + 1, c.expected.empty() ? 300 : 3000)) {
    fake::WireFragment f;
    ASSERT_GT(fake::DecodePacket(d.data(), d.size(), &f), 0);
    got.push_back(f.sequence);
  }
  EXPECT_EQ(c.expected, got);
  closesocket(s);
}

std::vector<uint32_t> Seq(uint32_t from, uint32_t to) {
  std::vector<uint32_t> v;
  for (uint32_t s = from; s <= to; ++s) v.push_back(s);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketResendRange,
    ::testing::Values(RangeCase{"FirstToLastInclusive", 7, 9, 0, Seq(7, 9)},
                      RangeCase{"FromOldestExcludesLast", 0, 9, 1, Seq(5, 8)},
                      RangeCase{"UpToNewest", 30, 0, 2, Seq(30, 34)},
                      RangeCase{"WholeHistory", 0, 0, 3, Seq(5, 34)},
                      RangeCase{"NoLongerKept", 0, 3, 0, {}}));

TEST(PacketQueue, ResendRangeOnEmptyHistorySendsNothing) {
  PacketQueue queue;
  LoopbackUdpSink sink;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_EQ(0, queue.ResendRange(0, s, &sink.address, 100, 0, 10, 3));
  closesocket(s);
}

TEST(PacketQueue, ResendRangeSpecCaseFirstThreeLastFive) {
  PacketQueue queue;
  for (int i = 0; i < 8; ++i) queue.Build(8194, "y", 1, 100);
  LoopbackUdpSink sink;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_EQ(3, queue.ResendRange(0, s, &sink.address, 100, 3, 5, 0));
  EXPECT_EQ(5, queue.ResendRange(0, s, &sink.address, 100, 0, 5, 1));  // 0..4
  std::vector<uint32_t> got;
  for (const fake::Bytes& d : sink.Read(8, 3000)) {
    fake::WireFragment f;
    ASSERT_GT(fake::DecodePacket(d.data(), d.size(), &f), 0);
    got.push_back(f.sequence);
  }
  EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 0, 1, 2, 3, 4}), got);
  closesocket(s);
}

// Two threads sending datagrams on one queue at once:
// every message still arrives whole, each fragment under its own header.
TEST(PacketQueue, ConcurrentDatagramSendsStayWhole) {
  PacketQueue queue;
  LoopbackUdpSink sink;
  const fake::Bytes payload = Pattern(5000);
  constexpr int kPerThread = 5;
  std::atomic<int> failures{0};
  auto worker = [&] {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    for (int i = 0; i < kPerThread; ++i) {
      StoredPacketRef p = queue.Build(8194, payload.data(), 5000, 1000);
      if (queue.SendPacket(0, s, &sink.address, 1000, p) < 0) ++failures;
    }
    closesocket(s);
  };
  std::thread a(worker);
  std::thread b(worker);
  a.join();
  b.join();
  EXPECT_EQ(0, failures.load());
  fake::Reassembler reassembler;
  int messages = 0;
  for (const fake::Bytes& d : sink.Read(2 * kPerThread * 5, 5000)) {
    fake::WireFragment f;
    ASSERT_EQ(static_cast<long>(d.size()), fake::DecodePacket(d.data(), d.size(), &f));
    fake::Message m;
    if (reassembler.Add(f, true, &m)) {
      ++messages;
      EXPECT_EQ(payload, m.payload);
    }
  }
  EXPECT_EQ(2 * kPerThread, messages);
  EXPECT_TRUE(reassembler.Faults().empty());
}

// A datagram send held up inside the interface (a slow one, or a resend
// of thousands of datagrams) holds up no other thread's build on the same
// queue: the next picture is made meanwhile. No lock is held across a send.
enum class SendKind { kPacket, kFragments, kRange };

class PacketQueueSendHeld : public ::testing::TestWithParam<SendKind> {};

TEST_P(PacketQueueSendHeld, ABuildOnAnotherThreadDoesNotWaitForIt) {
  PacketQueue queue;
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  queue.SetDatagramSend([&](SOCKET, const sockaddr_in*, WSABUF* buffers, DWORD count) {
    SetEvent(entered);
    WaitForSingleObject(release, 30000);
    int n = 0;
    for (DWORD i = 0; i < count; ++i) n += static_cast<int>(buffers[i].len);
    return n;
  });
  const fake::Bytes payload = Pattern(5000);
  StoredPacketRef kept;
  for (int i = 0; i < 3; ++i) kept = queue.Build(8194, payload.data(), 5000, 1000);
  const uint32_t mask[1] = {0x1f};
  sockaddr_in somewhere{};
  somewhere.sin_family = AF_INET;
  std::thread sender([&] {
    switch (GetParam()) {
      case SendKind::kPacket:
        queue.SendPacket(0, INVALID_SOCKET, &somewhere, 1000, kept);
        break;
      case SendKind::kFragments:
        queue.ResendFragments(0, INVALID_SOCKET, &somewhere, 1000, kept->Header().sequence, mask, 1);
        break;
      case SendKind::kRange:
        queue.ResendRange(0, INVALID_SOCKET, &somewhere, 1000, 0, 0, 3);
        break;
    }
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000));
  std::atomic<bool> built{false};
  std::thread builder([&] {
    queue.Build(8194, payload.data(), 5000, 1000);
    built = true;
  });
  for (int waited = 0; waited < 5000 && !built; waited += 10) Sleep(10);
  EXPECT_TRUE(built.load()) << "the build waited for the send held in the interface";
  SetEvent(release);
  sender.join();
  builder.join();
  EXPECT_EQ(queue.NextSequence(), 4u);
  CloseHandle(entered);
  CloseHandle(release);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PacketQueueSendHeld,
                         ::testing::Values(SendKind::kPacket, SendKind::kFragments, SendKind::kRange));

// Pictures of a megabyte cost a fresh block's page faults; the block of a
// picture leaving the history serves a later picture that fits it.
TEST(PacketQueue, BlockOfAnEvictedPictureServesALaterPicture) {
  PacketQueue queue;
  const int big = 600000;
  for (size_t i = 0; i <= PacketQueue::kHistoryLimit; ++i) {
    ASSERT_TRUE(queue.Build(8194, nullptr, big, 16384));
  }
  // The 31st build pushed the first picture out of the history.
  const fake::Bytes smaller = Pattern(400000);
  StoredPacketRef p = queue.Build(8194, smaller.data(), 400000, 16384);
  ASSERT_TRUE(p);
  EXPECT_GE(p->Capacity(), kPacketHeaderSize + big) << "a block made for this picture is smaller";
  EXPECT_EQ(smaller, fake::Bytes(p->Payload(), p->Payload() + 400000));
  EXPECT_EQ(400000, p->PayloadLength());
  // A small message never pins a picture-sized block.
  StoredPacketRef small = queue.Build(8194, "abc", 3, 16384);
  ASSERT_TRUE(small);
  EXPECT_LT(small->Capacity(), 8192);
  // A block that someone still holds is not written again.
  StoredPacketRef held = queue.Build(8194, smaller.data(), 400000, 16384);
  for (size_t i = 0; i <= 2 * PacketQueue::kHistoryLimit; ++i) {
    queue.Build(8194, nullptr, 400000, 16384);
  }
  EXPECT_EQ(smaller, fake::Bytes(held->Payload(), held->Payload() + 400000));
}

}  // namespace

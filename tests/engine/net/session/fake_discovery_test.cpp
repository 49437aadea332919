// The fake receiver's discovery replies, checked byte by byte against the
// reply layout, and its responder on loopback.
#include "tests/support/fake_discovery.h"

#include <gtest/gtest.h>

#include <ws2tcpip.h>

namespace {

const uint8_t kProbe[6] = {0x24, 0x10, 0x01, 0x00, 0x00, 0x00};

TEST(FakeDiscovery, ReplyWithIdBlockFollowsTheLayout) {
  uint8_t id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(0xA0 + i);
  const fake::Bytes r = fake::BuildDiscoveryReply("Hall5", "AB12CD", id, 0x7E);
  fake::Bytes expected = {0x24, 0x11, 0x00, 'H', 'a', 'l', 'l', '5', 0x26};
  expected.insert(expected.end(), id, id + 16);
  expected.push_back(0x7E);
  for (int b : {0x26, 6, 0x41, 0x42, 0x31, 0x32, 0x43, 0x44}) expected.push_back(static_cast<uint8_t>(b));
  EXPECT_EQ(expected, r);
}

TEST(FakeDiscovery, OnlyTheProbeIsAnswered) {
  const fake::Bytes r = fake::AnswerProbe(kProbe, 6, "Hall5", "AB12CD");
  EXPECT_EQ((fake::Bytes{0x24, 0x11, 0x00, 'H', 'a', 'l', 'l', '5', 0x26, 0x26, 6, 'A', 'B', '1',
                         '2', 'C', 'D'}),
            r);
  const uint8_t reply[3] = {0x24, 0x11, 0x00};
  EXPECT_TRUE(fake::AnswerProbe(reply, 3, "x", "y").empty());
  EXPECT_TRUE(fake::AnswerProbe(kProbe, 5, "x", "y").empty());
}

struct CodeCase {
  uint32_t address;
  int start;
  const char* code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code << "From" << c.start; }

class FakeScreenCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FakeScreenCode, EncodesTheLastThreeOctets) {
  EXPECT_EQ(GetParam().code, fake::EncodeScreenCode(GetParam().address, GetParam().start));
}

// 192.0.0.0: every difference 0. 192.248.0.1: d1 = 31, d5 = 1.
INSTANTIATE_TEST_SUITE_P(Cases, FakeScreenCode,
                         ::testing::Values(CodeCase{0xC0000000u, 0, "000000"},
                                           CodeCase{0xC0000000u, 10, "AAAAAA"},
                                           CodeCase{0xC0F80001u, 0, "0V0001"},
                                           CodeCase{0xC0F80001u, 10, "A5AAAB"}));

// A loopback UDP socket that sends to a responder's port and reads replies.
class Prober {
 public:
  explicit Prober(uint16_t port) : mSocket(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
    mTo.sin_family = AF_INET;
    mTo.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &mTo.sin_addr);
  }
  ~Prober() { closesocket(mSocket); }
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;

  void Send(const uint8_t* data, int n) {
    sendto(mSocket, reinterpret_cast<const char*>(data), n, 0, reinterpret_cast<sockaddr*>(&mTo),
           sizeof(mTo));
  }
  // The next reply within 10 s (empty when none came) and its source.
  fake::Bytes Reply(sockaddr_in* from) {
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(mSocket, &rs);
    timeval tv{10, 0};
    if (select(0, &rs, nullptr, nullptr, &tv) != 1) return {};
    char buf[1024];
    int fromLen = sizeof(*from);
    const int n = recvfrom(mSocket, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(from), &fromLen);
    return fake::Bytes(buf, buf + (n > 0 ? n : 0));
  }

 private:
  SOCKET mSocket;
  sockaddr_in mTo{};
};

class FakeDiscoveryResponder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &mData)); }
  void TearDown() override { WSACleanup(); }

 private:
  WSADATA mData;
};

TEST_F(FakeDiscoveryResponder, AnswersAProbeOnLoopback) {
  fake::DiscoveryResponder responder;
  ASSERT_TRUE(responder.Start("127.0.0.1", 0, "Hall5", "AB12CD"));
  Prober prober(responder.Port());
  const uint8_t other[4] = {1, 2, 3, 4};
  prober.Send(other, 4);
  prober.Send(kProbe, 6);
  sockaddr_in from{};
  EXPECT_EQ(fake::AnswerProbe(kProbe, 6, "Hall5", "AB12CD"), prober.Reply(&from));
  EXPECT_EQ(1, responder.ProbesSeen());
}

TEST_F(FakeDiscoveryResponder, AnswersFromAnotherPortWhenToldTo) {
  fake::DiscoveryResponder responder;
  ASSERT_TRUE(responder.Start("127.0.0.1", 0, "Hall5", "AB12CD"));
  ASSERT_TRUE(responder.AnswerFrom(0));
  ASSERT_NE(responder.ReplyPort(), responder.Port());
  Prober prober(responder.Port());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Round 1: from the probed socket again.
    if (round == 1) responder.AnswerFromProbedSocket();
    prober.Send(kProbe, 6);
    sockaddr_in from{};
    EXPECT_EQ(fake::AnswerProbe(kProbe, 6, "Hall5", "AB12CD"), prober.Reply(&from));
    EXPECT_EQ(ntohs(from.sin_port), responder.ReplyPort());
    EXPECT_EQ(ntohs(from.sin_port) == responder.Port(), round == 1);
  }
}

}  // namespace

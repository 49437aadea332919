#include "tests/engine/net/session/loopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Winsock for every test of this executable.
class WinsockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
  }
  void TearDown() override { WSACleanup(); }
};

const ::testing::Environment* const kWinsock =
    ::testing::AddGlobalTestEnvironment(new WinsockEnvironment());

bool Readable(SOCKET s, int ms) {
  fd_set rs;
  FD_ZERO(&rs);
  FD_SET(s, &rs);
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return select(0, &rs, nullptr, nullptr, &tv) > 0;
}

// What arrives on s within timeoutMs, up to `expected` bytes or the peer's close.
fake::Bytes ReadUpTo(SOCKET s, size_t expected, int timeoutMs) {
  fake::Bytes out;
  std::vector<char> buf(65536);
  const DWORD start = GetTickCount();
  while (out.size() < expected && GetTickCount() - start < static_cast<DWORD>(timeoutMs)) {
    if (!Readable(s, 50)) continue;
    const size_t room = std::min(buf.size(), expected - out.size());
    const int n = recv(s, buf.data(), static_cast<int>(room), 0);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

}  // namespace

LoopbackTcpPair::LoopbackTcpPair() {
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(a);
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    sender = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(sender, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
      receiver = accept(listener, nullptr, nullptr);
    }
  }
  closesocket(listener);
}

LoopbackTcpPair::~LoopbackTcpPair() {
  if (sender != INVALID_SOCKET) closesocket(sender);
  if (receiver != INVALID_SOCKET) closesocket(receiver);
}

fake::Bytes LoopbackTcpPair::Read(size_t expected, int timeoutMs) {
  return ReadUpTo(receiver, expected, timeoutMs);
}

SilentTcpPeer::SilentTcpPeer() {
  listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  int small = 4096;  // the accepted socket inherits it
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof(small));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    closesocket(listener);
    listener = INVALID_SOCKET;
  }
}

SilentTcpPeer::~SilentTcpPeer() {
  if (peer != INVALID_SOCKET) closesocket(peer);
  if (listener != INVALID_SOCKET) closesocket(listener);
}

bool SilentTcpPeer::Accept(int timeoutMs) {
  if (listener == INVALID_SOCKET || !Readable(listener, timeoutMs)) return false;
  peer = accept(listener, nullptr, nullptr);
  return peer != INVALID_SOCKET;
}

fake::Bytes SilentTcpPeer::ReadToEnd(int timeoutMs) {
  return ReadUpTo(peer, SIZE_MAX, timeoutMs);
}

fake::Bytes SilentTcpPeer::Read(size_t expected, int timeoutMs) {
  return ReadUpTo(peer, expected, timeoutMs);
}

LoopbackUdpSink::LoopbackUdpSink() {
  socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int big = 4 * 1024 * 1024;
  setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&big), sizeof(big));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(address);
  bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &len);
}

LoopbackUdpSink::~LoopbackUdpSink() { closesocket(socket); }

std::vector<fake::Bytes> LoopbackUdpSink::Read(size_t expected, int timeoutMs) {
  std::vector<fake::Bytes> out;
  std::vector<char> buf(70000);
  const DWORD start = GetTickCount();
  while (out.size() < expected && GetTickCount() - start < static_cast<DWORD>(timeoutMs)) {
    if (!Readable(socket, 50)) continue;
    const int n = recvfrom(socket, buf.data(), static_cast<int>(buf.size()), 0, nullptr, nullptr);
    if (n <= 0) break;
    out.emplace_back(buf.begin(), buf.begin() + n);
  }
  return out;
}

std::vector<fake::WireFragment> ParseStream(const fake::Bytes& bytes,
                                            std::vector<std::string>* faults) {
  fake::StreamParser parser;
  parser.Feed(bytes.data(), bytes.size());
  std::vector<fake::WireFragment> out;
  fake::WireFragment f;
  while (parser.Next(&f)) out.push_back(f);
  if (faults) *faults = parser.Faults();
  if (parser.Buffered() != 0 && faults) faults->push_back("bytes left over after the last packet");
  return out;
}

std::vector<StreamMessage> WholeMessages(const fake::Bytes& wire, std::vector<std::string>* faults) {
  std::vector<StreamMessage> out;
  bool open = false;
  for (const fake::WireFragment& f : ParseStream(wire, faults)) {
    if (f.fragmentIndex == 0) {
      if (open) faults->push_back("a message began inside another");
      out.push_back({f.type, f.sequence, {}});
    } else if (!open || out.back().type != f.type || out.back().sequence != f.sequence) {
      faults->push_back("a fragment outside its message");
      continue;
    }
    out.back().payload.insert(out.back().payload.end(), f.payload.begin(), f.payload.end());
    open = f.fragmentIndex + 1 < f.fragmentCount;
  }
  if (open) faults->push_back("the last message is cut short");
  return out;
}

#include "tests/support/fake_discovery.h"

#include <ws2tcpip.h>

namespace fake {

namespace {
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

bool IsDiscoveryProbe(const uint8_t* data, size_t n) {
  static const uint8_t kProbe[6] = {0x24, 0x10, 0x01, 0x00, 0x00, 0x00};
  if (n != sizeof(kProbe)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != kProbe[i]) return false;
  }
  return true;
}

Bytes BuildDiscoveryReply(const std::string& nameUtf8, const std::string& code, const uint8_t* id16,
                          uint8_t flag) {
  Bytes out = {0x24, 0x11, 0x00};
  out.insert(out.end(), nameUtf8.begin(), nameUtf8.end());
  out.push_back(0x26);
  if (id16) {
    out.insert(out.end(), id16, id16 + 16);
    out.push_back(flag);
  }
  out.push_back(0x26);
  out.push_back(static_cast<uint8_t>(static_cast<int8_t>(code.size())));
  out.insert(out.end(), code.begin(), code.end());
  return out;
}

Bytes AnswerProbe(const uint8_t* datagram, size_t n, const std::string& nameUtf8,
                  const std::string& code) {
  if (!IsDiscoveryProbe(datagram, n)) return {};
  return BuildDiscoveryReply(nameUtf8, code);
}

std::string EncodeScreenCode(uint32_t hostOrderAddress, int start) {
  const uint32_t bits = hostOrderAddress & 0xFFFFFFu;
  const int d[5] = {static_cast<int>((bits >> 19) & 31), static_cast<int>((bits >> 14) & 31),
                    static_cast<int>((bits >> 9) & 31), static_cast<int>((bits >> 4) & 31),
                    static_cast<int>(bits & 15)};
  const int a = ((start % 36) + 36) % 36;
  std::string code(1, kAlphabet[a]);
  for (int di : d) code.push_back(kAlphabet[(a + di) % 36]);
  return code;
}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

bool DiscoveryResponder::Start(const std::string& bindAddress, uint16_t port,
                               const std::string& nameUtf8, const std::string& code) {
  Stop();
  mName = nameUtf8;
  mCode = code;
  mBindAddress = bindAddress;
  mSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (mSocket == INVALID_SOCKET) return false;
  BOOL on = TRUE;
  setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  setsockopt(mSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1 ||
      bind(mSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    closesocket(mSocket);
    mSocket = INVALID_SOCKET;
    return false;
  }
  int len = sizeof(a);
  getsockname(mSocket, reinterpret_cast<sockaddr*>(&a), &len);
  mPort = ntohs(a.sin_port);
  mRun = true;
  mThread = std::thread(&DiscoveryResponder::Loop, this);
  return true;
}

void DiscoveryResponder::Stop() {
  mRun = false;
  if (mThread.joinable()) mThread.join();
  if (mSocket != INVALID_SOCKET) closesocket(mSocket);
  mSocket = INVALID_SOCKET;
  AnswerFromProbedSocket();
}

bool DiscoveryResponder::AnswerFrom(uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  const std::string address = mBindAddress.empty() ? "0.0.0.0" : mBindAddress;
  int len = sizeof(a);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    closesocket(s);
    return false;
  }
  std::lock_guard<std::mutex> lock(mReplyLock);
  if (mReplySocket != INVALID_SOCKET) closesocket(mReplySocket);
  mReplySocket = s;
  mReplyPort = ntohs(a.sin_port);
  return true;
}

void DiscoveryResponder::AnswerFromProbedSocket() {
  std::lock_guard<std::mutex> lock(mReplyLock);
  if (mReplySocket != INVALID_SOCKET) closesocket(mReplySocket);
  mReplySocket = INVALID_SOCKET;
  mReplyPort = 0;
}

uint16_t DiscoveryResponder::ReplyPort() const {
  std::lock_guard<std::mutex> lock(mReplyLock);
  return mReplySocket != INVALID_SOCKET ? mReplyPort : mPort;
}

void DiscoveryResponder::Loop() {
  uint8_t buf[1500];
  while (mRun) {
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(mSocket, &rs);
    timeval tv{0, 100 * 1000};
    if (select(0, &rs, nullptr, nullptr, &tv) <= 0) continue;
    sockaddr_in from{};
    int fromLen = sizeof(from);
    const int n = recvfrom(mSocket, reinterpret_cast<char*>(buf), sizeof(buf), 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0 || !IsDiscoveryProbe(buf, static_cast<size_t>(n))) continue;
    ++mProbes;
    if (mSilent) continue;
    const Bytes reply = BuildDiscoveryReply(mName, mCode);
    std::lock_guard<std::mutex> lock(mReplyLock);
    const SOCKET out = mReplySocket != INVALID_SOCKET ? mReplySocket : mSocket;
    if (sendto(out, reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()), 0,
               reinterpret_cast<sockaddr*>(&from), fromLen) > 0) {
      ++mReplies;
    }
  }
}

}  // namespace fake

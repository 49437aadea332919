// The receiver's side of LAN discovery, built from the datagram layouts:
// recognising the sender's 6-byte probe, building replies and the casting
// code that encodes a receiver's address.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/fake_wire.h"

namespace fake {

// 24 10 01 00 00 00.
bool IsDiscoveryProbe(const uint8_t* data, size_t n);

// 24 11, one unread byte, the name, '&', optionally 16 id bytes and a flag
// byte, '&', the signed code length and the code.
Bytes BuildDiscoveryReply(const std::string& nameUtf8, const std::string& code,
                          const uint8_t* id16 = nullptr, uint8_t flag = 0);

// The reply to `datagram` when it is a probe, else an empty vector.
Bytes AnswerProbe(const uint8_t* datagram, size_t n, const std::string& nameUtf8,
                  const std::string& code);

// A 6-character casting code for the last three octets of an IPv4 address
// given in host order (a.b.c.d = a<<24 | ...). `start` (0..35) picks the first
// character; every start gives a code for the same address.
std::string EncodeScreenCode(uint32_t hostOrderAddress, int start = 0);

// Answers probes on a UDP socket bound to bindAddress:port until stopped.
class DiscoveryResponder {
 public:
  DiscoveryResponder() = default;
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // bindAddress is a dotted IPv4 text ("0.0.0.0" for any). SO_REUSEADDR and
  // SO_BROADCAST are set so it can share the port with a sender on the host.
  bool Start(const std::string& bindAddress, uint16_t port, const std::string& nameUtf8,
             const std::string& code);
  void Stop();
  // Stops answering (the receiver falls silent) without closing the socket.
  void SetSilent(bool silent) { mSilent = silent; }
  // Replies leave from a second socket on `port` of the bound address (0
  // picks a free one), as a receiver does whose discovery service is not its
  // control port's socket; false when that port cannot be bound.
  bool AnswerFrom(uint16_t port);
  // Replies leave from the probed socket again.
  void AnswerFromProbedSocket();
  // The port replies leave from.
  uint16_t ReplyPort() const;
  int ProbesSeen() const { return mProbes; }
  int RepliesSent() const { return mReplies; }
  uint16_t Port() const { return mPort; }

 private:
  void Loop();

  SOCKET mSocket = INVALID_SOCKET;
  uint16_t mPort = 0;
  std::string mBindAddress;
  mutable std::mutex mReplyLock;  // the reply socket
  SOCKET mReplySocket = INVALID_SOCKET;
  uint16_t mReplyPort = 0;
  std::thread mThread;
  std::atomic<bool> mRun{false};
  std::atomic<bool> mSilent{false};
  std::atomic<int> mProbes{0};
  std::atomic<int> mReplies{0};
  std::string mName;
  std::string mCode;
};

}  // namespace fake

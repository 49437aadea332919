// The sending side of a Windows kernel's stream socket over a link of a
// given rate and round trip, as Microsoft documents it: a non-blocking send
// is taken whole while what the socket holds (taken, not yet acknowledged)
// is under SO_SNDBUF, even past it, and refused (WSAEWOULDBLOCK) while it
// is not; select calls the socket writable while a send would be taken;
// the connection answers its ideal send backlog (the bandwidth-delay
// product, its delay the round trip TCP measures, queueing on the link
// included) and sets the watcher's event when that changes. Or, as a
// system without the figure, answers no ideal backlog. A link of rate 0
// carries nothing by itself: the test says what it carries (Carry). Being
// no socket of the system, it signals no FD_WRITE: Windows signals one
// only after a refused send, and the connection looks again at a socket
// without room by itself. The bytes go on to the real socket (a reader on
// loopback drains it), whose own buffer is made large enough never to hold
// them back: the double's link is the only one. Receives are the socket's
// own, except while the test has the peer talk endlessly: then each fills
// its buffer. Any thread.
#pragma once

#include <winsock2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/net/stream_socket_calls.h"

class WindowsSendDouble : public StreamSocketCalls {
 public:
  using Clock = std::chrono::steady_clock;

  struct LinkModel {
    double bytesPerSecond;  // 0: only what the test carries
    int roundTripMs;
  };

  WindowsSendDouble(LinkModel link, bool answersIdealBacklog) : mLink(link), mAnswers(answersIdealBacklog) {}

  int Receive(SOCKET s, char* buffer, int length) override;
  int Send(SOCKET s, const WSABUF* buffers, DWORD count) override;
  bool Writable(SOCKET s) override;
  bool SetSendBuffer(SOCKET s, int bytes) override;
  int SendBuffer(SOCKET s) override;
  bool QueryIdealBacklog(SOCKET s, unsigned long* bytes) override;
  bool WatchIdealBacklog(SOCKET s, WSAOVERLAPPED* overlapped) override;
  void EndWatch(SOCKET s, WSAOVERLAPPED* overlapped) override;

  // From now on the ideal backlog is `bytes` whatever the link does (0: the
  // link's product again); a watcher is told.
  void SetIdealBacklog(unsigned long bytes);
  // The link carries and the peer acknowledges up to `bytes` of what the
  // socket holds, now, oldest first.
  void Carry(size_t bytes);
  // Bytes the link carried and the peer acknowledged by now.
  uint64_t Acknowledged();
  // What the socket holds now, and the most it held.
  size_t Held();
  size_t MostHeld();
  int Buffer();
  // Every SO_SNDBUF the program set, in order.
  std::vector<int> BuffersSet();
  // Sends refused for want of room.
  size_t Refused();
  // For the next `ms` the peer sends faster than the connection reads:
  // every receive fills its buffer with bytes of no message. Then the
  // socket's own again.
  void TalkEndlessly(int ms);
  // Bytes the endless talk gave the connection.
  uint64_t Talked();

 private:
  struct Segment {
    size_t bytes;
    Clock::time_point acknowledgedAt;
  };
  // Under mLock: acknowledges what is due by `now`, and tells a watcher
  // when the ideal backlog moved by more than an eighth.
  void AdvanceLocked(Clock::time_point now);
  unsigned long IdealLocked(Clock::time_point now) const;

  const LinkModel mLink;
  const bool mAnswers;
  std::mutex mLock;
  int mBuffer = 8192;  // Windows' default until the program sets one
  std::vector<int> mBuffersSet;
  std::deque<Segment> mInFlight;
  size_t mHeld = 0;
  size_t mMostHeld = 0;
  size_t mRefused = 0;
  uint64_t mAcknowledged = 0;
  Clock::time_point mLinkFreeAt{};  // when the link has sent all it took
  unsigned long mFixedIdeal = 0;
  unsigned long mToldIdeal = 0;
  WSAOVERLAPPED* mWatch = nullptr;
  Clock::time_point mTalkUntil{};
  uint64_t mTalked = 0;
};

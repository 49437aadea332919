#include "tests/engine/net/session/windows_send_double.h"

#include <algorithm>
#include <cstring>

namespace {

// The real socket's own buffer: never the limit.
constexpr int kRealBuffer = 16 << 20;

}  // namespace

int WindowsSendDouble::Send(SOCKET s, const WSABUF* buffers, DWORD count) {
  std::lock_guard<std::mutex> lock(mLock);
  const Clock::time_point now = Clock::now();
  AdvanceLocked(now);
  if (mHeld >= static_cast<size_t>(mBuffer)) {
    ++mRefused;
    WSASetLastError(WSAEWOULDBLOCK);
    return 0;
  }
  DWORD sent = 0;
  if (WSASend(s, const_cast<WSABUF*>(buffers), count, &sent, 0, nullptr, nullptr) != 0) {
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  }
  if (sent == 0) return 0;
  mHeld += sent;
  mMostHeld = std::max(mMostHeld, mHeld);
  if (mLink.bytesPerSecond <= 0) {
    mInFlight.push_back(Segment{sent, Clock::time_point::max()});  // until the test carries it
    return static_cast<int>(sent);
  }
  // The bytes leave at the link's rate behind those before them and are
  // acknowledged a round trip after leaving.
  const Clock::time_point start = std::max(now, mLinkFreeAt);
  mLinkFreeAt = start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(sent / mLink.bytesPerSecond));
  mInFlight.push_back(Segment{sent, mLinkFreeAt + std::chrono::milliseconds(mLink.roundTripMs)});
  AdvanceLocked(now);
  return static_cast<int>(sent);
}

int WindowsSendDouble::Receive(SOCKET s, char* buffer, int length) {
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (Clock::now() < mTalkUntil && length > 0) {
      memset(buffer, 0, static_cast<size_t>(length));  // no packet's magic: skipped
      mTalked += static_cast<uint64_t>(length);
      return length;
    }
  }
  return StreamSocketCalls::Receive(s, buffer, length);
}

void WindowsSendDouble::TalkEndlessly(int ms) {
  std::lock_guard<std::mutex> lock(mLock);
  mTalkUntil = Clock::now() + std::chrono::milliseconds(ms);
}

uint64_t WindowsSendDouble::Talked() {
  std::lock_guard<std::mutex> lock(mLock);
  return mTalked;
}

bool WindowsSendDouble::Writable(SOCKET) {
  std::lock_guard<std::mutex> lock(mLock);
  AdvanceLocked(Clock::now());
  return mHeld < static_cast<size_t>(mBuffer);
}

bool WindowsSendDouble::SetSendBuffer(SOCKET s, int bytes) {
  const int real = kRealBuffer;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&real), sizeof(real));
  std::lock_guard<std::mutex> lock(mLock);
  mBuffer = bytes;
  mBuffersSet.push_back(bytes);
  return true;
}

int WindowsSendDouble::SendBuffer(SOCKET) {
  std::lock_guard<std::mutex> lock(mLock);
  return mBuffer;
}

bool WindowsSendDouble::QueryIdealBacklog(SOCKET, unsigned long* bytes) {
  if (!mAnswers) {
    WSASetLastError(WSAEOPNOTSUPP);
    return false;
  }
  std::lock_guard<std::mutex> lock(mLock);
  mToldIdeal = IdealLocked(Clock::now());
  *bytes = mToldIdeal;
  return true;
}

bool WindowsSendDouble::WatchIdealBacklog(SOCKET, WSAOVERLAPPED* overlapped) {
  if (!mAnswers) {
    WSASetLastError(WSAEOPNOTSUPP);
    return false;
  }
  std::lock_guard<std::mutex> lock(mLock);
  mWatch = overlapped;
  return true;
}

void WindowsSendDouble::EndWatch(SOCKET, WSAOVERLAPPED* overlapped) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mWatch == overlapped) mWatch = nullptr;
}

void WindowsSendDouble::SetIdealBacklog(unsigned long bytes) {
  std::lock_guard<std::mutex> lock(mLock);
  mFixedIdeal = bytes;
  if (mWatch && IdealLocked(Clock::now()) != mToldIdeal) {
    WSASetEvent(mWatch->hEvent);
    mWatch = nullptr;
  }
}

void WindowsSendDouble::Carry(size_t bytes) {
  std::lock_guard<std::mutex> lock(mLock);
  while (bytes > 0 && !mInFlight.empty()) {
    Segment& front = mInFlight.front();
    const size_t n = std::min(bytes, front.bytes);
    front.bytes -= n;
    mHeld -= n;
    mAcknowledged += n;
    bytes -= n;
    if (front.bytes == 0) mInFlight.pop_front();
  }
}

uint64_t WindowsSendDouble::Acknowledged() {
  std::lock_guard<std::mutex> lock(mLock);
  AdvanceLocked(Clock::now());
  return mAcknowledged;
}

size_t WindowsSendDouble::Held() {
  std::lock_guard<std::mutex> lock(mLock);
  AdvanceLocked(Clock::now());
  return mHeld;
}

size_t WindowsSendDouble::MostHeld() {
  std::lock_guard<std::mutex> lock(mLock);
  return mMostHeld;
}

int WindowsSendDouble::Buffer() {
  std::lock_guard<std::mutex> lock(mLock);
  return mBuffer;
}

std::vector<int> WindowsSendDouble::BuffersSet() {
  std::lock_guard<std::mutex> lock(mLock);
  return mBuffersSet;
}

size_t WindowsSendDouble::Refused() {
  std::lock_guard<std::mutex> lock(mLock);
  return mRefused;
}

void WindowsSendDouble::AdvanceLocked(Clock::time_point now) {
  while (!mInFlight.empty() && mInFlight.front().acknowledgedAt <= now) {
    mHeld -= mInFlight.front().bytes;
    mAcknowledged += mInFlight.front().bytes;
    mInFlight.pop_front();
  }
  if (!mWatch) return;
  const unsigned long ideal = IdealLocked(now);
  const unsigned long told = mToldIdeal ? mToldIdeal : 1;
  if (ideal > told + told / 8 || ideal + told / 8 < told) {
    WSASetEvent(mWatch->hEvent);
    mWatch = nullptr;
  }
}

unsigned long WindowsSendDouble::IdealLocked(Clock::time_point now) const {
  if (mFixedIdeal) return mFixedIdeal;
  const double queued = std::max(0.0, std::chrono::duration<double>(mLinkFreeAt - now).count());
  return static_cast<unsigned long>(mLink.bytesPerSecond * (mLink.roundTripMs / 1000.0 + queued));
}

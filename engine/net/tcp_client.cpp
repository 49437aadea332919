#include "engine/net/tcp_client.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "base/log.h"
#include "engine/net/byte_order.h"
#include "engine/net/message_type.h"
#include "engine/net/socket_wait.h"

namespace {

// Messages that belong to the picture and sound stream keep their order
// among themselves; every other message may overtake them.
StreamOutbox::Order OrderOf(uint16_t type) {
  switch (type) {
    case TYPE_VIDEO_FRAME:
    case TYPE_AUDIO_FRAME:
    case TYPE_AUDIO_FORMAT:
    case TYPE_MIRROR_START:
    case TYPE_MIRROR_STOP:
      return StreamOutbox::Order::kStream;
    default:
      return StreamOutbox::Order::kControl;
  }
}

// The user's way to report a receiver that cannot be reached: which address
// failed and how, a Windows socket error or, with error 0, no answer within
// the time-out.
void LogConnectFailure(const sockaddr_in& address, int error, int timeoutMs) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr ip = address.sin_addr;
  if (!inet_ntop(AF_INET, &ip, text, sizeof(text))) text[0] = 0;
  const unsigned port = ntohs(address.sin_port);
  if (error != 0) {
    LogPrintf("func:%s,line:%d,connect to %s:%u failed: error %d\n", "TcpClient::ConnectTo",
              __LINE__, text, port, error);
  } else {
    LogPrintf("func:%s,line:%d,connect to %s:%u failed: no answer within %d ms\n",
              "TcpClient::ConnectTo", __LINE__, text, port, timeoutMs);
  }
}

}  // namespace

TcpClient::TcpClient() = default;

TcpClient::~TcpClient() {
  Shutdown();
  // Destroyed from inside its own report: that thread cannot be joined. It
  // touches nothing of this object any more, only the shared book.
  if (mReceiveThread.joinable()) mReceiveThread.detach();
  if (mSendThread.joinable()) mSendThread.detach();
}

void TcpClient::Shutdown() {
  Close(true);
  JoinThreads();
}

bool TcpClient::WaitWhileConnected(const std::function<bool()>& done, int timeoutMs) {
  const uint32_t generation = mGeneration.load();
  std::unique_lock<std::mutex> lock(mWakeLock);
  mWake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                 [&] { return done() || !mConnected || mGeneration != generation; });
  return done();
}

void TcpClient::WakeWaiters() {
  {
    std::lock_guard<std::mutex> lock(mWakeLock);
  }
  mWake.notify_all();
}

void TcpClient::SetOwner(void* owner, ReportFn report) {
  mOwner = owner;
  mReport = report;
}

void TcpClient::SetVideoBuffer(uint8_t* buffer, int capacity) { mVideo.SetBuffer(buffer, capacity); }

sockaddr_in TcpClient::Peer() const {
  std::lock_guard<std::mutex> lock(mPeerLock);
  return mPeer;
}

PacketQueue& TcpClient::Queue(TrafficClass c) {
  switch (c) {
    case TrafficClass::kVideo: return mVideoQueue;
    case TrafficClass::kAudio: return mAudioQueue;
    default: return mOtherQueue;
  }
}

bool TcpClient::HasSideChannel() const { return SideChannel() != nullptr; }

std::shared_ptr<UdpSideChannel> TcpClient::SideChannel() const {
  std::lock_guard<std::mutex> lock(mSideLock);
  return mSide;
}

void TcpClient::TakeThreads(std::thread* receive, std::thread* send) {
  const std::thread::id self = std::this_thread::get_id();
  if (mReceiveThread.joinable() && mReceiveThread.get_id() != self) {
    *receive = std::move(mReceiveThread);
  }
  if (mSendThread.joinable() && mSendThread.get_id() != self) {
    *send = std::move(mSendThread);
  }
}

void TcpClient::JoinThreads() {
  std::thread receive;
  std::thread send;
  {
    std::lock_guard<std::mutex> lock(mThreadLock);
    TakeThreads(&receive, &send);
  }
  if (receive.joinable()) receive.join();
  if (send.joinable()) send.join();
}

bool TcpClient::ConnectTo(const sockaddr_in& address, const std::function<bool()>& wanted) {
  if (IsVaid()) Close(false);
  // Threads of the previous connection end promptly once it is closed; join
  // them so only one receive and one heartbeat thread ever serve this object.
  JoinThreads();
  {
    // A Close(true) on another thread may have taken them to join itself:
    // wait until they have ended too. The receive thread's end report closes
    // and frees what belongs to the current connection, so it must never
    // run once a new connection is up.
    std::unique_lock<std::mutex> lock(mThreadLock);
    if (OnConnectionThread()) {
      LogPrintf("func:%s,line:%d,connect from a connection thread refused\n", __FUNCTION__,
                __LINE__);
      return false;
    }
    while (HasLiveThreads()) {
      if (wanted && !wanted()) {
        LogPrintf("func:%s,line:%d,connect given up\n", __FUNCTION__, __LINE__);
        return false;
      }
      mBook->ended.wait_for(lock, std::chrono::milliseconds(kConnectPollMs));
    }
  }

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  WSASetLastError(0);
  sockaddr_in target = address;
  target.sin_family = AF_INET;
  if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    LogConnectFailure(target, WSAGetLastError(), 0);
    closesocket(s);
    return false;
  }
  // The wait is cut into short slices so that a connect nobody wants any
  // more ends at once instead of at its time-out.
  const SocketWait wait = WaitForSocket(
      s, true, std::chrono::steady_clock::now() + std::chrono::milliseconds(mTiming.connectTimeoutMs),
      [&] { return wanted && !wanted(); });
  if (wait == SocketWait::kCancelled) {
    LogPrintf("func:%s,line:%d,connect given up\n", __FUNCTION__, __LINE__);
    closesocket(s);
    return false;
  }
  // A refused connect shows as failed or, on some systems, as writable;
  // either way the socket's error tells.
  int soError = 0;
  if (wait != SocketWait::kTimedOut) {
    int soLen = sizeof(soError);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &soLen) != 0) {
      soError = WSAGetLastError();
    }
  }
  if (wait != SocketWait::kReady || soError != 0) {
    const int error = wait == SocketWait::kTimedOut ? 0 : (soError != 0 ? soError : SOCKET_ERROR);
    LogConnectFailure(target, error, mTiming.connectTimeoutMs);
    closesocket(s);
    return false;
  }
  // The socket stays non-blocking: nothing waits in a send, and the receive
  // waits in select.
  const int sendBuffer = kSocketSendBuffer;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer),
             sizeof(sendBuffer));

  // The connection and its threads appear at once for a Close on another
  // thread: it either comes before (and this connection stays) or closes
  // the socket and takes the threads it then joins.
  std::lock_guard<std::mutex> threadLock(mThreadLock);
  if (mReceiveThread.joinable() || mSendThread.joinable() || HasLiveThreads()) {
    closesocket(s);  // another connect got in first
    return false;
  }
  // Asked under the lock: whoever stops wanting the connect and then closes
  // either finds it here or stops it here.
  if (wanted && !wanted()) {
    LogPrintf("func:%s,line:%d,connect given up\n", __FUNCTION__, __LINE__);
    closesocket(s);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mPeerLock);
    mPeer = target;
  }
  const uint32_t generation = ++mGeneration;
  {
    // Nothing of an earlier connection is written to this one.
    std::lock_guard<std::recursive_mutex> lock(mSendLock);
    mOutbox.Clear();
  }
  mConnected = true;
  mSocket = s;
  // The threads mark their end under this lock, so neither can end before
  // its id is recorded.
  mReceiveThread = std::thread(&TcpClient::DoRecvLoop, this, s, generation, mBook);
  mBook->receiveId = mReceiveThread.get_id();
  mSendThread = std::thread(&TcpClient::DoSendLoop, this, s, generation);
  mBook->sendId = mSendThread.get_id();
  return true;
}

bool TcpClient::HasLiveThreads() const {
  return mBook->receiveId != std::thread::id() || mBook->sendId != std::thread::id();
}

bool TcpClient::OnConnectionThread() const {
  const std::thread::id self = std::this_thread::get_id();
  return self == mBook->receiveId || self == mBook->sendId;
}

void TcpClient::MarkThreadEnded(ThreadBook& book) {
  {
    std::lock_guard<std::mutex> lock(book.lock);
    const std::thread::id self = std::this_thread::get_id();
    if (book.receiveId == self) book.receiveId = std::thread::id();
    if (book.sendId == self) book.sendId = std::thread::id();
  }
  book.ended.notify_all();
}

void TcpClient::Close(bool wait) {
  SOCKET s;
  std::thread receive;
  std::thread send;
  {
    std::lock_guard<std::mutex> lock(mThreadLock);
    s = mSocket.exchange(INVALID_SOCKET);
    if (wait) TakeThreads(&receive, &send);
  }
  EndConnection(s, &receive, &send);
}

bool TcpClient::CloseConnection(uint32_t generation) {
  SOCKET s;
  std::thread receive;
  std::thread send;
  {
    // A later connection appears only under this lock.
    std::lock_guard<std::mutex> lock(mThreadLock);
    if (mGeneration != generation) return false;
    s = mSocket.exchange(INVALID_SOCKET);
    TakeThreads(&receive, &send);
  }
  EndConnection(s, &receive, &send);
  return true;
}

void TcpClient::EndConnection(SOCKET s, std::thread* receive, std::thread* send) {
  if (s != INVALID_SOCKET) {
    mConnected = false;
    // Shutting down wakes the receive thread's wait at once; the receive
    // thread owns the handle and closes it when it leaves, so no thread ever
    // uses a handle number that was closed and handed out again. What still
    // waits for the link is dropped: a close never waits on it.
    shutdown(s, SD_BOTH);
    {
      std::lock_guard<std::mutex> lock(mWakeLock);
    }
    mWake.notify_all();
    CloseSideChannel();
  }
  if (receive->joinable()) receive->join();
  if (send->joinable()) send->join();
}

bool TcpClient::PeerOf(uint32_t generation, sockaddr_in* peer) {
  std::lock_guard<std::mutex> lock(mThreadLock);
  if (mGeneration != generation) return false;
  if (peer) *peer = Peer();
  return true;
}

void TcpClient::CloseSideChannel() {
  std::shared_ptr<UdpSideChannel> side;
  {
    std::lock_guard<std::mutex> lock(mSideLock);
    side.swap(mSide);
  }
  if (!side) return;
  // A sender on another thread holds the channel's lock for its datagram;
  // the socket is closed only once that send is over.
  std::lock_guard<std::mutex> lock(side->lock);
  if (side->udpSocket != INVALID_SOCKET) closesocket(side->udpSocket);
  side->udpSocket = INVALID_SOCKET;
}

int TcpClient::Send(uint16_t type, const void* payload, int length) {
  if (!mConnected || !IsVaid()) return -1;
  const TrafficClass cls = TrafficClassOf(type);
  return SendOn(Queue(cls), cls, type, payload, length);
}

int TcpClient::SendOn(PacketQueue& queue, TrafficClass cls, uint16_t type, const void* payload,
                      int length) {
  const uint32_t mask = mClassMask.load();
  if (mask & UdpClassBit(cls)) {
    std::shared_ptr<UdpSideChannel> side = SideChannel();
    if (side) {
      std::lock_guard<std::mutex> lock(side->lock);
      if (side->udpSocket == INVALID_SOCKET) return 0;
      const int r = queue.BuildAndSend(type, payload, length, mClientId, side->udpSocket,
                                       &side->destination, side->chunk);
      if (r == PacketQueue::kNotBuilt) {
        LogPrintf("func:%s,line:%d,packet type %u of %d bytes refused\n", __FUNCTION__, __LINE__,
                  type, length);
        return -1;
      }
      return r;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(mSendLock);
  const SOCKET s = mSocket.load();
  if (s == INVALID_SOCKET) return -1;
  StoredPacketRef packet = queue.Build(type, payload, length, kStreamChunk);
  if (!packet) {
    LogPrintf("func:%s,line:%d,packet type %u of %d bytes refused\n", __FUNCTION__, __LINE__, type,
              length);
    return -1;
  }
  if (!mOutbox.Add(packet, mClientId, OrderOf(type))) {
    LogPrintf("func:%s,line:%d,packet type %u of %d bytes refused: %u bytes wait for the link\n",
              __FUNCTION__, __LINE__, type, length, static_cast<unsigned>(mOutbox.QueuedBytes()));
    return -1;
  }
  if (PumpLocked(s) != StreamOutbox::Pump::kEmpty) WakeSender();
  return static_cast<int>(StreamSizeOf(length));
}

StreamOutbox::Pump TcpClient::PumpLocked(SOCKET s) { return mOutbox.Write(s); }

void TcpClient::WakeSender() {
  mSendWanted = true;
  {
    std::lock_guard<std::mutex> lock(mWakeLock);
  }
  mWake.notify_all();
}

bool TcpClient::CanTake(TrafficClass cls, size_t backlogBytes) {
  if (!mConnected) return false;
  if ((mClassMask.load() & UdpClassBit(cls)) && SideChannel()) return true;
  std::lock_guard<std::recursive_mutex> lock(mSendLock);
  const SOCKET s = mSocket.load();
  if (s == INVALID_SOCKET || mOutbox.QueuedBytes() > backlogBytes) return false;
  // A full socket buffer holds up to kSocketSendBuffer of older bytes: no
  // new picture behind them. A sound frame is small enough to wait there.
  if (cls != TrafficClass::kVideo) return true;
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  timeval now{0, 0};
  return select(0, nullptr, &writable, nullptr, &now) > 0;
}

size_t TcpClient::QueuedBytes() {
  std::lock_guard<std::recursive_mutex> lock(mSendLock);
  return mOutbox.QueuedBytes();
}

void TcpClient::Report(int type, const uint8_t* data, uint64_t tick, int length) {
  if (mReport) {
    mReport(mOwner, this, type, data, static_cast<uint32_t>(tick),
            static_cast<uint32_t>(tick >> 32), length);
  }
}

void TcpClient::DoRecvLoop(SOCKET s, uint32_t generation, std::shared_ptr<ThreadBook> book) {
  std::vector<uint8_t> buffer(kMaxChunk);
  uint8_t* buf = buffer.data();
  const sockaddr_in peer = Peer();
  char peerText[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof(peerText));
  Report(TYPE_NEW_CLIENT, reinterpret_cast<const uint8_t*>(peerText), 0, 0);

  int have = 0;
  int fails = 0;
  // Made once: each wait takes it as a std::function.
  const std::function<bool()> ending = [&] { return !mConnected || mGeneration != generation; };
  while (!ending()) {
    // Each receive is bounded by the receive time-out whatever the platform
    // makes of SO_RCVTIMEO, and waited for in short slices: a close ends the
    // wait at once, whether or not the shutdown wakes it.
    const SocketWait wait = WaitForSocket(
        s, false, std::chrono::steady_clock::now() + std::chrono::milliseconds(mTiming.receiveTimeoutMs), ending);
    if (wait == SocketWait::kCancelled) break;
    int n = SOCKET_ERROR;
    if (wait == SocketWait::kReady) {
      n = recv(s, reinterpret_cast<char*>(buf + have), kMaxChunk - have, 0);
    } else if (wait == SocketWait::kTimedOut) {
      WSASetLastError(WSAETIMEDOUT);
    }
    if (n == 0) {
      LogPrintf("func:%s,line:%d,num==0,断开了\n", "TcpClient::DoRecvLoop", 175);
      break;
    }
    if (n < 0) {
      if (++fails >= mTiming.maxReceiveFailures) {
        LogPrintf("func:%s,line:%d,超时次数大于15，断开了\n", "TcpClient::DoRecvLoop", 182);
        break;
      }
      const int err = WSAGetLastError();
      if (err != WSAETIMEDOUT && (errno == EAGAIN || errno == EINTR)) {
        LogPrintf("func:%s,line:%d,errno == EAGAIN || errno == EINTR,continue:errorno:%d\n",
                  "TcpClient::DoRecvLoop", 193, errno);
      }
      continue;
    }
    fails = 0;
    have += n;
    const StreamCut cut =
        CutPackets(buf, have, [&](const PacketHeader& header, const uint8_t* payload, int length) {
          HandlePacket(header, payload, length);
          return mConnected && mGeneration == generation;
        });
    const int used = cut.used;
    if (cut.tooLong) {
      LogPrintf("func:%s,line:%d,packet longer than the receive buffer, closing\n",
                "TcpClient::DoRecvLoop", __LINE__);
      break;
    }
    if (used >= have) {
      have = 0;
    } else if (used > 0) {
      memmove(buf, buf + used, have - used);
      have -= used;
    }
  }

  shutdown(s, SD_BOTH);
  if (mGeneration == generation) {
    mConnected = false;
    SOCKET expected = s;
    mSocket.compare_exchange_strong(expected, INVALID_SOCKET);
    WakeWaiters();
    CloseSideChannel();
  }
  {
    // A sender that picked up this handle before it was retired finishes
    // first; then the handle can be closed.
    std::lock_guard<std::recursive_mutex> lock(mSendLock);
    mOutbox.Clear();
    closesocket(s);
  }
  LogPrintf("func:%s,TYPE_DISCONNECT_CLIENT断开连接\n", "TcpClient::DoRecvLoop");
  // The owner may destroy this object in the report: from here on only the
  // book is touched.
  Report(TYPE_DISCONNECT_CLIENT, nullptr, 0, 0);
  MarkThreadEnded(*book);
}

void TcpClient::HandlePacket(const PacketHeader& header, const uint8_t* payload, int length) {
  switch (header.type) {
    case TYPE_HEARTBEAT:
      if (HeartbeatAsksClientInfo(payload, length)) Report(TYPE_HEARTBEAT_FLAG, nullptr, header.tick, 0);
      break;
    case TYPE_UDP_SETUP:
      HandleUdpSetup(payload, length);
      break;
    case TYPE_RESEND_FRAGMENTS:
    case TYPE_RESEND_RANGE:
      HandleResend(header.type, payload, length);
      break;
    case TYPE_VIDEO_FRAME:
      HandleVideoFragment(header, payload, length);
      break;
    default:
      Report(header.type, payload, 0, length);
      break;
  }
}

void TcpClient::HandleUdpSetup(const uint8_t* payload, int length) {
  UdpSetupRequest request;
  if (!ReadUdpSetup(payload, length, &request)) {
    LogPrintf("func:%s,line:%d,TYPE_UDP_SETUP of %d bytes ignored\n", __FUNCTION__, __LINE__, length);
    return;
  }
  const uint32_t port = request.port;
  const uint32_t chunk = request.chunk;
  const uint32_t mask = request.classMask;
  const uint32_t id = request.clientId;
  {
    std::lock_guard<std::mutex> lock(mSideLock);
    if (!mSide) {
      if (!request.Usable()) {
        LogPrintf("func:%s,line:%d,TYPE_UDP_SETUP port %u chunk %u refused\n", __FUNCTION__,
                  __LINE__, port, chunk);
        return;
      }
      auto side = std::make_shared<UdpSideChannel>();
      side->udpSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      if (side->udpSocket == INVALID_SOCKET) return;
      // A datagram cannot hold more than this, whatever the receiver asked.
      side->chunk = static_cast<int>(chunk) < kMaxDatagramChunk ? static_cast<int>(chunk)
                                                                 : kMaxDatagramChunk;
      side->destination = Peer();
      side->destination.sin_port = htons(static_cast<u_short>(port));
      // The id and the classes before the channel: a sender that finds the
      // channel must send on it, under the id the receiver gave.
      mClientId = id;
      mClassMask = mask;
      mSide = side;
      return;
    }
  }
  mClientId = id;
  mClassMask = mask;
}

void TcpClient::HandleResend(uint16_t type, const uint8_t* payload, int length) {
  ResendRequest request;
  if (!ReadResendRequest(type, payload, length, &request)) {
    LogPrintf("func:%s,line:%d,resend request %u of %d bytes ignored\n", __FUNCTION__, __LINE__,
              type, length);
    return;
  }
  std::shared_ptr<UdpSideChannel> side = SideChannel();
  if (!side) return;
  PacketQueue& queue = Queue(TrafficClassOf(request.classType));
  std::lock_guard<std::mutex> lock(side->lock);
  if (side->udpSocket == INVALID_SOCKET) return;
  if (type == TYPE_RESEND_FRAGMENTS) {
    queue.ResendFragments(mClientId, side->udpSocket, &side->destination, side->chunk,
                          request.sequence, request.mask.data(),
                          static_cast<int>(request.mask.size()));
  } else {
    queue.ResendRange(mClientId, side->udpSocket, &side->destination, side->chunk,
                      request.sequence, request.last, request.flags);
  }
}

void TcpClient::HandleVideoFragment(const PacketHeader& header, const uint8_t* payload, int length) {
  const uint8_t* data = nullptr;
  int gathered = 0;
  if (!mVideo.Add(header, payload, length, &data, &gathered)) return;
  // Reported outside the reassembly's lock: the owner may swap the buffer
  // from its report.
  Report(TYPE_VIDEO_FRAME, data, header.tick, gathered);
  mVideo.Finish();
}

void TcpClient::DoSendLoop(SOCKET s, uint32_t generation) {
  LogPrintf("func:%s,发送心跳开始\n", "TcpClient::DoHeartbeatLoop");
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(mTiming.heartbeatIntervalMs);
  const auto live = [&] { return mConnected && mGeneration == generation; };
  uint32_t counter = 1;
  auto nextBeat = Clock::now() + interval;
  while (live()) {
    StreamOutbox::Pump pump;
    {
      std::lock_guard<std::recursive_mutex> lock(mSendLock);
      mSendWanted = false;
      pump = mSocket.load() == s ? PumpLocked(s) : StreamOutbox::Pump::kEmpty;
    }
    const auto now = Clock::now();
    if (now >= nextBeat) {
      nextBeat = now + interval;
      ++counter;
      const uint32_t record[4] = {16, counter, 0, 0};
      SendOn(mOtherQueue, TrafficClass::kOther, TYPE_HEARTBEAT, record, sizeof(record));
      continue;
    }
    // Bounded slices, so that a close or the next heartbeat is never late.
    const auto untilBeat = std::chrono::duration_cast<std::chrono::milliseconds>(nextBeat - now);
    const long sliceMs = static_cast<long>(std::min<long long>(untilBeat.count() + 1, kCancelCheckMs));
    if (pump == StreamOutbox::Pump::kFull) {
      // Until the socket has room again.
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(s, &writable);
      timeval tv{0, sliceMs * 1000};
      select(0, nullptr, &writable, nullptr, &tv);
      continue;
    }
    // Nothing waits (or the socket failed: try again a slice later; the
    // receive side decides whether the connection is over).
    std::unique_lock<std::mutex> lock(mWakeLock);
    const auto until = pump == StreamOutbox::Pump::kEmpty
                           ? nextBeat
                           : now + std::chrono::milliseconds(sliceMs);
    mWake.wait_until(lock, until, [&] { return !live() || mSendWanted; });
  }
  LogPrintf("func:%s,发送心跳结束\n", "TcpClient::DoHeartbeatLoop");
  MarkThreadEnded(*mBook);
}

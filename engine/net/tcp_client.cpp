#include "engine/net/tcp_client.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "base/log.h"
#include "engine/net/byte_order.h"
#include "engine/net/message_type.h"
#include "engine/net/send_share.h"

namespace {

using Clock = std::chrono::steady_clock;

// How soon a write the socket failed is tried again (the read side decides
// whether the connection is over).
constexpr int kWriteRetryMs = kCancelCheckMs;
// How soon a socket without room is looked at again.
constexpr int kFullRecheckMs = 10;
// How soon a side channel's socket the system could not make is tried
// again: sooner at first, then at most this often.
constexpr int kSideSocketFirstRetryMs = 50;
constexpr int kSideSocketMostRetryMs = 2000;

SOCKET SystemDatagramSocket() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // Never waited for: a datagram the interface cannot take now is dropped.
  u_long nonBlocking = 1;
  if (s != INVALID_SOCKET) ioctlsocket(s, FIONBIO, &nonBlocking);
  return s;
}
// What the connection reads of the peer in one turn at most: a peer that
// sends faster than it is read must not keep the writes, the heartbeats
// and the bounds (the goodbye's among them) from their turn.
constexpr int kReadPerTurn = 256 * 1024;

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

// A Winsock event object, closed with its owner.
class EventHandle {
 public:
  EventHandle() : mEvent(WSACreateEvent()) {}
  ~EventHandle() {
    if (mEvent != WSA_INVALID_EVENT) WSACloseEvent(mEvent);
  }
  EventHandle(const EventHandle&) = delete;
  EventHandle& operator=(const EventHandle&) = delete;
  WSAEVENT Get() const { return mEvent; }

 private:
  WSAEVENT mEvent;
};

}  // namespace

// A packet cut from the stream, waiting for the report thread.
struct TcpClient::Received {
  PacketHeader header;
  std::vector<uint8_t> payload;
};

// One connection: what the I/O thread and the report thread share with the
// threads that queue. The sockets themselves are the I/O thread's alone.
struct TcpClient::Link {
  // A datagram for the side channel, or a resend the receiver asked for.
  struct Datagram {
    TrafficClass cls;
    StoredPacketRef packet;  // null for a resend
    ResendRequest resend;
    uint16_t resendType = 0;
  };

  // The side channel's socket, made by the I/O thread: not yet tried,
  // made, or not made (and tried again later).
  enum class UdpState { kUntried, kMade, kFailed };

  explicit Link(SOCKET s) : socket(s) {}

  const SOCKET socket;
  EventHandle socketEvent;
  EventHandle wake;  // set after queuing, closing or draining the inbox
  // The I/O thread's watch on the ideal send backlog; it outlives the
  // socket's close, which ends a pending watch.
  EventHandle backlogChanged;
  WSAOVERLAPPED backlogWatch{};

  std::mutex lock;  // everything below
  std::condition_variable changed;  // inbox, closing, ioEnded
  StreamOutbox outbox{static_cast<size_t>(kSocketSendBuffer)};
  bool socketFull = false;  // the last write found the socket full
  std::deque<Datagram> datagrams;
  size_t datagramBytes = 0;  // of the packets among them
  size_t resendsWaiting = 0;  // requests among them
  // The side channel, as the receiver set it up; its socket is made by the
  // I/O thread.
  bool sideOpen = false;
  UdpState udpState = UdpState::kUntried;
  int sideChunk = 0;
  sockaddr_in sideDestination{};
  std::deque<Received> inbox;
  size_t inboxBytes = 0;
  bool closing = false;
  Clock::time_point closedAt;  // when Close began the goodbye
  bool ioEnded = false;
  bool closedByOwner = false;  // by Close: nothing more is reported

  void Wake() { WSASetEvent(wake.Get()); }
  // Whether the side channel carries datagrams now, or, not yet tried,
  // right after the I/O thread's next look. Under `lock`.
  bool SideTakes() const { return sideOpen && udpState != UdpState::kFailed; }
};

// The I/O thread's share of the side channel: its socket, when to try again
// to make one the system refused, and a turn's datagrams (storage kept from
// turn to turn).
struct TcpClient::SideSocket {
  SOCKET udp = INVALID_SOCKET;
  Clock::time_point retryAt{};
  int retryMs = kSideSocketFirstRetryMs;
  std::vector<Link::Datagram> turn;
};

TcpClient::TcpClient() = default;

TcpClient::~TcpClient() {
  Shutdown();
  // Destroyed from inside its own report: that thread cannot be joined. It
  // touches nothing of this object any more, only the shared book.
  if (mReportThread.joinable()) mReportThread.detach();
  if (mIoThread.joinable()) mIoThread.detach();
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

std::shared_ptr<TcpClient::Link> TcpClient::CurrentLink() const {
  std::lock_guard<std::mutex> lock(mThreadLock);
  return mLink;
}

bool TcpClient::HasSideChannel() const {
  std::shared_ptr<Link> link = CurrentLink();
  if (!link) return false;
  std::lock_guard<std::mutex> lock(link->lock);
  return link->SideTakes() && !link->closing;
}

void TcpClient::TakeThreads(std::thread* report, std::thread* io) {
  const std::thread::id self = std::this_thread::get_id();
  if (mReportThread.joinable() && mReportThread.get_id() != self) *report = std::move(mReportThread);
  if (mIoThread.joinable() && mIoThread.get_id() != self) *io = std::move(mIoThread);
}

void TcpClient::JoinThreads() {
  std::thread report;
  std::thread io;
  {
    std::lock_guard<std::mutex> lock(mThreadLock);
    TakeThreads(&report, &io);
  }
  if (report.joinable()) report.join();
  if (io.joinable()) io.join();
}

bool TcpClient::HasLiveThreads() const {
  return mBook->reportId != std::thread::id() || mBook->ioId != std::thread::id();
}

bool TcpClient::OnConnectionThread() const {
  const std::thread::id self = std::this_thread::get_id();
  return self == mBook->reportId || self == mBook->ioId;
}

void TcpClient::MarkThreadEnded(ThreadBook& book) {
  {
    std::lock_guard<std::mutex> lock(book.lock);
    const std::thread::id self = std::this_thread::get_id();
    if (book.reportId == self) book.reportId = std::thread::id();
    if (book.ioId == self) book.ioId = std::thread::id();
  }
  book.ended.notify_all();
}

bool TcpClient::ConnectTo(const sockaddr_in& address, const std::function<bool()>& wanted) {
  if (IsVaid()) Close(false);
  // Threads of the previous connection end promptly once it is closed; join
  // them so only one pair of threads ever serves this object.
  JoinThreads();
  {
    // A Close(true) on another thread may have taken them to join itself:
    // wait until they have ended too. The report thread's end report closes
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
  sockaddr_in target = address;
  target.sin_family = AF_INET;
  // The wait is cut into short slices so that a connect nobody wants any
  // more ends at once instead of at its time-out.
  int error = 0;
  const SocketWait wait =
      ConnectBefore(s, target, Clock::now() + std::chrono::milliseconds(mTiming.connectTimeoutMs),
                    [&] { return wanted && !wanted(); }, &error);
  if (wait == SocketWait::kCancelled) {
    LogPrintf("func:%s,line:%d,connect given up\n", __FUNCTION__, __LINE__);
    closesocket(s);
    return false;
  }
  if (wait != SocketWait::kReady) {
    LogConnectFailure(target, wait == SocketWait::kTimedOut ? 0 : error, mTiming.connectTimeoutMs);
    closesocket(s);
    return false;
  }
  mSocketCalls->SetSendBuffer(s, kSocketSendBuffer);
  auto link = std::make_shared<Link>(s);
  if (link->socketEvent.Get() == WSA_INVALID_EVENT || link->wake.Get() == WSA_INVALID_EVENT ||
      link->backlogChanged.Get() == WSA_INVALID_EVENT) {
    closesocket(s);
    return false;
  }

  // The connection and its threads appear at once for a Close on another
  // thread: it either comes before (and this connection stays) or takes
  // the connection and the threads it then joins.
  std::lock_guard<std::mutex> threadLock(mThreadLock);
  if (mReportThread.joinable() || mIoThread.joinable() || HasLiveThreads()) {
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
  ++mGeneration;
  mLink = link;
  mConnected = true;
  mSocket = s;
  // The threads mark their end under this lock, so neither can end before
  // its id is recorded.
  mIoThread = std::thread(&TcpClient::DoIoLoop, this, link, mBook);
  mBook->ioId = mIoThread.get_id();
  mReportThread = std::thread(&TcpClient::DoReportLoop, this, link, mBook);
  mBook->reportId = mReportThread.get_id();
  return true;
}

void TcpClient::Close(bool wait) {
  std::shared_ptr<Link> link;
  std::thread report;
  std::thread io;
  {
    std::lock_guard<std::mutex> lock(mThreadLock);
    link.swap(mLink);
    if (wait) TakeThreads(&report, &io);
  }
  EndConnection(link, &report, &io);
}

bool TcpClient::CloseConnection(uint32_t generation) {
  std::shared_ptr<Link> link;
  std::thread report;
  std::thread io;
  {
    // A later connection appears only under this lock.
    std::lock_guard<std::mutex> lock(mThreadLock);
    if (mGeneration != generation) return false;
    link.swap(mLink);
    TakeThreads(&report, &io);
  }
  EndConnection(link, &report, &io);
  return true;
}

void TcpClient::EndConnection(const std::shared_ptr<Link>& link, std::thread* report,
                              std::thread* io) {
  if (link) {
    mConnected = false;
    mSocket = INVALID_SOCKET;
    {
      std::lock_guard<std::mutex> lock(link->lock);
      if (!link->closing) {
        link->closing = true;
        link->closedAt = Clock::now();
        link->closedByOwner = true;
        link->outbox.DropMedia();
      }
    }
    link->changed.notify_all();
    link->Wake();
    WakeWaiters();
  }
  if (report->joinable()) report->join();
  if (io->joinable()) io->join();
}

bool TcpClient::PeerOf(uint32_t generation, sockaddr_in* peer) {
  std::lock_guard<std::mutex> lock(mThreadLock);
  if (mGeneration != generation) return false;
  if (peer) *peer = Peer();
  return true;
}

int TcpClient::Send(uint16_t type, const void* payload, int length) {
  if (!mConnected) return -1;
  std::shared_ptr<Link> link = CurrentLink();
  if (!link) return -1;
  return Enqueue(*link, type, payload, length);
}

int TcpClient::Enqueue(Link& link, uint16_t type, const void* payload, int length) {
  const TrafficClass cls = TrafficClassOf(type);
  PacketQueue& queue = Queue(cls);
  if (mClassMask.load() & UdpClassBit(cls)) {
    int chunk = 0;
    {
      std::lock_guard<std::mutex> lock(link.lock);
      if (link.closing) return -1;
      // The receiver wants the class as datagrams, but no socket can be
      // made for them now: cannot now, not the stream.
      if (link.sideOpen && !link.SideTakes()) return 0;
      if (link.sideOpen) chunk = link.sideChunk;
    }
    if (chunk > 0) {
      StoredPacketRef packet = queue.Build(type, payload, length, chunk);
      if (!packet) {
        LogPrintf("func:%s,line:%d,packet type %u of %d bytes refused\n", __FUNCTION__, __LINE__,
                  type, length);
        return -1;
      }
      const size_t size = static_cast<size_t>(packet->Size());
      {
        std::lock_guard<std::mutex> lock(link.lock);
        if (link.closing) return -1;
        // Datagrams are never waited for: more than the I/O thread can send
        // soon is dropped (the receiver asks again for what it misses).
        if (link.datagramBytes + size > kMaxDatagramBytes) return 0;
        link.datagrams.push_back(Link::Datagram{cls, std::move(packet), {}, 0});
        link.datagramBytes += size;
      }
      link.Wake();
      const int fragments = FragmentCountFor(length, std::min(chunk, kMaxDatagramChunk));
      return fragments * kPacketHeaderSize + length;
    }
  }
  const StreamOutbox::Lane lane = LaneOf(type);
  const bool media = IsMedia(type);
  if (lane == StreamOutbox::Lane::kPointerPosition || lane == StreamOutbox::Lane::kPointerImage) {
    {
      std::lock_guard<std::mutex> lock(link.lock);
      if (link.closing || !link.outbox.Offer(lane, type, payload, length, mClientId)) return -1;
    }
    link.Wake();
    return static_cast<int>(StreamSizeOf(length));
  }
  {
    // Asked first, so that a refused picture takes no sequence number.
    std::lock_guard<std::mutex> lock(link.lock);
    if (link.closing) return -1;
    if (!link.outbox.Takes(lane, media)) {
      LogPrintf("func:%s,line:%d,packet type %u of %d bytes refused: %u bytes wait for the link\n",
                __FUNCTION__, __LINE__, type, length, static_cast<unsigned>(link.outbox.QueuedBytes()));
      return -1;
    }
  }
  StoredPacketRef packet = queue.Build(type, payload, length, kStreamChunk);
  if (!packet) {
    LogPrintf("func:%s,line:%d,packet type %u of %d bytes refused\n", __FUNCTION__, __LINE__, type,
              length);
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(link.lock);
    if (link.closing || !link.outbox.Add(std::move(packet), mClientId, lane, media)) return -1;
  }
  link.Wake();
  return static_cast<int>(StreamSizeOf(length));
}

bool TcpClient::CanTake(TrafficClass cls, size_t backlogBytes) {
  if (!mConnected) return false;
  std::shared_ptr<Link> link = CurrentLink();
  if (!link) return false;
  std::lock_guard<std::mutex> lock(link->lock);
  if (link->closing) return false;
  if ((mClassMask.load() & UdpClassBit(cls)) && link->sideOpen) return link->SideTakes();
  if (link->outbox.QueuedBytes() > backlogBytes) return false;
  // A full socket buffer holds about kSocketSendBuffer of older bytes: no
  // new picture behind them. A sound frame is small enough to wait there.
  return cls != TrafficClass::kVideo || !link->socketFull;
}

size_t TcpClient::QueuedBytes() {
  std::shared_ptr<Link> link = CurrentLink();
  if (!link) return 0;
  std::lock_guard<std::mutex> lock(link->lock);
  return link->outbox.QueuedBytes();
}

void TcpClient::Report(int type, const uint8_t* data, uint64_t tick, int length) {
  if (mReport) {
    mReport(mOwner, this, type, data, static_cast<uint32_t>(tick),
            static_cast<uint32_t>(tick >> 32), length);
  }
}

void TcpClient::DoIoLoop(std::shared_ptr<Link> link, std::shared_ptr<ThreadBook> book) {
  LogPrintf("func:%s,发送心跳开始\n", "TcpClient::DoHeartbeatLoop");
  // Its turns are short and what it writes is waited for by the receiver:
  // it goes before the capture and encoding that feed it.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  const Timing timing = mTiming;
  const SOCKET s = link->socket;
  StreamSocketCalls& calls = *mSocketCalls;
  const WSAEVENT events[3] = {link->socketEvent.Get(), link->wake.Get(), link->backlogChanged.Get()};
  WSAEventSelect(s, events[0], FD_READ | FD_WRITE | FD_CLOSE);
  // Each write hands the kernel at most about its send buffer: Winsock
  // takes a whole non-blocking send while its backlog is under SO_SNDBUF.
  const int sendBuffer = calls.SendBuffer(s);
  if (sendBuffer > 0) {
    std::lock_guard<std::mutex> lock(link->lock);
    link->outbox.SetWriteCap(std::min<size_t>(static_cast<size_t>(sendBuffer), kSocketSendBuffer));
  }
  // The kernel's share grows past the floor only where the system tells
  // the link's ideal send backlog, and follows its changes.
  SendShare share(kSocketSendBuffer);
  size_t shareSet = share.Size();
  WSAOVERLAPPED& backlogWatch = link->backlogWatch;
  backlogWatch.hEvent = events[2];
  unsigned long ideal = 0;
  if (calls.QueryIdealBacklog(s, &ideal)) share.SetIdeal(ideal);
  bool watching = share.IdealKnown() && calls.WatchIdealBacklog(s, &backlogWatch);
  const StreamOutbox::SendFn send = [&calls, s](const WSABUF* buffers, DWORD count) {
    return calls.Send(s, buffers, count);
  };
  const StreamOutbox::BuildFn build = [this](uint16_t type, const uint8_t* payload, int length) {
    return mOtherQueue.Build(type, payload, length, kStreamChunk);
  };

  std::vector<uint8_t> buffer(kMaxChunk);
  uint8_t* buf = buffer.data();
  int have = 0;
  int fails = 0;
  const auto receiveTimeout = std::chrono::milliseconds(timing.receiveTimeoutMs);
  const auto interval = std::chrono::milliseconds(timing.heartbeatIntervalMs);
  auto receiveDeadline = Clock::now() + receiveTimeout;
  auto nextBeat = Clock::now() + interval;
  auto retryWrite = Clock::time_point::max();
  uint32_t counter = 1;
  SideSocket side;
  // The packets of one read, kept from read to read.
  std::vector<Received> cut;
  bool ended = false;
  bool finished = false;  // closing, all said, the sending side shut down
  // The goodbye: when it ends at the latest, and when the socket last took
  // bytes (this thread's clock from its first closing turn, so that a turn
  // that came late is no stall of the link).
  const auto stallBound = std::chrono::milliseconds(timing.goodbyeStallMs);
  auto goodbyeUntil = Clock::time_point::max();
  auto lastTaken = Clock::time_point::max();

  while (!ended) {
    // Both events are reset before the state is looked at, so that a wake
    // or a socket event after this turn's look is never lost.
    WSAResetEvent(events[1]);
    WSANETWORKEVENTS happened{};
    WSAEnumNetworkEvents(s, events[0], &happened);
    auto now = Clock::now();
    bool closing;
    bool paused;
    {
      std::lock_guard<std::mutex> lock(link->lock);
      closing = link->closing;
      if (closing && lastTaken == Clock::time_point::max()) {
        goodbyeUntil = link->closedAt + std::chrono::milliseconds(timing.goodbyeMs);
        lastTaken = now;
      }
      paused = !closing && link->inboxBytes >= kMaxInboxBytes;
    }

    // Reading: until the socket has no more, or the owner must catch up,
    // or the turn has read its share.
    if (paused) receiveDeadline = now + receiveTimeout;
    int readThisTurn = 0;
    bool moreToRead = false;
    while (!paused && !ended) {
      if (readThisTurn >= kReadPerTurn) {
        moreToRead = true;
        break;
      }
      const int n = calls.Receive(s, reinterpret_cast<char*>(buf + have), kMaxChunk - have);
      if (n == 0) {
        if (!closing) LogPrintf("func:%s,line:%d,num==0,断开了\n", "TcpClient::DoRecvLoop", 175);
        ended = true;
        break;
      }
      if (n < 0) {
        const int err = WSAGetLastError();
        if (err == WSAEWOULDBLOCK) break;
        if (++fails >= timing.maxReceiveFailures) {
          LogPrintf("func:%s,line:%d,超时次数大于15，断开了\n", "TcpClient::DoRecvLoop", 182);
          ended = true;
          break;
        }
        if (errno == EAGAIN || errno == EINTR) {
          LogPrintf("func:%s,line:%d,errno == EAGAIN || errno == EINTR,continue:errorno:%d\n",
                    "TcpClient::DoRecvLoop", 193, errno);
        }
        continue;
      }
      fails = 0;
      receiveDeadline = Clock::now() + receiveTimeout;
      readThisTurn += n;
      if (closing) continue;  // the goodbye reads only to let the peer's close in
      have += n;
      cut.clear();
      size_t cutBytes = 0;
      const StreamCut result =
          CutPackets(buf, have, [&](const PacketHeader& header, const uint8_t* payload, int length) {
            cut.push_back(Received{header, std::vector<uint8_t>(payload, payload + length)});
            cutBytes += static_cast<size_t>(length) + kPacketHeaderSize;
            return true;
          });
      if (!cut.empty()) {
        std::lock_guard<std::mutex> lock(link->lock);
        for (Received& r : cut) link->inbox.push_back(std::move(r));
        link->inboxBytes += cutBytes;
        paused = link->inboxBytes >= kMaxInboxBytes;
      }
      if (!cut.empty()) link->changed.notify_all();
      if (result.tooLong) {
        LogPrintf("func:%s,line:%d,packet longer than the receive buffer, closing\n",
                  "TcpClient::DoRecvLoop", __LINE__);
        ended = true;
        break;
      }
      if (result.used >= have) {
        have = 0;
      } else if (result.used > 0) {
        memmove(buf, buf + result.used, have - result.used);
        have -= result.used;
      }
    }
    if (ended) break;

    now = Clock::now();
    if (now >= receiveDeadline) {
      receiveDeadline = now + receiveTimeout;
      if (++fails >= timing.maxReceiveFailures) {
        LogPrintf("func:%s,line:%d,超时次数大于15，断开了\n", "TcpClient::DoRecvLoop", 182);
        break;
      }
    }

    if (!closing && now >= nextBeat) {
      nextBeat = now + interval;
      ++counter;
      const uint32_t record[4] = {16, counter, 0, 0};
      Enqueue(*link, TYPE_HEARTBEAT, record, sizeof(record));
    }
    ServeDatagrams(*link, &side);

    if (watching && WaitForSingleObject(events[2], 0) == WAIT_OBJECT_0) {
      // Watched again before the query, so that no change goes unseen.
      WSAResetEvent(events[2]);
      watching = calls.WatchIdealBacklog(s, &backlogWatch);
      if (calls.QueryIdealBacklog(s, &ideal)) share.SetIdeal(ideal);
    }

    // Writing: what the socket takes now; the rest when it has room again.
    uint64_t written = 0;
    if (!finished && (retryWrite == Clock::time_point::max() || now >= retryWrite)) {
      std::lock_guard<std::mutex> lock(link->lock);
      const uint64_t before = link->outbox.WrittenBytes();
      const StreamOutbox::Pump pump = link->outbox.Write(send, build);
      written = link->outbox.WrittenBytes();
      // The goodbye goes on while the socket takes bytes: the link is
      // judged by what this loop gets taken, the one sign of bytes gone
      // that Winsock gives on every version (it takes a whole write while
      // its backlog is under SO_SNDBUF, so a write taken means the backlog
      // went down).
      if (closing && written > before) lastTaken = Clock::now();
      // Whether the socket has room for more: a kernel that still takes
      // small writes while its buffer is nearly full holds older bytes
      // enough, and a picture made now would wait behind them.
      link->socketFull = pump == StreamOutbox::Pump::kFull || !calls.Writable(s);
      retryWrite = pump == StreamOutbox::Pump::kFailed
                       ? now + std::chrono::milliseconds(kWriteRetryMs)
                       : Clock::time_point::max();
    } else {
      std::lock_guard<std::mutex> lock(link->lock);
      written = link->outbox.WrittenBytes();
    }
    share.Taken(written, now);
    // Each write still hands the kernel at most the floor.
    if (share.Size() != shareSet) {
      shareSet = share.Size();
      calls.SetSendBuffer(s, static_cast<int>(shareSet));
    }
    if (closing && !finished) {
      bool said;
      {
        std::lock_guard<std::mutex> lock(link->lock);
        said = link->outbox.OnlyMediaLeft();
      }
      // All said (or only the rest of a picture left): the end of the
      // stream follows the last byte the kernel holds. The socket stays
      // open, reading, until the peer closes too: bytes from the peer
      // reaching a closed socket reset the connection, and the kernel then
      // drops what it had still to send, the goodbye among it.
      if (said) {
        shutdown(s, SD_SEND);
        finished = true;
        retryWrite = Clock::time_point::max();
      }
    }
    // The goodbye ends at the peer's close, or when the socket took nothing
    // for the stall bound (a dead link), or at its whole bound. Once all is
    // said, what the kernel still holds (its buffer and one write at most)
    // goes unseen: no call on every supported Windows tells of it, so the
    // stall bound from the last write taken is its time.
    if (closing) {
      now = Clock::now();
      if (now >= goodbyeUntil || now - lastTaken >= stallBound) break;
    }

    auto wakeAt = std::min(receiveDeadline, retryWrite);
    bool full;
    {
      std::lock_guard<std::mutex> lock(link->lock);
      full = link->socketFull;
    }
    // Winsock tells of room only after a refused write: a full socket that
    // took every write is looked at again soon.
    if (full && !finished) wakeAt = std::min(wakeAt, Clock::now() + std::chrono::milliseconds(kFullRecheckMs));
    if (moreToRead) wakeAt = Clock::now();
    if (closing) {
      wakeAt = std::min({wakeAt, goodbyeUntil, lastTaken + stallBound});
    } else {
      wakeAt = std::min(wakeAt, nextBeat);
    }
    if (side.udp == INVALID_SOCKET && side.retryAt != Clock::time_point{}) wakeAt = std::min(wakeAt, side.retryAt);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
    WSAWaitForMultipleEvents(watching ? 3 : 2, events, FALSE, static_cast<DWORD>(std::max<long long>(left, 0) + 1),
                             FALSE);
  }

  WSAEventSelect(s, events[0], 0);
  if (!ended) {
    // Closing by choice: what arrived meanwhile is read, so that the close
    // does not reset the connection and lose what the kernel still sends.
    char sink[4096];
    for (int i = 0; i < 64 && calls.Receive(s, sink, sizeof(sink)) > 0; ++i) {
    }
  }
  shutdown(s, SD_SEND);
  if (watching) calls.EndWatch(s, &backlogWatch);
  closesocket(s);
  if (side.udp != INVALID_SOCKET) closesocket(side.udp);
  {
    std::lock_guard<std::mutex> lock(mThreadLock);
    if (mLink == link) {
      // Ended by the link, not by Close: the connection is over for callers.
      mLink.reset();
      mConnected = false;
      mSocket = INVALID_SOCKET;
    }
  }
  WakeWaiters();
  LogPrintf("func:%s,发送心跳结束\n", "TcpClient::DoHeartbeatLoop");
  {
    std::lock_guard<std::mutex> lock(link->lock);
    link->closing = true;
    link->ioEnded = true;
    link->outbox.Clear();
    link->datagrams.clear();
  }
  link->changed.notify_all();
  MarkThreadEnded(*book);
}

void TcpClient::ServeDatagrams(Link& link, SideSocket* side) {
  std::vector<Link::Datagram>& datagrams = side->turn;
  bool more = false;
  bool make = false;
  sockaddr_in destination{};
  int chunk = 0;
  const auto now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(link.lock);
    if (!link.sideOpen) return;
    // The packets as they come, but one resend a turn: a resend can be
    // thousands of datagrams, and the reading, the heartbeats, the stream
    // and a close each get their turn between two. A closing link
    // answers no more.
    bool resending = false;
    while (!link.datagrams.empty()) {
      Link::Datagram& d = link.datagrams.front();
      if (d.packet) {
        link.datagramBytes -= static_cast<size_t>(d.packet->Size());
      } else if (resending && !link.closing) {
        break;
      } else {
        --link.resendsWaiting;
        resending = true;
        if (link.closing) {
          link.datagrams.pop_front();
          continue;
        }
      }
      datagrams.push_back(std::move(d));
      link.datagrams.pop_front();
    }
    more = !link.datagrams.empty();
    make = side->udp == INVALID_SOCKET && !link.closing && now >= side->retryAt;
    destination = link.sideDestination;
    chunk = link.sideChunk;
  }
  if (make) {
    side->udp = mDatagramSocketOpen ? mDatagramSocketOpen() : SystemDatagramSocket();
    const int error = side->udp == INVALID_SOCKET ? WSAGetLastError() : 0;
    {
      std::lock_guard<std::mutex> lock(link.lock);
      link.udpState = side->udp != INVALID_SOCKET ? Link::UdpState::kMade : Link::UdpState::kFailed;
    }
    if (side->udp != INVALID_SOCKET) {
      side->retryAt = Clock::time_point{};
      side->retryMs = kSideSocketFirstRetryMs;
    } else {
      // Tried again later, each time later up to a bound: the system may
      // be short of sockets or buffers for a while.
      side->retryAt = now + std::chrono::milliseconds(side->retryMs);
      side->retryMs = std::min(side->retryMs * 2, kSideSocketMostRetryMs);
      uint64_t skipped = 0;
      if (mSideSocketLog.Allow(now, &skipped)) {
        LogPrintf("func:%s,line:%d,side channel socket not made: error %d (%llu more unlogged)\n", __FUNCTION__,
                  __LINE__, error, static_cast<unsigned long long>(skipped));
      }
    }
  }
  int dropped = 0;
  for (const Link::Datagram& d : datagrams) {
    PacketQueue& queue = Queue(d.cls);
    if (side->udp == INVALID_SOCKET) {
      if (d.packet) ++dropped;
    } else if (d.packet) {
      if (queue.SendPacket(mClientId, side->udp, &destination, chunk, d.packet) < 0) ++dropped;
    } else if (d.resendType == TYPE_RESEND_FRAGMENTS) {
      queue.ResendFragments(mClientId, side->udp, &destination, chunk, d.resend.sequence,
                            d.resend.mask.data(), static_cast<int>(d.resend.mask.size()));
    } else {
      queue.ResendRange(mClientId, side->udp, &destination, chunk, d.resend.sequence, d.resend.last,
                        d.resend.flags);
    }
  }
  datagrams.clear();
  uint64_t skipped = 0;
  if (dropped > 0 && mDroppedLog.Allow(now, &skipped)) {
    LogPrintf("func:%s,line:%d,%d datagrams dropped (%llu more lines unlogged)\n", __FUNCTION__, __LINE__, dropped,
              static_cast<unsigned long long>(skipped));
  }
  if (more) link.Wake();  // the next turn comes at once
}

void TcpClient::DoReportLoop(std::shared_ptr<Link> link, std::shared_ptr<ThreadBook> book) {
  const sockaddr_in peer = Peer();
  char peerText[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof(peerText));
  Report(TYPE_NEW_CLIENT, reinterpret_cast<const uint8_t*>(peerText), 0, 0);
  for (;;) {
    Received packet;
    bool resume = false;
    {
      std::unique_lock<std::mutex> lock(link->lock);
      link->changed.wait(lock, [&] { return !link->inbox.empty() || link->closing; });
      // What arrived before the peer's close is still handled; nothing
      // after a Close.
      if (link->inbox.empty() || link->closedByOwner) break;
      packet = std::move(link->inbox.front());
      link->inbox.pop_front();
      const size_t bytes = packet.payload.size() + kPacketHeaderSize;
      resume = link->inboxBytes >= kMaxInboxBytes && link->inboxBytes - bytes < kMaxInboxBytes;
      link->inboxBytes -= bytes;
    }
    if (resume) link->Wake();
    HandleReceived(*link, packet);
  }
  {
    std::unique_lock<std::mutex> lock(link->lock);
    link->changed.wait(lock, [&] { return link->ioEnded; });
    link->inbox.clear();
  }
  LogPrintf("func:%s,TYPE_DISCONNECT_CLIENT断开连接\n", "TcpClient::DoRecvLoop");
  // The owner may destroy this object in the report: from here on only the
  // book is touched.
  Report(TYPE_DISCONNECT_CLIENT, nullptr, 0, 0);
  MarkThreadEnded(*book);
}

void TcpClient::HandleReceived(Link& link, const Received& packet) {
  const PacketHeader& header = packet.header;
  const uint8_t* payload = packet.payload.data();
  const int length = static_cast<int>(packet.payload.size());
  switch (header.type) {
    case TYPE_HEARTBEAT:
      if (HeartbeatAsksClientInfo(payload, length)) Report(TYPE_HEARTBEAT_FLAG, nullptr, header.tick, 0);
      break;
    case TYPE_UDP_SETUP:
      HandleUdpSetup(link, payload, length);
      break;
    case TYPE_RESEND_FRAGMENTS:
    case TYPE_RESEND_RANGE:
      HandleResend(link, header.type, payload, length);
      break;
    case TYPE_VIDEO_FRAME:
      HandleVideoFragment(header, payload, length);
      break;
    default:
      Report(header.type, payload, 0, length);
      break;
  }
}

void TcpClient::HandleUdpSetup(Link& link, const uint8_t* payload, int length) {
  UdpSetupRequest request;
  if (!ReadUdpSetup(payload, length, &request)) {
    LogPrintf("func:%s,line:%d,TYPE_UDP_SETUP of %d bytes ignored\n", __FUNCTION__, __LINE__, length);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(link.lock);
    if (!link.sideOpen) {
      if (!request.Usable()) {
        LogPrintf("func:%s,line:%d,TYPE_UDP_SETUP port %u chunk %u refused\n", __FUNCTION__,
                  __LINE__, request.port, request.chunk);
        return;
      }
      // A datagram cannot hold more than this, whatever the receiver asked.
      link.sideChunk = std::min(static_cast<int>(request.chunk), kMaxDatagramChunk);
      link.sideDestination = Peer();
      link.sideDestination.sin_port = htons(static_cast<u_short>(request.port));
      link.sideOpen = true;
    }
    // The id and the classes with the channel: a sender that finds the
    // channel sends on it, under the id the receiver gave.
    mClientId = request.clientId;
    mClassMask = request.classMask;
  }
  link.Wake();
}

void TcpClient::HandleResend(Link& link, uint16_t type, const uint8_t* payload, int length) {
  ResendRequest request;
  if (!ReadResendRequest(type, payload, length, &request)) {
    LogPrintf("func:%s,line:%d,resend request %u of %d bytes ignored\n", __FUNCTION__, __LINE__,
              type, length);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(link.lock);
    if (!link.sideOpen || link.closing) return;
    // Beyond this the receiver asks faster than it can be answered; it asks
    // again for what it still misses.
    if (link.resendsWaiting >= kMaxResendsWaiting) return;
    link.datagrams.push_back(Link::Datagram{TrafficClassOf(request.classType), nullptr,
                                            std::move(request), type});
    ++link.resendsWaiting;
  }
  link.Wake();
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

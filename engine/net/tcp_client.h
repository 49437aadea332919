// The PC end of the control connection to one receiver: a TCP connection, a
// receive thread that cuts the stream into packets and reports them to the
// owner, a send thread that writes what waits for the link and the
// heartbeats, one packet queue per traffic class, and the optional UDP side
// channel the receiver can switch on.
//
// No caller ever waits for the link: the socket is non-blocking, a stream
// packet is queued whole and written as the link takes it (by the sender
// while the socket has room, then by the send thread), and a packet once
// begun is always finished. What ends a connection: the peer closing it,
// maxReceiveFailures receive time-outs in a row, a packet longer than the
// receive buffer, or Close.
//
// Threads: the receive thread runs the owner's report callback and handles
// the transport messages (heartbeat, UDP setup, resend requests, reverse
// picture reassembly). Send, Close and IsVaid may be called from any thread;
// Close(true) must not be called on the receive thread. The owner may
// destroy the client from its TYPE_DISCONNECT_CLIENT report (its last).
#pragma once

#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/net/packet_queue.h"
#include "engine/net/packet_stream.h"
#include "engine/net/socket_wait.h"
#include "engine/net/stream_outbox.h"

// Datagram path a receiver switched on with TYPE_UDP_SETUP.
struct UdpSideChannel {
  std::mutex lock;  // held for a whole datagram send and around the close
  SOCKET udpSocket = INVALID_SOCKET;
  sockaddr_in destination{};
  int chunk = 0;
};

class TcpClient {
 public:
  // report(owner, client, type, data, tickLow, tickHigh, length), on the
  // receive thread. data is valid only during the call.
  using ReportFn = void (*)(void* owner, TcpClient* client, int type, const uint8_t* data,
                            uint32_t tickLow, uint32_t tickHigh, int length);

  // How often a connect that waits asks whether it is still wanted (its
  // wait for the peer is a WaitForSocket).
  static constexpr int kConnectPollMs = kCancelCheckMs;

  // The kernel's share of the stream's backlog: small, so that what waits
  // for a slow link waits here, where it is counted, and a picture taken
  // now is not queued behind seconds of older ones.
  static constexpr int kSocketSendBuffer = 32 * 1024;

  // Intervals and limits of the connection; tests shorten them.
  struct Timing {
    int connectTimeoutMs = 5000;
    int receiveTimeoutMs = 1000;
    int maxReceiveFailures = 15;  // time-outs or errors in a row that end the connection
    int heartbeatIntervalMs = 1000;
  };

  TcpClient();
  virtual ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Connects (at most connectTimeoutMs) and starts the receive and heartbeat
  // threads. Threads of an earlier connection are joined, or, when a Close
  // on another thread joins them, waited for, first; called on one of them
  // it refuses. `wanted`, when given, is asked every kConnectPollMs while
  // the connect waits (for those threads or for the peer) and once more
  // right before the connection appears (under the lock Close takes); false
  // gives the connect up and leaves no connection.
  bool ConnectTo(const sockaddr_in& address, const std::function<bool()>& wanted = nullptr);
  // Ends the connection and the side channel; wait = true also joins the
  // threads (never on the receive thread, nor while holding SendLock).
  void Close(bool wait);
  // Close(true) of the connection numbered `generation` only: false, and
  // nothing closed, once a later connection came up.
  bool CloseConnection(uint32_t generation);
  // The peer of the connection numbered `generation`; false once a later
  // connection came up.
  bool PeerOf(uint32_t generation, sockaddr_in* peer);
  // Never waits for the link. -1 when not connected, the packet could not be
  // built, or more than StreamOutbox::kMaxQueuedBytes wait for the link; 0
  // when the side channel should carry it but its socket is gone; else the
  // bytes sent as datagrams or taken for the stream. Pictures, sound and the
  // stream's start and stop keep their order; every other message goes
  // ahead of those not yet begun. Errors change no state.
  int Send(uint16_t type, const void* payload, int length);
  // Whether the link takes a message of the class now: connected and at
  // most backlogBytes of the stream waiting for the socket; for a picture
  // the socket must also have room. True while the class goes as
  // datagrams. Asked before a picture is made, so that one the link cannot
  // take is never made and none is ever dropped once made.
  bool CanTake(TrafficClass cls, size_t backlogBytes);
  // Bytes queued for the stream and not yet handed to the socket.
  size_t QueuedBytes();
  bool IsVaid() const { return mSocket.load() != INVALID_SOCKET; }

  // Owner hooks.
  void SetOwner(void* owner, ReportFn report);
  // Reassembly buffer for the receiver's pictures; a picture longer than
  // capacity is dropped. Null: fragments are not kept.
  void SetVideoBuffer(uint8_t* buffer, int capacity);
  void SetTiming(const Timing& timing) { mTiming = timing; }
  const Timing& GetTiming() const { return mTiming; }

  sockaddr_in Peer() const;
  uint32_t ClientId() const { return mClientId.load(); }
  uint32_t ClassMask() const { return mClassMask.load(); }
  bool HasSideChannel() const;
  // Number of the current connection; grows with every ConnectTo.
  uint32_t Generation() const { return mGeneration.load(); }

  // Guards the stream's queue and socket writes; the owner may use it for
  // what its senders read.
  std::recursive_mutex& SendLock() { return mSendLock; }

 protected:
  // Closes and joins every thread; a derived owner calls it first in its
  // destructor so no report reaches a half-destroyed object.
  void Shutdown();
  // For the owner's report handler on the receive thread: waits until
  // `done` holds, the current connection ends (Close or the receive loop
  // leaving) or timeoutMs pass; returns `done`. Whoever makes `done` true
  // calls WakeWaiters.
  bool WaitWhileConnected(const std::function<bool()>& done, int timeoutMs);
  void WakeWaiters();

 private:
  // The connection threads' bookkeeping, shared with them: a receive thread
  // whose report destroyed the client still marks its end there.
  struct ThreadBook {
    std::mutex lock;  // the two threads and the socket's publication
    std::condition_variable ended;
    // Ids of the connection threads until each has ended, joined or not.
    std::thread::id receiveId;
    std::thread::id sendId;
  };

  PacketQueue& Queue(TrafficClass c);
  void DoRecvLoop(SOCKET s, uint32_t generation, std::shared_ptr<ThreadBook> book);
  void DoSendLoop(SOCKET s, uint32_t generation);
  // Under mSendLock: writes what the socket takes now.
  StreamOutbox::Pump PumpLocked(SOCKET s);
  // Wakes the send thread for bytes the socket did not take.
  void WakeSender();
  void HandlePacket(const PacketHeader& header, const uint8_t* payload, int length);
  void HandleUdpSetup(const uint8_t* payload, int length);
  void HandleResend(uint16_t type, const uint8_t* payload, int length);
  void HandleVideoFragment(const PacketHeader& header, const uint8_t* payload, int length);
  void Report(int type, const uint8_t* data, uint64_t tick, int length);
  int SendOn(PacketQueue& queue, TrafficClass cls, uint16_t type, const void* payload, int length);
  std::shared_ptr<UdpSideChannel> SideChannel() const;
  void CloseSideChannel();
  // The second half of a close: the socket taken out and the threads taken.
  void EndConnection(SOCKET s, std::thread* receive, std::thread* send);
  void JoinThreads();
  // Under mThreadLock: moves out the connection threads other than the
  // calling one, for joining without the lock.
  void TakeThreads(std::thread* receive, std::thread* send);
  // Under mThreadLock: a connection thread has not yet ended (it may have
  // been taken out for joining); the caller is one of them.
  bool HasLiveThreads() const;
  bool OnConnectionThread() const;
  // Last thing a connection thread does; touches only the book.
  static void MarkThreadEnded(ThreadBook& book);

  Timing mTiming;
  std::atomic<uint32_t> mClientId{0};  // kept across connections
  void* mOwner = nullptr;
  ReportFn mReport = nullptr;
  std::atomic<SOCKET> mSocket{INVALID_SOCKET};
  sockaddr_in mPeer{};
  mutable std::mutex mPeerLock;
  std::atomic<bool> mConnected{false};
  std::atomic<uint32_t> mGeneration{0};

  // The connect thread starts these, the UI thread's Close joins them.
  std::shared_ptr<ThreadBook> mBook = std::make_shared<ThreadBook>();
  std::mutex& mThreadLock = mBook->lock;
  std::thread mReceiveThread;
  std::thread mSendThread;
  std::mutex mWakeLock;
  // Ends the send thread's sleep and the owner's waits on Close.
  std::condition_variable mWake;
  std::atomic<bool> mSendWanted{false};  // bytes wait that the socket did not take

  PacketQueue mVideoQueue;
  PacketQueue mAudioQueue;
  PacketQueue mOtherQueue;
  std::recursive_mutex mSendLock;  // the outbox and every write to the socket
  StreamOutbox mOutbox;

  VideoReassembly mVideo;

  mutable std::mutex mSideLock;
  std::shared_ptr<UdpSideChannel> mSide;
  std::atomic<uint32_t> mClassMask{0};
};

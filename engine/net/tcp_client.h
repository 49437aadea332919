// The PC end of the control connection to one receiver: a TCP connection, a
// receive thread that cuts the stream into packets and reports them to the
// owner, a heartbeat thread, one packet queue per traffic class, and the
// optional UDP side channel the receiver can switch on.
//
// Threads: the receive thread runs the owner's report callback and handles
// the transport messages (heartbeat, UDP setup, resend requests, reverse
// picture reassembly). Send, Close and IsVaid may be called from any thread;
// Close(true) must not be called on the receive thread.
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

  // How often a connect that waits asks whether it is still wanted.
  static constexpr int kConnectPollMs = 50;

  // Intervals and limits of the connection; tests shorten them.
  struct Timing {
    int connectTimeoutMs = 5000;
    int sendTimeoutMs = 3000;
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
  // -1 when not connected or the packet could not be built or written, 0
  // when the side channel should carry it but its socket is gone, else the
  // bytes written. A failed stream write also ends the connection (reported
  // as TYPE_DISCONNECT_CLIENT), since it may have cut a packet short.
  int Send(uint16_t type, const void* payload, int length);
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

  // For senders outside the transport that write a receiver message
  // themselves: hold SendLock around PacketQueue::BuildAndSend on the
  // "other" queue and close the connection when the stream write fails.
  std::recursive_mutex& SendLock() { return mSendLock; }
  PacketQueue& Queue(TrafficClass c);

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
  void DoRecvLoop(SOCKET s, uint32_t generation);
  void DoHeartbeatLoop(uint32_t generation);
  void HandlePacket(const PacketHeader& header, const uint8_t* payload, int length);
  void HandleUdpSetup(const uint8_t* payload, int length);
  void HandleResend(uint16_t type, const uint8_t* payload, int length);
  void HandleVideoFragment(const PacketHeader& header, const uint8_t* payload, int length);
  void Report(int type, const uint8_t* data, uint64_t tick, int length);
  int SendOn(PacketQueue& queue, TrafficClass cls, uint16_t type, const void* payload, int length);
  std::shared_ptr<UdpSideChannel> SideChannel() const;
  void CloseSideChannel();
  // The second half of a close: the socket taken out and the threads taken.
  void EndConnection(SOCKET s, std::thread* receive, std::thread* heartbeat);
  void JoinThreads();
  // Under mThreadLock: moves out the connection threads other than the
  // calling one, for joining without the lock.
  void TakeThreads(std::thread* receive, std::thread* heartbeat);
  // Under mThreadLock: a connection thread has not yet ended (it may have
  // been taken out for joining); the caller is one of them.
  bool HasLiveThreads() const;
  bool OnConnectionThread() const;
  // Last thing a connection thread does.
  void MarkThreadEnded();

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
  std::mutex mThreadLock;  // the two threads and the socket's publication
  std::thread mReceiveThread;
  std::thread mHeartbeatThread;
  // Ids of the connection threads until each has ended, joined or not.
  std::thread::id mReceiveId;
  std::thread::id mHeartbeatId;
  std::condition_variable mThreadsEnded;  // with mThreadLock
  std::mutex mWakeLock;
  // Ends the heartbeat's sleep and the owner's waits on Close.
  std::condition_variable mWake;

  PacketQueue mVideoQueue;
  PacketQueue mAudioQueue;
  PacketQueue mOtherQueue;
  std::recursive_mutex mSendLock;  // whole stream messages

  VideoReassembly mVideo;

  mutable std::mutex mSideLock;
  std::shared_ptr<UdpSideChannel> mSide;
  std::atomic<uint32_t> mClassMask{0};
};

// The packets waiting for one connection's stream socket, written without
// ever waiting for the socket: a packet once begun is finished before any
// other byte goes out, control packets overtake stream packets not yet
// begun, and nothing is dropped or cut. Not thread-safe: the connection
// guards it with its send lock.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "engine/net/packet_queue.h"

class StreamOutbox {
 public:
  // More than this waiting refuses further packets: a link that took
  // nothing for long is ended by the receive side, not by memory.
  static constexpr size_t kMaxQueuedBytes = 8u << 20;

  enum class Order {
    kStream,   // after everything queued (pictures, sound, stream start/stop)
    kControl,  // before the stream packets not yet begun
  };
  enum class Pump {
    kEmpty,   // everything was handed to the socket
    kFull,    // the socket takes no more now
    kFailed,  // the socket reported an error; the bytes stay queued
  };

  StreamOutbox() = default;
  StreamOutbox(const StreamOutbox&) = delete;
  StreamOutbox& operator=(const StreamOutbox&) = delete;

  // Queues the stream form of a built packet (kStreamChunk fragments, each
  // behind its header carrying clientId). False, and nothing queued, for a
  // null packet or when more than kMaxQueuedBytes wait already.
  bool Add(StoredPacketRef packet, uint32_t clientId, Order order);
  // Writes what a non-blocking socket takes now.
  Pump Write(SOCKET s);
  // The same through `send`, which stands for the socket's gather write:
  // it returns the bytes it took from the front of the list, 0 when it
  // takes none now, or -1 on an error. Tests cut the writes with it.
  using SendFn = std::function<int(const WSABUF* buffers, DWORD count)>;
  Pump Write(const SendFn& send);
  // Bytes queued and not yet handed to the socket.
  size_t QueuedBytes() const { return mQueued; }
  // Drops everything (the connection ended).
  void Clear();

 private:
  struct Item {
    StoredPacketRef packet;
    uint32_t clientId;
    size_t size;     // bytes of the stream form
    size_t written;  // of them handed to the socket
    Order order;
  };
  // Gather list from the front item's first unwritten byte; returns the
  // number of buffers filled (at most kBatch fragments).
  DWORD GatherFront(WSABUF* buffers);

  static constexpr int kBatch = 32;  // fragments per write call
  std::deque<Item> mItems;
  size_t mQueued = 0;
  PacketHeader mHeaders[kBatch];
};

// Bytes a payload of `length` takes on the stream: kStreamChunk fragments,
// each behind a header.
size_t StreamSizeOf(int length);

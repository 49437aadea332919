// One traffic class's packet builder: numbers packets, keeps the 30 newest
// for resend requests and writes them to a stream or datagram socket cut
// into fragments.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/net/packet_header.h"

// Header and whole payload of one built packet, as kept in the history. The
// stored header has fragmentIndex 0 and a length word without client id.
class StoredPacket {
 public:
  StoredPacket(std::unique_ptr<uint8_t[]> bytes, int size, int capacity)
      : mBytes(std::move(bytes)), mSize(size), mCapacity(capacity) {}
  const PacketHeader& Header() const {
    return *reinterpret_cast<const PacketHeader*>(mBytes.get());
  }
  const uint8_t* Payload() const { return mBytes.get() + kPacketHeaderSize; }
  int PayloadLength() const { return mSize - kPacketHeaderSize; }
  const uint8_t* Bytes() const { return mBytes.get(); }
  int Size() const { return mSize; }
  int Capacity() const { return mCapacity; }
  std::unique_ptr<uint8_t[]> TakeBytes() { return std::move(mBytes); }

 private:
  std::unique_ptr<uint8_t[]> mBytes;
  int mSize;
  int mCapacity;
};

// Shared so that a packet evicted from the history while another thread is
// still sending it stays alive until that send ends.
using StoredPacketRef = std::shared_ptr<const StoredPacket>;

class PacketQueue {
 public:
  static constexpr size_t kHistoryLimit = 30;
  // SendPacket result when a stream write failed after part of the packet
  // went out: the stream no longer starts a header where the peer expects one.
  static constexpr int kStreamBroken = -2;

  PacketQueue() = default;
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Builds, numbers and keeps one packet. Null when the chunk is not in
  // 1..kMaxChunk, the length is negative or does not fit the length word, the
  // payload would need more than 255 fragments, or memory ran out.
  StoredPacketRef Build(uint16_t type, const void* payload, int length, int chunk);

  // Writes a stored packet: datagrams to `destination` when given, else the
  // connected stream socket. `mask` (maskWords words, may be null) selects
  // fragments; bits past the given words count as clear. Returns the bytes
  // written, -1 when a write failed or the arguments are unusable, or
  // kStreamBroken when a stream write failed part way through.
  int SendPacket(uint32_t clientId, SOCKET socket, const sockaddr_in* destination, int chunk,
                 const StoredPacketRef& packet, const uint32_t* mask = nullptr,
                 int maskWords = 0);

  // Sends the fragments selected by the mask of the kept packet with that
  // sequence; 0 when it is no longer kept.
  int ResendFragments(uint32_t clientId, SOCKET socket, const sockaddr_in* destination, int chunk,
                      uint32_t sequence, const uint32_t* mask, int maskWords);

  // Sends again every kept packet of a sequence range. flags bit 0: start at
  // the oldest kept packet; bit 1: end after the newest; flags 0: first..last.
  // Returns the number of packets sent.
  int ResendRange(uint32_t clientId, SOCKET socket, const sockaddr_in* destination, int chunk,
                  uint32_t first, uint32_t last, uint32_t flags);

  std::vector<uint32_t> HistorySequences() const;
  uint32_t NextSequence() const;

 private:
  int SendLocked(uint32_t clientId, SOCKET socket, const sockaddr_in* destination, int chunk,
                 const StoredPacket& packet, const uint32_t* mask, int maskWords);

  mutable std::recursive_mutex mLock;
  uint32_t mNextSequence = 0;  // never reset: sequences continue across reconnects
  std::deque<StoredPacketRef> mHistory;
  // Block of the last evicted packet that nobody held any more, reused by
  // the next Build: fresh megabyte blocks cost page faults on every picture.
  std::unique_ptr<uint8_t[]> mSpare;
  int mSpareCapacity = 0;
  // Scratch for one send: a header per fragment and the gather list. Guarded
  // by mLock, so sending allocates nothing.
  PacketHeader mFragmentHeaders[kMaxFragments];
  WSABUF mBuffers[2 * kMaxFragments];
};

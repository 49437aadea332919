// One traffic class's packet builder: numbers packets, keeps the 30 newest
// for resend requests and writes them as datagrams cut into fragments.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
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

 private:
  friend class PacketQueue;  // refills packets it recycles
  std::unique_ptr<uint8_t[]> mBytes;
  int mSize;
  int mCapacity;
};

// Shared so that a packet evicted from the history while another thread is
// still sending it stays alive until that send ends.
using StoredPacketRef = std::shared_ptr<const StoredPacket>;

// The header of fragment `index` of `fragments`, carrying `n` payload bytes
// of the packet whose stored header is `stored`, with the client id in the
// top bits of the length word.
PacketHeader FragmentHeader(const PacketHeader& stored, uint32_t clientId, int fragments,
                            int index, int n);

// Hands one datagram, a gather list, to a non-blocking socket: the bytes
// taken, or -1 when the interface did not take it now (WSAGetLastError says
// why). The system's is WSASendTo; tests put an interface of their own
// behind it.
using DatagramSendFn =
    std::function<int(SOCKET socket, const sockaddr_in* destination, WSABUF* buffers, DWORD count)>;
int SystemDatagramSend(SOCKET socket, const sockaddr_in* destination, WSABUF* buffers, DWORD count);

class PacketQueue {
 public:
  static constexpr size_t kHistoryLimit = 30;
  PacketQueue() = default;
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Builds, numbers and keeps one packet. Null when the chunk is not in
  // 1..kMaxChunk, the length is negative or does not fit the length word, the
  // payload would need more than 255 fragments, or memory ran out. A null
  // payload with a positive length is kept as zeros.
  StoredPacketRef Build(uint16_t type, const void* payload, int length, int chunk);

  // Writes a stored packet as datagrams to `destination` from the
  // non-blocking socket, cut at `chunk` (at most kMaxDatagramChunk).
  // `mask` (maskWords words, may be null) selects fragments; bits past the
  // given words count as clear. Returns the bytes written, or -1 when a
  // datagram could not go (the rest are not tried) or the arguments are
  // unusable. No lock is held while the datagrams go: a build on another
  // thread never waits for the interface. The stream form of a packet is
  // written by StreamOutbox.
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

  // How datagrams are handed to the socket (SystemDatagramSend unless set).
  // Set before the queue sends.
  void SetDatagramSend(DatagramSendFn send) { mDatagramSend = std::move(send); }

  std::vector<uint32_t> HistorySequences() const;
  uint32_t NextSequence() const;

 private:
  // Evicted packets kept for reuse with their blocks. A fresh megabyte block
  // faults in its pages on first touch (several milliseconds under Wine on a
  // virtual machine), so in steady state no picture allocates, also when
  // picture sizes vary.
  static constexpr int kSpareLimit = 4;

  bool Refused(int length, int chunk) const;
  // A packet object with room for `size` bytes: a recycled one when a spare
  // fits, else a new one; null when memory ran out.
  std::shared_ptr<StoredPacket> TakePacketLocked(int size);
  // Numbers the packet, writes its header and appends it to the history.
  PacketHeader StampLocked(StoredPacket& packet, uint16_t type, int length, int chunk);
  void KeepLocked(std::shared_ptr<StoredPacket> packet);
  void RecycleLocked(std::shared_ptr<StoredPacket> packet);
  const std::shared_ptr<StoredPacket>& HistorySlot(size_t i) const;
  const StoredPacket& HistoryAt(size_t i) const;
  int WriteFragments(uint32_t clientId, SOCKET socket, const sockaddr_in* destination, int chunk,
                     const PacketHeader& stored, const uint8_t* payload, int length,
                     const uint32_t* mask, int maskWords);

  DatagramSendFn mDatagramSend = SystemDatagramSend;
  mutable std::recursive_mutex mLock;
  uint32_t mNextSequence = 0;  // never reset: sequences continue across reconnects
  // Ring of the newest packets, oldest at mHistoryStart.
  std::shared_ptr<StoredPacket> mHistory[kHistoryLimit];
  size_t mHistoryStart = 0;
  size_t mHistoryCount = 0;
  std::shared_ptr<StoredPacket> mSpares[kSpareLimit];
  int mSpareCount = 0;
};

#include "engine/net/packet_queue.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>

int SystemDatagramSend(SOCKET s, const sockaddr_in* dest, WSABUF* bufs, DWORD count) {
  DWORD sent = 0;
  if (WSASendTo(s, bufs, count, &sent, 0, reinterpret_cast<const sockaddr*>(dest),
                sizeof(*dest), nullptr, nullptr) != 0) {
    return -1;
  }
  return static_cast<int>(sent);
}

namespace {

bool MaskSelects(const uint32_t* mask, int maskWords, int index) {
  if (!mask) return true;
  const int word = index / 32;
  if (word >= maskWords) return false;
  return (mask[word] >> (index % 32)) & 1u;
}

// Room given to a new block: big pictures get some headroom so that the next
// pictures of about the same size can reuse the block.
int BlockCapacityFor(int size) {
  if (size <= 65536) return size;
  const int64_t wanted = static_cast<int64_t>(size) + size / 8;
  const int64_t rounded = (wanted + 4095) / 4096 * 4096;
  return rounded > INT32_MAX ? size : static_cast<int>(rounded);
}

// A recycled block serves a packet that fills at least about half of it, so
// a small message never pins a picture-sized block in the history.
bool BlockFits(int capacity, int size) {
  return capacity >= size && capacity - size <= size + 4096;
}

}  // namespace

PacketHeader FragmentHeader(const PacketHeader& stored, uint32_t clientId, int fragments,
                            int index, int n) {
  PacketHeader h = stored;
  h.fragmentCount = static_cast<uint8_t>(fragments);
  h.fragmentIndex = static_cast<uint8_t>(index);
  h.lengthWord = ((clientId & 31u) << kClientIdShift) | static_cast<uint32_t>(n);
  return h;
}

bool PacketQueue::Refused(int length, int chunk) const {
  if (chunk <= 0 || chunk > kMaxChunk || length < 0 ||
      static_cast<uint32_t>(length) > kLengthMask) {
    return true;
  }
  return FragmentCountFor(length, chunk) > kMaxFragments;
}

std::shared_ptr<StoredPacket> PacketQueue::TakePacketLocked(int size) {
  int best = -1;
  for (int i = 0; i < mSpareCount; ++i) {
    const int capacity = mSpares[i]->Capacity();
    if (BlockFits(capacity, size) && (best < 0 || capacity < mSpares[best]->Capacity())) best = i;
  }
  if (best >= 0) {
    std::shared_ptr<StoredPacket> packet = std::move(mSpares[best]);
    --mSpareCount;
    if (best != mSpareCount) mSpares[best] = std::move(mSpares[mSpareCount]);
    packet->mSize = size;
    return packet;
  }
  const int capacity = BlockCapacityFor(size);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacity]);
  if (!bytes) return nullptr;
  return std::shared_ptr<StoredPacket>(new (std::nothrow)
                                           StoredPacket(std::move(bytes), size, capacity));
}

PacketHeader PacketQueue::StampLocked(StoredPacket& packet, uint16_t type, int length, int chunk) {
  PacketHeader header{};
  header.magic = kPacketMagic;
  header.sequence = mNextSequence++;
  header.type = type;
  header.fragmentCount = static_cast<uint8_t>(FragmentCountFor(length, chunk));
  header.fragmentIndex = 0;
  header.lengthWord = static_cast<uint32_t>(length);
  header.tick = GetTickCount64();
  memcpy(packet.mBytes.get(), &header, sizeof(header));
  return header;
}

void PacketQueue::KeepLocked(std::shared_ptr<StoredPacket> packet) {
  if (mHistoryCount < kHistoryLimit) {
    mHistory[(mHistoryStart + mHistoryCount++) % kHistoryLimit] = std::move(packet);
    return;
  }
  std::shared_ptr<StoredPacket> oldest = std::move(mHistory[mHistoryStart]);
  mHistory[mHistoryStart] = std::move(packet);
  mHistoryStart = (mHistoryStart + 1) % kHistoryLimit;
  RecycleLocked(std::move(oldest));
}

void PacketQueue::RecycleLocked(std::shared_ptr<StoredPacket> packet) {
  // Only a block no sender still holds may be written again.
  if (!packet || packet.use_count() != 1) return;
  if (mSpareCount < kSpareLimit) {
    mSpares[mSpareCount++] = std::move(packet);
    return;
  }
  // Full: keep the larger blocks, which are the costly ones to make.
  int smallest = 0;
  for (int i = 1; i < mSpareCount; ++i) {
    if (mSpares[i]->Capacity() < mSpares[smallest]->Capacity()) smallest = i;
  }
  if (packet->Capacity() > mSpares[smallest]->Capacity()) mSpares[smallest] = std::move(packet);
}

const std::shared_ptr<StoredPacket>& PacketQueue::HistorySlot(size_t i) const {
  return mHistory[(mHistoryStart + i) % kHistoryLimit];
}

const StoredPacket& PacketQueue::HistoryAt(size_t i) const { return *HistorySlot(i); }

StoredPacketRef PacketQueue::Build(uint16_t type, const void* payload, int length, int chunk) {
  if (Refused(length, chunk)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mLock);
  std::shared_ptr<StoredPacket> packet = TakePacketLocked(kPacketHeaderSize + length);
  if (!packet) return nullptr;
  uint8_t* body = packet->mBytes.get() + kPacketHeaderSize;
  if (length > 0) {
    if (payload) {
      memcpy(body, payload, length);
    } else {
      memset(body, 0, length);
    }
  }
  StampLocked(*packet, type, length, chunk);
  KeepLocked(packet);
  return packet;
}

int PacketQueue::SendPacket(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                            int chunk, const StoredPacketRef& packet, const uint32_t* mask,
                            int maskWords) {
  if (!packet) return -1;
  // The caller's reference keeps the packet alive: the send takes no lock,
  // so a build on another thread never waits for the interface.
  return WriteFragments(clientId, socket, destination, chunk, packet->Header(), packet->Payload(),
                        packet->PayloadLength(), mask, maskWords);
}

int PacketQueue::WriteFragments(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                                int chunk, const PacketHeader& stored, const uint8_t* payload,
                                int length, const uint32_t* mask, int maskWords) {
  if (chunk <= 0 || chunk > kMaxChunk || !destination) return -1;
  if (chunk > kMaxDatagramChunk) chunk = kMaxDatagramChunk;
  // The count follows the chunk of this send, so a packet built for the
  // stream and resent as datagrams still describes its fragments truly.
  const int fragments = FragmentCountFor(length, chunk);
  if (fragments <= 0 || fragments > kMaxFragments) return -1;
  if (maskWords < 0) maskWords = 0;

  int total = 0;
  int remaining = length;
  for (int i = 0; i < fragments; ++i, remaining -= chunk) {
    if (!MaskSelects(mask, maskWords, i)) continue;
    const int n = remaining < chunk ? remaining : chunk;
    PacketHeader h = FragmentHeader(stored, clientId, fragments, i, n);
    WSABUF b[2];
    b[0].buf = reinterpret_cast<char*>(&h);
    b[0].len = kPacketHeaderSize;
    const uint8_t* piece = payload + static_cast<size_t>(i) * chunk;
    b[1].buf = const_cast<char*>(reinterpret_cast<const char*>(piece));
    b[1].len = static_cast<ULONG>(n);
    const int r = mDatagramSend(socket, destination, b, n > 0 ? 2 : 1);
    if (r < 0) return -1;
    total += r;
  }
  return total;
}

int PacketQueue::ResendFragments(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                                 int chunk, uint32_t sequence, const uint32_t* mask,
                                 int maskWords) {
  StoredPacketRef packet;
  {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (size_t i = 0; i < mHistoryCount && !packet; ++i) {
      if (HistoryAt(i).Header().sequence == sequence) packet = HistorySlot(i);
    }
  }
  if (!packet) return 0;
  return SendPacket(clientId, socket, destination, chunk, packet, mask, maskWords);
}

int PacketQueue::ResendRange(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                             int chunk, uint32_t first, uint32_t last, uint32_t flags) {
  // Picked under the lock, sent without it (see SendPacket).
  StoredPacketRef picked[kHistoryLimit];
  size_t count = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mHistoryCount == 0) return 0;
    uint32_t start = first;
    if (flags & 1u) start = HistoryAt(0).Header().sequence;
    uint32_t end = last;
    if (flags & 2u) end = HistoryAt(mHistoryCount - 1).Header().sequence + 1;
    if (flags == 0) end = last + 1;
    for (size_t i = 0; i < mHistoryCount; ++i) {
      const uint32_t seq = HistoryAt(i).Header().sequence;
      if (start <= seq && seq < end) picked[count++] = HistorySlot(i);
    }
  }
  int sent = 0;
  for (size_t i = 0; i < count; ++i) {
    if (SendPacket(clientId, socket, destination, chunk, picked[i]) >= 0) ++sent;
  }
  return sent;
}

std::vector<uint32_t> PacketQueue::HistorySequences() const {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  std::vector<uint32_t> out;
  for (size_t i = 0; i < mHistoryCount; ++i) out.push_back(HistoryAt(i).Header().sequence);
  return out;
}

uint32_t PacketQueue::NextSequence() const {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  return mNextSequence;
}

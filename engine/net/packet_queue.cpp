#include "engine/net/packet_queue.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace {

struct GatherResult {
  int sent;      // bytes written before the call ended
  bool failed;   // a write failed
};

// Writes every byte of the gather list to a stream socket. A blocking send
// may still return early (send time-out, signal); carry on from where it
// stopped so the stream stays whole.
GatherResult StreamWriteAll(SOCKET s, WSABUF* bufs, DWORD count) {
  GatherResult r{0, false};
  DWORD first = 0;
  while (first < count) {
    DWORD sent = 0;
    if (WSASend(s, bufs + first, count - first, &sent, 0, nullptr, nullptr) != 0) {
      r.failed = true;
      return r;
    }
    if (sent == 0) {
      r.failed = true;
      return r;
    }
    r.sent += static_cast<int>(sent);
    while (first < count && sent >= bufs[first].len) {
      sent -= bufs[first].len;
      ++first;
    }
    if (first < count && sent > 0) {
      bufs[first].buf += sent;
      bufs[first].len -= sent;
    }
  }
  return r;
}

int DatagramWrite(SOCKET s, const sockaddr_in* dest, WSABUF* bufs, DWORD count) {
  DWORD sent = 0;
  if (WSASendTo(s, bufs, count, &sent, 0, reinterpret_cast<const sockaddr*>(dest),
                sizeof(*dest), nullptr, nullptr) != 0) {
    return -1;
  }
  return static_cast<int>(sent);
}

bool MaskSelects(const uint32_t* mask, int maskWords, int index) {
  if (!mask) return true;
  const int word = index / 32;
  if (word >= maskWords) return false;
  return (mask[word] >> (index % 32)) & 1u;
}

}  // namespace

StoredPacketRef PacketQueue::Build(uint16_t type, const void* payload, int length, int chunk) {
  if (chunk <= 0 || chunk > kMaxChunk || length < 0 ||
      static_cast<uint32_t>(length) > kLengthMask) {
    return nullptr;
  }
  const int fragments = FragmentCountFor(length, chunk);
  if (fragments > kMaxFragments) return nullptr;

  const int size = kPacketHeaderSize + length;
  std::unique_ptr<uint8_t[]> bytes;
  int capacity = size;
  {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mSpare && mSpareCapacity >= size && mSpareCapacity <= 2 * size) {
      bytes = std::move(mSpare);
      capacity = mSpareCapacity;
      mSpareCapacity = 0;
    }
  }
  if (!bytes) bytes.reset(new (std::nothrow) uint8_t[size]);
  if (!bytes) return nullptr;
  PacketHeader header{};
  header.magic = kPacketMagic;
  header.type = type;
  header.fragmentCount = static_cast<uint8_t>(fragments);
  header.fragmentIndex = 0;
  header.lengthWord = static_cast<uint32_t>(length);
  header.tick = GetTickCount64();
  if (payload && length > 0) memcpy(bytes.get() + kPacketHeaderSize, payload, length);

  std::shared_ptr<StoredPacket> packet(
      new (std::nothrow) StoredPacket(std::move(bytes), size, capacity));
  if (!packet) return nullptr;

  std::lock_guard<std::recursive_mutex> lock(mLock);
  header.sequence = mNextSequence++;
  memcpy(const_cast<uint8_t*>(packet->Bytes()), &header, sizeof(header));
  while (mHistory.size() >= kHistoryLimit) {
    StoredPacketRef oldest = std::move(mHistory.front());
    mHistory.pop_front();
    // Only a block no sender still holds may be written again.
    if (oldest.use_count() == 1) {
      auto& owned = const_cast<StoredPacket&>(*oldest);
      mSpareCapacity = owned.Capacity();
      mSpare = owned.TakeBytes();
    }
  }
  mHistory.push_back(packet);
  return packet;
}

int PacketQueue::SendPacket(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                            int chunk, const StoredPacketRef& packet, const uint32_t* mask,
                            int maskWords) {
  if (!packet) return -1;
  std::lock_guard<std::recursive_mutex> lock(mLock);
  return SendLocked(clientId, socket, destination, chunk, *packet, mask, maskWords);
}

int PacketQueue::SendLocked(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                            int chunk, const StoredPacket& packet, const uint32_t* mask,
                            int maskWords) {
  if (chunk <= 0 || chunk > kMaxChunk) return -1;
  if (destination && chunk > kMaxDatagramChunk) chunk = kMaxDatagramChunk;
  const int length = packet.PayloadLength();
  // The count follows the chunk of this send, so a packet built for the
  // stream and resent as datagrams still describes its fragments truly.
  const int fragments = FragmentCountFor(length, chunk);
  if (fragments <= 0 || fragments > kMaxFragments) return -1;
  if (maskWords < 0) maskWords = 0;

  const uint32_t idBits = (clientId & 31u) << kClientIdShift;
  const PacketHeader& stored = packet.Header();
  uint8_t* payload = const_cast<uint8_t*>(packet.Payload());

  DWORD bufCount = 0;
  int total = 0;
  int remaining = length;
  for (int i = 0; i < fragments; ++i, remaining -= chunk) {
    if (!MaskSelects(mask, maskWords, i)) continue;
    const int n = remaining < chunk ? remaining : chunk;
    PacketHeader& h = mFragmentHeaders[i];
    h = stored;
    h.fragmentCount = static_cast<uint8_t>(fragments);
    h.fragmentIndex = static_cast<uint8_t>(i);
    h.lengthWord = idBits | static_cast<uint32_t>(n);
    WSABUF* b = &mBuffers[bufCount];
    b[0].buf = reinterpret_cast<char*>(&h);
    b[0].len = kPacketHeaderSize;
    b[1].buf = reinterpret_cast<char*>(payload + static_cast<size_t>(i) * chunk);
    b[1].len = static_cast<ULONG>(n);
    if (destination) {
      const int r = DatagramWrite(socket, destination, b, n > 0 ? 2 : 1);
      if (r < 0) return -1;
      total += r;
    } else {
      bufCount += n > 0 ? 2 : 1;
    }
  }
  if (destination) return total;
  if (bufCount == 0) return 0;
  const GatherResult r = StreamWriteAll(socket, mBuffers, bufCount);
  if (r.failed) return r.sent > 0 ? kStreamBroken : -1;
  return r.sent;
}

int PacketQueue::ResendFragments(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                                 int chunk, uint32_t sequence, const uint32_t* mask,
                                 int maskWords) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  for (const StoredPacketRef& p : mHistory) {
    if (p->Header().sequence == sequence) {
      return SendLocked(clientId, socket, destination, chunk, *p, mask, maskWords);
    }
  }
  return 0;
}

int PacketQueue::ResendRange(uint32_t clientId, SOCKET socket, const sockaddr_in* destination,
                             int chunk, uint32_t first, uint32_t last, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  if (mHistory.empty()) return 0;
  uint32_t start = first;
  if (flags & 1u) start = mHistory.front()->Header().sequence;
  uint32_t end = last;
  if (flags & 2u) end = mHistory.back()->Header().sequence + 1;
  if (flags == 0) end = last + 1;
  int sent = 0;
  for (const StoredPacketRef& p : mHistory) {
    const uint32_t seq = p->Header().sequence;
    if (start <= seq && seq < end) {
      if (SendLocked(clientId, socket, destination, chunk, *p, nullptr, 0) >= 0) ++sent;
    }
  }
  return sent;
}

std::vector<uint32_t> PacketQueue::HistorySequences() const {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  std::vector<uint32_t> out;
  for (const StoredPacketRef& p : mHistory) out.push_back(p->Header().sequence);
  return out;
}

uint32_t PacketQueue::NextSequence() const {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  return mNextSequence;
}

#include "engine/net/stream_outbox.h"

#include <utility>

namespace {

constexpr size_t kFragmentStride = kPacketHeaderSize + kStreamChunk;

}  // namespace

size_t StreamSizeOf(int length) {
  const int fragments = FragmentCountFor(length, kStreamChunk);
  return static_cast<size_t>(fragments) * kPacketHeaderSize + static_cast<size_t>(length);
}

bool StreamOutbox::Add(StoredPacketRef packet, uint32_t clientId, Order order) {
  if (!packet || mQueued > kMaxQueuedBytes) return false;
  const int length = packet->PayloadLength();
  if (FragmentCountFor(length, kStreamChunk) > kMaxFragments) return false;
  Item item{std::move(packet), clientId, StreamSizeOf(length), 0, order};
  auto at = mItems.end();
  if (order == Order::kControl) {
    // Behind the packet being written and the control packets before this
    // one, ahead of every stream packet not yet begun.
    at = mItems.begin();
    if (at != mItems.end() && at->written > 0) ++at;
    while (at != mItems.end() && at->order == Order::kControl) ++at;
  }
  mQueued += item.size;
  mItems.insert(at, std::move(item));
  return true;
}

DWORD StreamOutbox::GatherFront(WSABUF* buffers) {
  const Item& item = mItems.front();
  const int length = item.packet->PayloadLength();
  const int fragments = FragmentCountFor(length, kStreamChunk);
  const uint8_t* payload = item.packet->Payload();
  int index = static_cast<int>(item.written / kFragmentStride);
  size_t skip = item.written - static_cast<size_t>(index) * kFragmentStride;
  DWORD count = 0;
  for (int k = 0; k < kBatch && index < fragments; ++k, ++index, skip = 0) {
    const int offset = index * kStreamChunk;
    const int n = length - offset < kStreamChunk ? length - offset : kStreamChunk;
    mHeaders[k] = FragmentHeader(item.packet->Header(), item.clientId, fragments, index, n);
    if (skip < static_cast<size_t>(kPacketHeaderSize)) {
      buffers[count].buf = reinterpret_cast<char*>(&mHeaders[k]) + skip;
      buffers[count].len = static_cast<ULONG>(kPacketHeaderSize - skip);
      ++count;
      skip = 0;
    } else {
      skip -= kPacketHeaderSize;
    }
    if (n > 0) {
      buffers[count].buf = const_cast<char*>(reinterpret_cast<const char*>(payload + offset + skip));
      buffers[count].len = static_cast<ULONG>(n - skip);
      ++count;
    }
  }
  return count;
}

StreamOutbox::Pump StreamOutbox::Write(SOCKET s) {
  return Write([s](const WSABUF* buffers, DWORD count) {
    DWORD sent = 0;
    if (WSASend(s, const_cast<WSABUF*>(buffers), count, &sent, 0, nullptr, nullptr) == 0) {
      return static_cast<int>(sent);
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  });
}

StreamOutbox::Pump StreamOutbox::Write(const SendFn& send) {
  WSABUF buffers[2 * kBatch];
  while (!mItems.empty()) {
    const DWORD count = GatherFront(buffers);
    const int sent = send(buffers, count);
    if (sent < 0) return Pump::kFailed;
    if (sent == 0) return Pump::kFull;
    Item& item = mItems.front();
    item.written += static_cast<size_t>(sent);
    mQueued -= static_cast<size_t>(sent);
    if (item.written >= item.size) mItems.pop_front();
  }
  return Pump::kEmpty;
}

void StreamOutbox::Clear() {
  mItems.clear();
  mQueued = 0;
}

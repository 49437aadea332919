#include "engine/net/packet_stream.h"

#include <cstring>

#include "base/log.h"
#include "engine/net/byte_order.h"
#include "engine/net/message_type.h"

StreamCut CutPackets(const uint8_t* buf, int have,
                     const std::function<bool(const PacketHeader& header, const uint8_t* payload,
                                              int length)>& onPacket) {
  StreamCut cut;
  while (have - cut.used >= kPacketHeaderSize) {
    PacketHeader header;
    memcpy(&header, buf + cut.used, sizeof(header));
    header.lengthWord &= kLengthMask;
    if (header.magic != kPacketMagic) {
      cut.used = have;  // resynchronise on the next receive
      break;
    }
    const int length = static_cast<int>(header.lengthWord);
    if (length > kMaxChunk - kPacketHeaderSize) {
      cut.tooLong = true;
      break;
    }
    if (have - cut.used < kPacketHeaderSize + length) break;
    const uint8_t* payload = buf + cut.used + kPacketHeaderSize;
    cut.used += kPacketHeaderSize + length;
    if (!onPacket(header, payload, length)) break;
  }
  return cut;
}

bool HeartbeatAsksClientInfo(const uint8_t* payload, int length) {
  uint8_t record[16] = {};
  if (payload && length > 0) memcpy(record, payload, length < 16 ? length : 16);
  return (record[12] & 1) != 0;
}

bool UdpSetupRequest::Usable() const {
  return port != 0 && port <= 65535 && chunk != 0 && chunk <= static_cast<uint32_t>(kMaxChunk);
}

bool ReadUdpSetup(const uint8_t* payload, int length, UdpSetupRequest* out) {
  if (!payload || length < kUdpSetupSize) return false;
  out->port = ReadLe32(payload + 4);
  out->chunk = ReadLe32(payload + 8);
  out->classMask = ReadLe32(payload + 12);
  out->clientId = ReadLe32(payload + 16);
  return true;
}

bool ReadResendRequest(uint16_t type, const uint8_t* payload, int length, ResendRequest* out) {
  const int need = type == TYPE_RESEND_FRAGMENTS ? 12 : 20;
  if (!payload || length < need) return false;
  out->classType = ReadLe32(payload + 4);
  out->sequence = ReadLe32(payload + 8);
  out->mask.clear();
  if (type == TYPE_RESEND_FRAGMENTS) {
    const int words = (length - 12) / 4;
    out->mask.resize(words);
    for (int i = 0; i < words; ++i) out->mask[i] = ReadLe32(payload + 12 + 4 * i);
  } else {
    out->last = ReadLe32(payload + 12);
    out->flags = ReadLe32(payload + 16);
  }
  return true;
}

void VideoReassembly::SetBuffer(uint8_t* buffer, int capacity) {
  std::lock_guard<std::mutex> lock(mLock);
  mBuffer = buffer;
  mCapacity = buffer ? capacity : 0;
  mLength = 0;
  mDropping = false;
}

bool VideoReassembly::Add(const PacketHeader& header, const uint8_t* payload, int length,
                          const uint8_t** data, int* gathered) {
  const bool last = header.fragmentIndex + 1 == header.fragmentCount;
  std::lock_guard<std::mutex> lock(mLock);
  if (mBuffer && !mDropping) {
    if (length > mCapacity - mLength) {
      // The owner's buffer bounds a picture; drop this one whole.
      LogPrintf("func:%s,line:%d,reverse picture beyond %d bytes dropped\n", __FUNCTION__, __LINE__,
                mCapacity);
      mDropping = true;
      mLength = 0;
    } else {
      memcpy(mBuffer + mLength, payload, length);
      mLength += length;
    }
  }
  if (!last) return false;
  if (mDropping) {
    mDropping = false;
    mLength = 0;
    return false;
  }
  *data = mBuffer;
  *gathered = mBuffer ? mLength : 0;
  return true;
}

void VideoReassembly::Finish() {
  std::lock_guard<std::mutex> lock(mLock);
  mLength = 0;
}

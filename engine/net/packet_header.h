// Wire layout of the control connection's packet header and the traffic
// classes that pick a packet queue. All header fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kPacketMagic = 0x21000012;
constexpr int kPacketHeaderSize = 24;
// Room of one fragment's payload; also the receive buffer of the transport.
constexpr int kMaxChunk = 131072;
// Chunk of stream sends.
constexpr int kStreamChunk = 0x4000;
// Payload bits of the length word; bits 27-31 carry the client id.
constexpr uint32_t kLengthMask = 0x7FFFFFF;
constexpr int kClientIdShift = 27;
// fragmentCount is one byte on the wire.
constexpr int kMaxFragments = 255;
// Largest payload a single IPv4 datagram can carry behind our header.
constexpr int kMaxDatagramChunk = 65507 - kPacketHeaderSize;

#pragma pack(push, 1)
struct PacketHeader {
  uint32_t magic;
  uint32_t sequence;
  uint16_t type;
  uint8_t fragmentCount;
  uint8_t fragmentIndex;
  uint32_t lengthWord;
  uint64_t tick;
};
#pragma pack(pop)
// The header is copied to and from the wire as it lies in memory: the same
// layout in the 32-bit and the 64-bit build.
static_assert(sizeof(PacketHeader) == kPacketHeaderSize, "header is 24 bytes");
static_assert(offsetof(PacketHeader, sequence) == 4, "header layout");
static_assert(offsetof(PacketHeader, type) == 8, "header layout");
static_assert(offsetof(PacketHeader, fragmentCount) == 10, "header layout");
static_assert(offsetof(PacketHeader, fragmentIndex) == 11, "header layout");
static_assert(offsetof(PacketHeader, lengthWord) == 12, "header layout");
static_assert(offsetof(PacketHeader, tick) == 16, "header layout");

enum class TrafficClass { kVideo = 0, kAudio = 1, kOther = 2 };

// Video (8194) and audio (8195) have their own queues; everything else is "other".
inline TrafficClass TrafficClassOf(uint32_t type) {
  if (type == 8194) return TrafficClass::kVideo;
  if (type == 8195) return TrafficClass::kAudio;
  return TrafficClass::kOther;
}

// Bit of the receiver's UDP class mask for a traffic class: 1 video, 2 audio, 4 other.
inline uint32_t UdpClassBit(TrafficClass c) {
  switch (c) {
    case TrafficClass::kVideo: return 1;
    case TrafficClass::kAudio: return 2;
    default: return 4;
  }
}

// Number of fragments for a payload at a chunk size; 1 for an empty payload,
// 0 when the chunk is unusable.
inline int FragmentCountFor(int length, int chunk) {
  if (chunk <= 0 || length < 0) return 0;
  if (length == 0) return 1;
  return static_cast<int>((static_cast<int64_t>(length) + chunk - 1) / chunk);
}


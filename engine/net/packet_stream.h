// The receive side of the control connection's wire format: cutting the byte
// stream into packets, reading the transport's own messages (heartbeat, UDP
// setup, resend requests) and gathering the fragments of the receiver's
// pictures. Everything here reads the receiver's bytes and is bounded by the
// lengths it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/net/packet_header.h"

struct StreamCut {
  int used = 0;          // bytes taken from the front of the buffer
  bool tooLong = false;  // a header announced more than a receive buffer holds
};

// Hands every whole packet at the front of buf (have bytes) to onPacket, in
// order, until a packet is incomplete or onPacket returns false. A header
// without the magic uses up the whole buffer, so the stream resynchronises
// on the next receive. The header's length word is cut to its length bits.
StreamCut CutPackets(const uint8_t* buf, int have,
                     const std::function<bool(const PacketHeader& header, const uint8_t* payload,
                                              int length)>& onPacket);

// TYPE_HEARTBEAT: whether the receiver asks for the client information
// again (bit 0 of byte 12; missing bytes read as zero).
bool HeartbeatAsksClientInfo(const uint8_t* payload, int length);

// TYPE_UDP_SETUP: false when shorter than its 20 bytes.
struct UdpSetupRequest {
  uint32_t port = 0;
  uint32_t chunk = 0;
  uint32_t classMask = 0;
  uint32_t clientId = 0;
  // A side channel can be opened with it: a port and a chunk of 1..kMaxChunk.
  bool Usable() const;
};
bool ReadUdpSetup(const uint8_t* payload, int length, UdpSetupRequest* out);

// TYPE_RESEND_FRAGMENTS (12 bytes and mask words) and TYPE_RESEND_RANGE (20
// bytes): false when shorter.
struct ResendRequest {
  uint32_t classType = 0;  // the message type whose queue is asked
  uint32_t sequence = 0;   // fragments: the packet; range: the first
  std::vector<uint32_t> mask;  // fragments only
  uint32_t last = 0;       // range only
  uint32_t flags = 0;      // range only
};
bool ReadResendRequest(uint16_t type, const uint8_t* payload, int length, ResendRequest* out);

// The fragments of the receiver's TYPE_VIDEO_FRAME pictures, gathered in
// the owner's buffer. A picture longer than the buffer is dropped whole.
// Any thread; Add is called by one receive thread at a time.
class VideoReassembly {
 public:
  // Null: fragments are not kept, and a last fragment reports no bytes.
  void SetBuffer(uint8_t* buffer, int capacity);
  // Adds one fragment. True when it was the picture's last and the picture
  // is to be reported: *data and *length then give the gathered bytes (null
  // and 0 without a buffer). The report ends with Finish.
  bool Add(const PacketHeader& header, const uint8_t* payload, int length, const uint8_t** data,
           int* gathered);
  void Finish();

 private:
  std::mutex mLock;
  uint8_t* mBuffer = nullptr;
  int mCapacity = 0;
  int mLength = 0;
  bool mDropping = false;
};

// The control connection's two paths. Sending: a session's messages in
// every lane of the stream's outbox (control, the pointer's slots, pictures
// and sound), written through a socket that takes pieces of any size the
// input picks; the bytes must cut back into exactly those packets. Then the
// receive path: the receiver's byte stream arriving in pieces of any size,
// cut into packets; heartbeats, the UDP side
// channel's setup and the resend requests it answers from the packet
// queues' history (as datagrams, to the shim's counting socket), and the
// fragments of the receiver's pictures gathered into the owner's buffer.
//
// Input: first the write sizes (a byte each, until a 0: the piece the socket
// takes, 0 to 255 bytes; a piece of 0 is a full socket), then one byte per
// receive gives its size (1 to 256, or a large piece when the byte is 0),
// followed by that many stream bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/net/message_type.h"
#include "engine/net/packet_queue.h"
#include "engine/net/packet_stream.h"
#include "engine/net/stream_outbox.h"

namespace {

constexpr SOCKET kSocket = 7;  // the side channel's
// Smaller than the program's 2 MB, so that pictures also overflow it.
constexpr int kPictureCapacity = 65536;

// The side channel a usable setup opens, as the transport keeps it.
struct Side {
  bool open = false;
  int chunk = 0;
  uint32_t clientId = 0;
  uint32_t classMask = 0;
  sockaddr_in destination{};
};

// A history in every queue, as a casting session leaves it: an empty
// message, a small one and a picture of several stream fragments in each,
// and pointer messages replacing each other. They are queued in the
// outbox and written in the socket's pieces (from the input, which is
// advanced past them); the written stream must hold every packet whole
// and in the lanes' order.
void FillHistory(PacketQueue (&queues)[3], const uint8_t* data, size_t size, size_t* at) {
  static std::vector<uint8_t> bytes(20000, 0x5A);
  const uint16_t types[3] = {TYPE_VIDEO_FRAME, TYPE_AUDIO_FRAME, TYPE_HEARTBEAT};
  StreamOutbox box(4096);
  const StreamOutbox::BuildFn build = [&queues](uint16_t type, const uint8_t* payload, int length) {
    return queues[2].Build(type, payload, length, kStreamChunk);
  };
  size_t expected = 0;
  for (int q = 0; q < 3; ++q) {
    for (int length : {0, 300, 20000}) {
      StoredPacketRef packet = queues[q].Build(types[q], bytes.data(), length, kStreamChunk);
      const StreamOutbox::Lane lane = LaneOf(types[q]);
      if (!box.Add(packet, 0, lane, IsMedia(types[q]))) abort();
      ++expected;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!box.Offer(StreamOutbox::Lane::kPointerImage, TYPE_CURSOR_IMAGE, bytes.data(), 10000 + i, 0)) abort();
    if (!box.Offer(StreamOutbox::Lane::kPointerPosition, TYPE_CURSOR_POS, bytes.data(), 16, 0)) abort();
  }
  expected += 2;
  std::vector<uint8_t> wire;
  const StreamOutbox::SendFn send = [&](const WSABUF* buffers, DWORD count) {
    // The socket's piece: the input's next byte, or all once it runs out.
    size_t take = SIZE_MAX;
    if (*at < size && data[*at] != 0) take = data[(*at)++];
    size_t taken = 0;
    for (DWORD i = 0; i < count && taken < take; ++i) {
      const size_t n = buffers[i].len < take - taken ? buffers[i].len : take - taken;
      wire.insert(wire.end(), buffers[i].buf, buffers[i].buf + n);
      taken += n;
    }
    return static_cast<int>(taken);
  };
  for (int calls = 0; box.Write(send, build) != StreamOutbox::Pump::kEmpty; ++calls) {
    if (calls > 1000000) abort();
  }
  if (*at < size) ++*at;  // the sizes' end
  if (box.QueuedBytes() != 0) abort();
  size_t cut = 0;
  int lastLane = -1;
  bool ordered = true;
  // The stream form's fragments, reassembled by count: every packet whole.
  const StreamCut result = CutPackets(wire.data(), static_cast<int>(wire.size()),
                                      [&](const PacketHeader& header, const uint8_t*, int) {
                                        if (header.fragmentIndex + 1 == header.fragmentCount) {
                                          ++cut;
                                          const int lane = static_cast<int>(LaneOf(header.type));
                                          ordered = ordered && lane >= lastLane;
                                          lastLane = lane;
                                        }
                                        return true;
                                      });
  if (result.tooLong || result.used != static_cast<int>(wire.size()) || cut != expected || !ordered) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PacketQueue queues[3];
  size_t at = 0;
  FillHistory(queues, data, size, &at);
  Side side;
  VideoReassembly video;
  uint8_t* picture = static_cast<uint8_t*>(std::malloc(kPictureCapacity));
  video.SetBuffer(picture, kPictureCapacity);

  static std::vector<uint8_t> buffer(kMaxChunk);
  uint8_t* buf = buffer.data();
  int have = 0;
  bool open = true;
  auto handle = [&](const PacketHeader& header, const uint8_t* payload, int length) {
    switch (header.type) {
      case TYPE_HEARTBEAT:
        (void)HeartbeatAsksClientInfo(payload, length);
        break;
      case TYPE_UDP_SETUP: {
        UdpSetupRequest request;
        if (!ReadUdpSetup(payload, length, &request)) break;
        if (!side.open) {
          if (!request.Usable()) break;
          side.open = true;
          side.chunk = static_cast<int>(request.chunk) < kMaxDatagramChunk ? static_cast<int>(request.chunk)
                                                                            : kMaxDatagramChunk;
          side.destination.sin_port = htons(static_cast<uint16_t>(request.port));
        }
        side.classMask = request.classMask;
        side.clientId = request.clientId;
        break;
      }
      case TYPE_RESEND_FRAGMENTS:
      case TYPE_RESEND_RANGE: {
        ResendRequest request;
        if (!ReadResendRequest(header.type, payload, length, &request) || !side.open) break;
        PacketQueue& queue = queues[static_cast<int>(TrafficClassOf(request.classType))];
        if (header.type == TYPE_RESEND_FRAGMENTS) {
          queue.ResendFragments(side.clientId, kSocket, &side.destination, side.chunk, request.sequence,
                                request.mask.data(), static_cast<int>(request.mask.size()));
        } else {
          queue.ResendRange(side.clientId, kSocket, &side.destination, side.chunk, request.sequence,
                            request.last, request.flags);
        }
        break;
      }
      case TYPE_VIDEO_FRAME: {
        const uint8_t* whole = nullptr;
        int gathered = 0;
        if (video.Add(header, payload, length, &whole, &gathered)) {
          if (gathered < 0 || gathered > kPictureCapacity || (gathered > 0 && whole != picture)) abort();
          video.Finish();
        }
        break;
      }
      default:
        break;
    }
    return true;
  };
  while (open && at < size) {
    // One receive: at most what the buffer has room for.
    size_t piece = data[at] ? data[at] : 65536;
    ++at;
    piece = piece < size - at ? piece : size - at;
    piece = piece < static_cast<size_t>(kMaxChunk - have) ? piece : static_cast<size_t>(kMaxChunk - have);
    memcpy(buf + have, data + at, piece);
    at += piece;
    have += static_cast<int>(piece);
    const StreamCut cut = CutPackets(buf, have, handle);
    if (cut.tooLong) open = false;  // the connection is closed
    if (cut.used < 0 || cut.used > have) abort();
    if (cut.used >= have) {
      have = 0;
    } else if (cut.used > 0) {
      memmove(buf, buf + cut.used, have - cut.used);
      have -= cut.used;
    }
    // A full buffer without a whole packet cannot happen: a packet fits.
    if (have == kMaxChunk) abort();
  }
  video.SetBuffer(nullptr, 0);
  std::free(picture);
  return 0;
}

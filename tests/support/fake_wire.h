// The fake receiver's own reading and writing of the control connection's
// bytes. Written from the wire layouts alone: nothing here includes or calls
// the sender's packet code, so a byte-order or offset fault on one side shows
// up as a mismatch instead of hiding behind a shared helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fake {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMagic = 0x21000012;
constexpr size_t kHeaderBytes = 24;

// Byte-order helpers (explicit byte shuffling, independent of the host).
void PutLe16(Bytes& out, uint16_t v);
void PutLe32(Bytes& out, uint32_t v);
void PutLe64(Bytes& out, uint64_t v);
void PutBe32(Bytes& out, uint32_t v);
uint16_t GetLe16(const uint8_t* p);
uint32_t GetLe32(const uint8_t* p);
// The little-endian word at offset; 0 when it does not lie within bytes.
uint32_t Le32At(const Bytes& bytes, size_t offset);
uint64_t GetLe64(const uint8_t* p);
uint32_t GetBe32(const uint8_t* p);
uint64_t GetBe64(const uint8_t* p);

// One header plus the payload bytes that follow it, as seen on the wire.
struct WireFragment {
  uint32_t sequence = 0;
  uint16_t type = 0;
  uint8_t fragmentCount = 0;
  uint8_t fragmentIndex = 0;
  uint32_t lengthWord = 0;  // as received, client id bits included
  uint32_t length = 0;      // lengthWord & 0x7FFFFFF
  uint32_t clientId = 0;    // lengthWord >> 27
  uint64_t tick = 0;
  Bytes payload;
};

// A whole message put back together from its fragments.
struct Message {
  uint16_t type = 0;
  uint32_t sequence = 0;
  uint32_t clientId = 0;
  uint64_t tick = 0;
  int fragmentCount = 0;
  bool viaDatagram = false;
  Bytes payload;
  // The receiver's clock when the message was whole: milliseconds since
  // 1970 (the system clock, which programs in other namespaces share).
  double arrivedMs = 0;
};

// Encodes one header and payload.
Bytes EncodePacket(uint16_t type, uint32_t sequence, const uint8_t* payload, size_t length,
                   uint8_t fragmentCount = 1, uint8_t fragmentIndex = 0, uint32_t clientId = 0,
                   uint64_t tick = 0);

// Decodes one packet from the front of `data`. Returns the bytes used, 0 when
// more bytes are needed, or -1 when the front is not a header.
long DecodePacket(const uint8_t* data, size_t n, WireFragment* out);

// Cuts a TCP byte stream into fragments. Data that does not start with the
// magic is a protocol fault: it is dropped and recorded.
class StreamParser {
 public:
  void Feed(const uint8_t* data, size_t n);
  bool Next(WireFragment* out);
  size_t Buffered() const { return mBuffer.size(); }
  const std::vector<std::string>& Faults() const { return mFaults; }

 private:
  Bytes mBuffer;
  std::vector<std::string> mFaults;
};

// Puts fragments of one traffic class and sequence back together, in any
// order, and checks that they agree with each other.
class Reassembler {
 public:
  // True when `f` completed a message, which is stored in `out`.
  bool Add(const WireFragment& f, bool viaDatagram, Message* out);
  const std::vector<std::string>& Faults() const { return mFaults; }

 private:
  struct Pending {
    uint16_t type = 0;
    uint8_t count = 0;
    uint64_t tick = 0;
    uint32_t clientId = 0;
    std::vector<Bytes> parts;
    std::vector<bool> have;
  };
  std::map<std::pair<int, uint32_t>, Pending> mPending;
  std::vector<std::string> mFaults;
};

// 0 video, 1 audio, 2 other: the sender numbers each class on its own.
int ClassOfType(uint32_t type);

}  // namespace fake

#include "tests/support/fake_wire.h"

#include <cstring>

namespace fake {

void PutLe16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLe64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBe32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Le32At(const Bytes& bytes, size_t offset) {
  return offset <= bytes.size() && bytes.size() - offset >= 4 ? GetLe32(bytes.data() + offset) : 0;
}
uint64_t GetLe64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLe32(p)) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}
uint32_t GetBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
uint64_t GetBe64(const uint8_t* p) {
  return (static_cast<uint64_t>(GetBe32(p)) << 32) | GetBe32(p + 4);
}

Bytes EncodePacket(uint16_t type, uint32_t sequence, const uint8_t* payload, size_t length,
                   uint8_t fragmentCount, uint8_t fragmentIndex, uint32_t clientId,
                   uint64_t tick) {
  Bytes out;
  out.reserve(kHeaderBytes + length);
  PutLe32(out, kMagic);
  PutLe32(out, sequence);
  PutLe16(out, type);
  out.push_back(fragmentCount);
  out.push_back(fragmentIndex);
  PutLe32(out, (static_cast<uint32_t>(length) & 0x7FFFFFFu) | (clientId << 27));
  PutLe64(out, tick);
  if (length) out.insert(out.end(), payload, payload + length);
  return out;
}

long DecodePacket(const uint8_t* data, size_t n, WireFragment* out) {
  if (n < 4) return 0;
  if (GetLe32(data) != kMagic) return -1;
  if (n < kHeaderBytes) return 0;
  WireFragment f;
  f.sequence = GetLe32(data + 4);
  f.type = GetLe16(data + 8);
  f.fragmentCount = data[10];
  f.fragmentIndex = data[11];
  f.lengthWord = GetLe32(data + 12);
  f.length = f.lengthWord & 0x7FFFFFFu;
  f.clientId = f.lengthWord >> 27;
  f.tick = GetLe64(data + 16);
  if (n < kHeaderBytes + f.length) return 0;
  f.payload.assign(data + kHeaderBytes, data + kHeaderBytes + f.length);
  *out = std::move(f);
  return static_cast<long>(kHeaderBytes + out->length);
}

void StreamParser::Feed(const uint8_t* data, size_t n) { mBuffer.insert(mBuffer.end(), data, data + n); }

bool StreamParser::Next(WireFragment* out) {
  const long used = DecodePacket(mBuffer.data(), mBuffer.size(), out);
  if (used < 0) {
    mFaults.push_back("stream does not start with the magic; dropped " +
                      std::to_string(mBuffer.size()) + " bytes");
    mBuffer.clear();
    return false;
  }
  if (used == 0) return false;
  mBuffer.erase(mBuffer.begin(), mBuffer.begin() + used);
  return true;
}

int ClassOfType(uint32_t type) {
  if (type == 8194) return 0;
  if (type == 8195) return 1;
  return 2;
}

bool Reassembler::Add(const WireFragment& f, bool viaDatagram, Message* out) {
  if (f.fragmentCount == 0 || f.fragmentIndex >= f.fragmentCount) {
    mFaults.push_back("fragment index " + std::to_string(f.fragmentIndex) + " of count " +
                      std::to_string(f.fragmentCount));
    return false;
  }
  auto key = std::make_pair(ClassOfType(f.type), f.sequence);
  auto it = mPending.find(key);
  if (it != mPending.end() &&
      (it->second.count != f.fragmentCount || it->second.type != f.type ||
       it->second.tick != f.tick)) {
    mFaults.push_back("fragments of sequence " + std::to_string(f.sequence) + " disagree");
    mPending.erase(it);
    it = mPending.end();
  }
  if (it == mPending.end()) {
    Pending p;
    p.type = f.type;
    p.count = f.fragmentCount;
    p.tick = f.tick;
    p.clientId = f.clientId;
    p.parts.resize(f.fragmentCount);
    p.have.assign(f.fragmentCount, false);
    it = mPending.emplace(key, std::move(p)).first;
  }
  Pending& p = it->second;
  if (p.clientId != f.clientId) mFaults.push_back("client id changed inside one packet");
  p.parts[f.fragmentIndex] = f.payload;
  p.have[f.fragmentIndex] = true;
  for (bool h : p.have) {
    if (!h) return false;
  }
  Message m;
  m.type = p.type;
  m.sequence = f.sequence;
  m.clientId = p.clientId;
  m.tick = p.tick;
  m.fragmentCount = p.count;
  m.viaDatagram = viaDatagram;
  for (const Bytes& part : p.parts) m.payload.insert(m.payload.end(), part.begin(), part.end());
  mPending.erase(it);
  *out = std::move(m);
  return true;
}

}  // namespace fake

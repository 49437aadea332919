/*
 * Turns typed values into the little-endian records sent to the dongle, and the dongle's bytes
 * back into typed values. Builders start from a zeroed buffer and write at fixed offsets, so
 * fields they skip go out as zero. Some readers refuse a short payload before touching the output;
 * the others read it through a zero-filled copy and report the shortness in their result. No state
 * is kept between calls, and a message read from the dongle still points into the caller's buffer.
 */
#include "engine/net/hid_payloads.h"

#include <cstring>

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Each byte is widened before its shift: a plain uint8_t promotes to int, and a top byte of 0x80
// or more would run into the sign bit.
uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

HIDBytes ProjectionRecord(const uint32_t (&words)[9]) {
  HIDBytes record(kHidProjectionBytes, 0);
  for (size_t i = 0; i < 9; ++i) PutLe32(record.data() + 4 * i, words[i]);
  return record;
}

}  // namespace

void CopyUtf8Field(uint8_t* field, size_t room, const std::string& text) {
  if (room == 0) return;
  // The last byte of the field is never written, so the text ends in a zero only because the
  // caller zeroed the record. With room 32 and a 40-byte text n starts at 31, and text[n] is the
  // first byte left out.
  size_t n = text.size() < room - 1 ? text.size() : room - 1;
  // Back off continuation bytes so a character is never cut in two.
  while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

HIDBytes BuildSystemInfoRecord(const HIDSystemInfo& info) {
  HIDBytes record(kHidSystemInfoBytes, 0);
  uint8_t* r = record.data();
  PutLe32(r, static_cast<uint32_t>(kHidSystemInfoBytes));
  PutLe32(r + 4, 1);
  CopyUtf8Field(r + 8, 32, info.osVersion);
  CopyUtf8Field(r + 40, 64, info.productName);
  PutLe32(r + 104, info.programVersion);
  CopyUtf8Field(r + 108, 64, info.userName);
  PutLe16(r + 172, info.displayWidth);
  PutLe16(r + 174, info.displayHeight);
  return record;
}

DisplayModeSize ChooseDisplayMode(DisplayModeSize current, const std::vector<DisplayModeSize>& modes) {
  // The area is taken once, before the scan: every larger mode overwrites
  // the choice, so the last larger one in the list wins.
  const int64_t area = static_cast<int64_t>(current.width) * current.height;
  DisplayModeSize chosen = current;
  for (const DisplayModeSize& mode : modes) {
    // Compares with the starting area, not with the choice so far: from 1920x1080, the list
    // 3840x2160, 2560x1440, 1280x720 yields 2560x1440. The 64-bit product keeps large sizes from
    // overflowing.
    if (static_cast<int64_t>(mode.width) * mode.height > area) chosen = mode;
  }
  return chosen;
}

HIDBytes BuildProjectionStart(uint8_t flag, int32_t width, int32_t height, int32_t captureMode,
                              int32_t connectMode) {
  // Word i lands at byte 4 * i: width at 8, height at 12, flag at 20, capture mode at 28, connect
  // mode at 32. Word 1 is 1 here and 0 in a stop record.
  const uint32_t words[9] = {static_cast<uint32_t>(kHidProjectionBytes),
                             1,
                             static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height),
                             0,
                             flag,
                             0,
                             static_cast<uint32_t>(captureMode),
                             static_cast<uint32_t>(connectMode)};
  return ProjectionRecord(words);
}

HIDBytes BuildProjectionStop(uint8_t flag) {
  const uint32_t words[9] = {static_cast<uint32_t>(kHidProjectionBytes), 0, 0, 0, 0, flag, 0, 0, 0};
  return ProjectionRecord(words);
}

HIDBytes BuildKeepAlive(uint32_t counter) {
  HIDBytes record(kHidKeepAliveBytes, 0);
  PutLe32(record.data(), static_cast<uint32_t>(kHidKeepAliveBytes));
  PutLe32(record.data() + 4, counter);
  return record;
}

bool WrapTVMessage(uint32_t type, const void* payload, int32_t length, HIDBytes* out) {
  if (length < 0) return false;
  // A null payload with a positive length still succeeds, as a bare 8-byte header announcing 0
  // bytes.
  const uint32_t carried = payload ? static_cast<uint32_t>(length) : 0;
  out->assign(8 + static_cast<size_t>(carried), 0);
  PutLe32(out->data(), type);
  PutLe32(out->data() + 4, carried);
  if (carried) std::memcpy(out->data() + 8, payload, carried);
  return true;
}

bool ReadTvMessage(const uint8_t* data, size_t length, HIDTvMessage* out) {
  if (!data || length < 8) return false;
  out->type = GetLe32(data);
  const uint32_t claimed = GetLe32(data + 4);
  // The subtraction cannot wrap, since lengths under 8 were refused above. A 20-byte packet
  // claiming 100 bytes yields 12; one claiming 5 yields 5 and the rest is ignored.
  out->length = claimed < length - 8 ? claimed : static_cast<uint32_t>(length - 8);
  out->message = data + 8;
  return true;
}

uint32_t WrappedLength(const HIDTvMessage& tv) { return tv.length + 8; }

bool ReadTouch(const uint8_t* data, size_t length, HIDTouch* out) {
  if (!data || length < 24) return false;
  out->eventType = GetLe32(data);
  out->x = static_cast<int32_t>(GetLe32(data + 4));
  out->y = static_cast<int32_t>(GetLe32(data + 8));
  out->word3 = GetLe32(data + 12);
  out->contactId = GetLe32(data + 16);
  out->contactSize = GetLe32(data + 20);
  return true;
}

namespace {

// The record's first |N| bytes, zero beyond what came.
template <size_t N>
void ZeroFilled(const uint8_t* data, size_t length, uint8_t (&record)[N]) {
  std::memset(record, 0, N);
  if (data && length) std::memcpy(record, data, length < N ? length : N);
}

}  // namespace

bool ReadVideoParam(const uint8_t* input, size_t length, HIDVideoQuality* out) {
  uint8_t data[20];
  // The first word is skipped, not checked. A 12-byte record still yields width and height, leaves
  // quality type and frame rate 0, and returns false.
  ZeroFilled(input, length, data);
  out->width = static_cast<int32_t>(GetLe32(data + 4));
  out->height = static_cast<int32_t>(GetLe32(data + 8));
  out->qualityType = static_cast<int32_t>(GetLe32(data + 12));
  out->frameRate = static_cast<int32_t>(GetLe32(data + 16));
  return input && length >= sizeof(data);
}

bool ReadShareCtrl(const uint8_t* input, size_t length, HIDShareCtrl* out) {
  uint8_t data[24];
  ZeroFilled(input, length, data);
  out->msg = static_cast<int32_t>(GetLe32(data + 4));
  out->quality.width = static_cast<int32_t>(GetLe32(data + 8));
  out->quality.height = static_cast<int32_t>(GetLe32(data + 12));
  out->quality.qualityType = static_cast<int32_t>(GetLe32(data + 16));
  out->quality.frameRate = static_cast<int32_t>(GetLe32(data + 20));
  return input && length >= sizeof(data);
}

bool KeepAliveAnswer(const uint8_t* data, size_t length, HIDBytes* answer) {
  // 12 bytes are needed because the word tested ends there. Once a nonzero counter is copied into
  // it, the record no longer passes this test, so an answer is not answered again.
  if (!data || length < 12 || GetLe32(data + 8) != 0) return false;
  answer->assign(data, data + length);
  std::memcpy(answer->data() + 8, data + 4, 4);
  return true;
}


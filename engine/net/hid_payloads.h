// Payloads of the dongle packets: the records the PC builds, and bounded
// readers for the packets the dongle sends. The dongle is an outside
// device, so every reader checks the length before it reads a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using HIDBytes = std::vector<uint8_t>;

// --- PC to dongle ---

// Copies text into a field of `room` bytes: at most room - 1 bytes, never
// ending inside a UTF-8 sequence; the rest of the field is left as it is.
void CopyUtf8Field(uint8_t* field, size_t room, const std::string& text);

// The HID_SYSTEM_INFO record (176 bytes).
struct HIDSystemInfo {
  std::string osVersion;    // "%d.%d.%d.%d": major, minor, build, platform id
  std::string productName;  // UTF-8
  uint32_t programVersion = 0;
  std::string userName;     // UTF-8
  uint16_t displayWidth = 0;
  uint16_t displayHeight = 0;
};
constexpr size_t kHidSystemInfoBytes = 176;
HIDBytes BuildSystemInfoRecord(const HIDSystemInfo& info);
// Fills info from the system; false when the OS version cannot be read.
bool CollectSystemInfo(HIDSystemInfo* info, uint32_t programVersion);

struct DisplayModeSize {
  int32_t width = 0;
  int32_t height = 0;
};
// The display mode announced to the dongle: the current size, replaced by
// every listed mode larger in area than it, so the last such mode wins.
DisplayModeSize ChooseDisplayMode(DisplayModeSize current, const std::vector<DisplayModeSize>& modes);

// HID_PROJECTION records (36 bytes).
constexpr size_t kHidProjectionBytes = 36;
HIDBytes BuildProjectionStart(uint8_t flag, int32_t width, int32_t height, int32_t captureMode,
                              int32_t connectMode);
HIDBytes BuildProjectionStop(uint8_t flag);

// HID_KEEPALIVE from the PC: u32 160, u32 counter, zeros (160 bytes).
constexpr size_t kHidKeepAliveBytes = 160;
HIDBytes BuildKeepAlive(uint32_t counter);

// A receiver message wrapped for HID_TV_COMMAND: u32 type, u32 length (0
// without payload), the payload in the message's own byte order. False for
// a negative length.
bool WrapTVMessage(uint32_t type, const void* payload, int32_t length, HIDBytes* out);

// --- dongle to PC ---

// HID_TV_REPORT as the dongle-mode dispatcher takes it: {u32 type, u32
// length, payload}; a length word beyond the payload is cut to the bytes
// that follow.
// False when shorter than the two words.
struct HIDTvMessage {
  uint32_t type = 0;
  const uint8_t* message = nullptr;  // right after the two words
  uint32_t length = 0;
};
bool ReadTvMessage(const uint8_t* data, size_t length, HIDTvMessage* out);
// The length a message is handed on with where the receiver of it counts
// the two words as well (the microphone's units, MicUnitBytes): the
// message's own length and the words, never bytes the packet carries past
// the message.
uint32_t WrappedLength(const HIDTvMessage& tv);

// HID_TOUCH (24 bytes).
struct HIDTouch {
  uint32_t eventType = 0;  // 16392 down, 16393 move, 16394 up
  int32_t x = 0;
  int32_t y = 0;
  uint32_t word3 = 0;
  uint32_t contactId = 0;
  uint32_t contactSize = 0;
  // The contact id and size as SimulateInput takes them.
  uint64_t IdAndSize() const {
    return static_cast<uint64_t>(contactId) | (static_cast<uint64_t>(contactSize) << 32);
  }
};
// "struct": the dongle-mode handler of these packets is a function of the
// same name.
bool ReadTouch(const uint8_t* data, size_t length, struct HIDTouch* out);

// HID_VIDEO_PARAM (20 bytes) and HID_SHARE_CTRL (24 bytes). A short record
// reads as zeros beyond its end (out is always filled); false when it was
// short.
struct HIDVideoQuality {
  int32_t width = 0;
  int32_t height = 0;
  int32_t qualityType = 0;
  int32_t frameRate = 0;
};
bool ReadVideoParam(const uint8_t* data, size_t length, HIDVideoQuality* out);
struct HIDShareCtrl {
  int32_t msg = 0;  // -1 button, 8200 receiver asks to cast, 8201 receiver ended it
  HIDVideoQuality quality;
};
bool ReadShareCtrl(const uint8_t* data, size_t length, HIDShareCtrl* out);

// The PC's answer to a keep-alive from the dongle: when the u32 at offset 8
// is 0, the same bytes with the counter (offset 4) copied there. False when
// no answer is due or the payload is too short.
bool KeepAliveAnswer(const uint8_t* data, size_t length, HIDBytes* answer);


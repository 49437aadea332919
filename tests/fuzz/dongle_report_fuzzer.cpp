// What the dongle sends: input reports put back together into packets, and
// each packet taken by the functions its dongle-mode handler calls.
//
// Input: two bytes give the fragment room of the device's reports (1 to
// 4096), then reports, each a two-byte length and its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/shell/hid_status.h"
#include "engine/media/mic_unit.h"
#include "engine/net/dongle_touch.h"
#include "engine/net/hid_packet_type.h"
#include "engine/net/hid_payloads.h"
#include "engine/net/hid_reassembly.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_payloads.h"

namespace {

void Handle(uint32_t type, const uint8_t* payload, uint32_t length) {
  switch (type) {
    case HID_CONNECTION_STATE: {
      // The handler keeps the last report across packets.
      static HidConnectionState last = {};
      const HidConnectionState fresh = TakeConnectionState(payload, length, &last);
      (void)ConnectionStateReceiver(last);
      const size_t taken = length < sizeof(last) ? length : sizeof(last);
      if (DescribeConnectionState(last).empty() || std::memcmp(&fresh, &last, taken) != 0) abort();
      break;
    }
    case HID_KEEPALIVE: {
      HIDBytes answer;
      if (KeepAliveAnswer(payload, length < 4096 ? length : 4096, &answer) && answer.size() > 4096) abort();
      break;
    }
    case HID_SHARE_CTRL: {
      HIDShareCtrl ctrl;
      if (ReadShareCtrl(payload, length, &ctrl) != (length >= 24)) abort();
      break;
    }
    case HID_TV_REPORT: {
      HIDTvMessage tv;
      if (ReadTvMessage(payload, length, &tv)) {
        if (tv.message + tv.length > payload + length) abort();
        // The dispatcher's words, as the network session reads them.
        const MessageWords words = ReadMessageWords(tv.type, tv.message, static_cast<int>(tv.length));
        if (words.count > 2 || (words.count == 0 && (words.first || words.second))) abort();
        if (tv.type == TYPE_SERVER_INFO) (void)ReadServerInfo(tv.message, static_cast<int>(tv.length));
        if (tv.type == TYPE_TV_MIC_DATA) {
          // What the microphone's decoder takes from the message on.
          const int32_t unit = MicUnitBytes(static_cast<int32_t>(WrappedLength(tv)), true);
          if (unit < 0 || static_cast<uint32_t>(unit) > tv.length) abort();
        }
      }
      break;
    }
    case HID_VIDEO_PARAM: {
      HIDVideoQuality quality;
      if (ReadVideoParam(payload, length, &quality) != (length >= 20)) abort();
      break;
    }
    case HID_TOUCH: {
      // The handler's filter lives as long as the link; times from the
      // touch's own words.
      static TouchFilter filter;
      const uint32_t now = length >= 16 ? payload[12] | payload[13] << 8 : 0;
      const DongleTouch touch = DecideDongleTouch(&filter, payload, length, now % 3, now);
      if (touch.inject && length < 24) abort();
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int room = 1 + ((data[0] << 8 | data[1]) % 4096);
  size_t at = 2;
  // One reader's reassembly serves every report of a link; its 1.5 MB block
  // is made once.
  static HIDReassembly reassembly;
  reassembly.Reset();
  const HIDReassembly::Deliver deliver = [](uint32_t type, const uint8_t* payload, uint32_t length) {
    if (length > kHidMaxMessage) abort();
    Handle(type, payload, length);
  };
  while (at + 2 <= size) {
    const size_t length = (data[at] << 8 | data[at + 1]) % (kHidHeaderLength + 4097);
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    // Each report in a block of its own size, so reading past it is caught.
    uint8_t* report = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    std::memcpy(report, data + at, n);
    reassembly.Take(report, n, room, deliver);
    std::free(report);
    at += n;
  }
  return 0;
}

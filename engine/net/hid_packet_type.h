// Packet types of the USB dongle link (byte 1 of every dongle report).
// PC>D: the PC sends it; D>PC: the dongle does.
#pragma once

#include <cstdint>

enum HIDPacketType : uint32_t {
  HID_SYSTEM_INFO = 0,        // PC>D, 176-byte system record
  HID_PROJECTION = 3,         // PC>D, 36-byte casting start or stop
  PACKTYPE_HOST_EXIT = 4,     // PC>D, the one character "1"
  HID_VIDEO_FRAME = 11,       // PC>D, one encoded picture
  HID_AUDIO_FRAME = 12,       // PC>D, one AAC frame
  HID_CONNECTION_STATE = 101, // D>PC, dongle status
  HID_KEEPALIVE = 102,        // both, 160 bytes
  HID_SHARE_CTRL = 103,       // D>PC, 24 bytes
  HID_TV_REPORT = 104,        // D>PC, wrapped receiver message
  HID_VIDEO_PARAM = 107,      // D>PC, 20 bytes
  HID_TOUCH = 108,            // D>PC, 24 bytes
  HID_CAPTURE_MODE = 109,     // PC>D, u32
  HID_TV_COMMAND = 201,       // PC>D, wrapped receiver message
  HID_UPGRADE_FILE = 202,     // both, firmware chunk / its result
  PACKTYPE_QUERYFILE = 203,   // both, firmware file version query / answer
  HID_AUDIO_SWITCH = 204,     // PC>D, u32
  HID_DEVICE_COMMAND = 205,   // PC>D, u32 flag or a command text
};

// The dongle's connection-state report (HID_CONNECTION_STATE, 184 bytes,
// little-endian) as it arrives, and the last one received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct HidConnectionState {
  uint32_t reserved0;
  uint32_t wifi;        // non-zero while the dongle has its wireless link
  char ssid[64];        // NUL-terminated
  char ip[68];          // receiver's IPv4 address as dotted text
  uint32_t connection;  // non-zero while connected to a receiver
  uint32_t shareCtl;    // 1 while the dongle's share control is engaged
  uint32_t error_conn;
  uint32_t err_shareCtl;
  uint32_t time_conn;
  uint32_t time_wifi;
  uint32_t dp;          // casting over the DisplayPort link
  uint16_t height;
  uint16_t width;
  uint16_t enheight;
  uint16_t enwidth;
  uint32_t reserved176;
  uint32_t auto_pair_state;  // 16, 18, 19 drive the connection view
};
#pragma pack(pop)
static_assert(sizeof(HidConnectionState) == 184, "dongle status report is 184 bytes");
// Every field where the report has it, in the 32-bit and the 64-bit build.
static_assert(offsetof(HidConnectionState, wifi) == 4, "report layout");
static_assert(offsetof(HidConnectionState, ssid) == 8, "report layout");
static_assert(offsetof(HidConnectionState, ip) == 72, "report layout");
static_assert(offsetof(HidConnectionState, connection) == 140, "report layout");
static_assert(offsetof(HidConnectionState, shareCtl) == 144, "report layout");
static_assert(offsetof(HidConnectionState, error_conn) == 148, "report layout");
static_assert(offsetof(HidConnectionState, err_shareCtl) == 152, "report layout");
static_assert(offsetof(HidConnectionState, time_conn) == 156, "report layout");
static_assert(offsetof(HidConnectionState, time_wifi) == 160, "report layout");
static_assert(offsetof(HidConnectionState, dp) == 164, "report layout");
static_assert(offsetof(HidConnectionState, height) == 168, "report layout");
static_assert(offsetof(HidConnectionState, width) == 170, "report layout");
static_assert(offsetof(HidConnectionState, enheight) == 172, "report layout");
static_assert(offsetof(HidConnectionState, enwidth) == 174, "report layout");
static_assert(offsetof(HidConnectionState, reserved176) == 176, "report layout");
static_assert(offsetof(HidConnectionState, auto_pair_state) == 180, "report layout");

// The last report: each one overwrites its first min(length, 184) bytes.
// Written by the dongle reader thread, read by the UI thread and the
// casting page (single fields; a torn report only mixes two reports).
extern HidConnectionState g_hidStatus;

// Takes one report over |last|: the report's first min(length, 184) bytes
// replace the record's, the rest of |last| stays. Returns the report alone,
// zero beyond its end: the handler's decisions follow it, not what came
// before. A null report changes nothing.
HidConnectionState TakeConnectionState(const uint8_t* report, size_t length, HidConnectionState* last);
// The receiver the report's ip text names (IPv4, network order); the text
// stops at its field's end, terminated or not.
uint32_t ConnectionStateReceiver(const HidConnectionState& state);
// The report as one log line (texts cut at their fields).
std::string DescribeConnectionState(const HidConnectionState& state);

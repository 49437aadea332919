// One receiver found on the network by discovery; a plain record copied by
// value between threads.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <cwchar>
#include <string>

// The longest name a discovery reply is read for (159 bytes of UTF-8, so at
// most 159 characters), terminator included.
constexpr size_t kReceiverLongNameChars = 160;

struct ReceiverInfo {
  sockaddr_in address{};   // where the reply came from
  uint32_t lastSeen = 0;   // tick (ms since system start) when the reply was read
  uint8_t idBytes[16] = {};  // the receiver's, carried unchanged
  uint8_t flagByte = 0;      // the receiver's, carried unchanged
  wchar_t code[7] = {};      // casting code, at most 6 characters
  wchar_t ipText[16] = {};   // dotted text of address
  wchar_t name[40] = {};     // receiver name: the record that is compared and sent
  // The whole name as the reply carried it, for what is shown; empty when
  // the record came from elsewhere.
  wchar_t longName[kReceiverLongNameChars] = {};
};

// The name to show: the whole one when known, else the record.
inline std::wstring ReceiverDisplayName(const ReceiverInfo& info) {
  if (info.longName[0]) return std::wstring(info.longName, wcsnlen(info.longName, kReceiverLongNameChars));
  return std::wstring(info.name, wcsnlen(info.name, sizeof(info.name) / sizeof(info.name[0])));
}

// One receiver found on the network by discovery; a plain record copied by
// value between threads.
#pragma once

#include <winsock2.h>

#include <cstdint>

struct ReceiverInfo {
  sockaddr_in address{};   // where the reply came from
  uint32_t lastSeen = 0;   // tick (ms since system start) when the reply was read
  uint8_t idBytes[16] = {};  // the receiver's, carried unchanged
  uint8_t flagByte = 0;      // the receiver's, carried unchanged
  wchar_t code[7] = {};      // casting code, at most 6 characters
  wchar_t ipText[16] = {};   // dotted text of address
  wchar_t name[40] = {};     // receiver name
};

// One row of the receiver list: a fixed-size plain record copied by value.
#pragma once

#include <winsock2.h>

#include "engine/net/receiver_info.h"

// The receiver's IPv4 address text is the row's identity.
struct DeviceItem {
  wchar_t ipText[16] = {};  // as discovery recorded it
  // Display name from the discovery reply, whole: the row cuts it at its
  // own width.
  wchar_t name[kReceiverLongNameChars] = {};
  sockaddr_in address{};    // where the receiver answered discovery from; connects go here
};

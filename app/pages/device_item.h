// One row of the receiver list: a fixed-size plain record copied by value.
#pragma once

#include <winsock2.h>

// The receiver's IPv4 address text is the row's identity.
struct DeviceItem {
  wchar_t ipText[16] = {};  // as discovery recorded it
  wchar_t name[40] = {};    // display name from the discovery reply
  sockaddr_in address{};    // where the receiver answered discovery from; connects go here
};

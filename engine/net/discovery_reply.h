// A receiver's answer to the discovery probe, as the datagram carries it:
// 24 11, one byte, the name up to "&", then optionally 16 id bytes and a flag
// byte, then optionally "&", a signed length byte and the casting code.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "engine/net/receiver_info.h"

// Parses a reply datagram of |n| bytes from |from|; false when it is not a
// reply. Never reads outside the datagram.
bool ParseDiscoveryReply(const uint8_t* data, int n, const sockaddr_in& from, uint32_t tick, ReceiverInfo* info);

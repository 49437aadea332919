// How much of a unit of the receiver's microphone stream the decoder takes.
// Portable: the native fuzz build runs it.
#pragma once

#include <cstdint>

// Over the dongle a unit's length counts the two words that wrap the
// receiver's message (type and length) besides the message it starts at;
// they are not sound.
constexpr int32_t kDongleWrapperBytes = 8;

// The bytes of a unit of |length| the decoder takes: all of it over the
// network, the length less the two wrapper words over the dongle; 0 when no
// sound is left.
int32_t MicUnitBytes(int32_t length, bool overDongle);

// Readers of the receiver messages' payloads the session client takes
// apart: texts, the server information, the casting code, touches and the
// video parameters. Payloads are the receiver's bytes: every reader is
// bounded by the length it is given, and a missing or negative length reads
// as an empty payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/message_type.h"

// A payload text ends at its first NUL or at the payload's end.
std::string PayloadText(const uint8_t* data, int length);

// The words at the start of a receiver message: network order, except the
// key of TYPE_KEY_EVENT, which is little-endian. count is how many of the
// first two the payload holds; a word it does not hold reads as 0.
struct MessageWords {
  int count = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};
MessageWords ReadMessageWords(uint32_t type, const uint8_t* data, int length);

// TYPE_SERVER_INFO: at most its first 128 bytes are kept; the OS type is the
// little-endian u32 at 4 and the receiver's name the text at 40 (0 and empty
// when the record is shorter). The name need not be terminated.
struct ServerInfoRecord {
  std::vector<uint8_t> kept;
  uint32_t osType = 0;
  std::string name;  // UTF-8
};
ServerInfoRecord ReadServerInfo(const uint8_t* data, int length);

// TYPE_SCREEN_CODE: at most the first 6 characters of the text, read in the
// ANSI code page.
std::wstring ReadScreenCode(const uint8_t* data, int length);

// MSG_TOUCH_SCREEN_DOWN, _MOVE and _UP: five little-endian words; false when
// shorter than 20 bytes.
struct TouchRecord {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t word2 = 0;
  int32_t touchId = 0;
  uint32_t word4 = 0;
};
bool ReadTouchRecord(const uint8_t* data, int length, TouchRecord* out);

// TYPE_VIDEO_PARAM: the first 20 bytes, zeros beyond a shorter payload.
void ReadVideoParamRecord(const uint8_t* data, int length, uint8_t (&record)[kVideoParamSize]);

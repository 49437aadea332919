// Small address and text helpers of the receiver list and the session client.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

// True when |text| has fewer than 16 characters and is a dotted IPv4
// address; the address (family and IPv4 part, port 0) is stored.
bool ParseIPString(const wchar_t* text, sockaddr_in* address);

// "a.b.c.d" -> a << 24 | b << 16 | c << 8 | d. False for anything that is not
// four decimal octets.
bool IPStringToUInt(const char* text, uint32_t* value);

// UTF-8 -> a new wide text (release with delete[]), or null when the text is
// not valid UTF-8.
wchar_t* Utf8ToWideAlloc(const char* text);

// Wide text in the ANSI code page.
std::string WideToAnsi(const std::wstring& text);

// The 8 bytes of |id| in memory order followed by the 4 bytes of |flag| in
// memory order (callers pass both already in network order).
void PackDeviceCommand(uint32_t flag, uint64_t id, uint8_t out[12]);

/*
 * Converts addresses and text between forms and packs a command into bytes. The parsers and the
 * wide conversion check their input first and report failure by false or null; an output parameter
 * is written only on success.
 */
#include "engine/net/ip_text_util.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <cstring>
#include <cwchar>

#include "base/log.h"
#include "base/string_util.h"

bool ParseIPString(const wchar_t* text, sockaddr_in* address) {
  if (!text || !address || wcslen(text) >= 16) return false;
  in_addr parsed{};
  if (InetPtonW(AF_INET, text, &parsed) != 1) return false;
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_addr = parsed;
  return true;
}

bool IPStringToUInt(const char* text, uint32_t* value) {
  if (!text || !value) return false;
  uint32_t result = 0;
  int pieces = 0;
  const char* p = text;
  for (;;) {
    // Each piece must start with a digit, which refuses empty text, "1..2" and a trailing dot.
    if (*p < '0' || *p > '9') return false;
    uint32_t piece = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      piece = piece * 10 + static_cast<uint32_t>(*p - '0');
      if (++digits > 3 || piece > 255) return false;
      ++p;
    }
    result = result * 256 + piece;
    ++pieces;
    if (*p == '\0') break;
    if (*p != '.' || pieces == 4) return false;
    ++p;
  }
  if (pieces != 4) return false;
  *value = result;
  return true;
}

wchar_t* Utf8ToWideAlloc(const char* text) {
  if (!text) return nullptr;
  // The length -1 makes the count include the terminating NUL, so the buffer needs no extra
  // element.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  wchar_t* wide = new wchar_t[static_cast<size_t>(n)];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, n) != n) {
    delete[] wide;
    return nullptr;
  }
  return wide;
}

std::string WideToAnsi(const std::wstring& text) { return nbase::WideToMultiByte(text, CP_ACP); }

void PackDeviceCommand(uint32_t flag, uint64_t id, uint8_t out[12]) {
  std::memcpy(out, &id, 8);
  // The bytes are copied as they lie in memory, with no swap here.
  std::memcpy(out + 8, &flag, 4);
  for (int i = 0; i < 8; ++i) LogPrintf("result[%d]:%d\n", i, out[i]);
  for (int i = 0; i < 4; ++i) LogPrintf("result1[%d]:%d\n", i, out[8 + i]);
}

// The Win32 calls of shim/windows.h and shim/winsock2.h over the C library.
#include <windows.h>

#include <sanitizer/asan_interface.h>
#include <time.h>

#include <cstdio>
#include <cwchar>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// One UTF-8 sequence at text[i]: its code point (kReplacement and false for
// an invalid one, which then spans one byte) and its length.
bool DecodeOne(const unsigned char* text, size_t length, size_t i, uint32_t* point, size_t* used) {
  const unsigned char lead = text[i];
  *used = 1;
  *point = kReplacement;
  if (lead < 0x80) {
    *point = lead;
    return true;
  }
  int trailing = 0;
  uint32_t value = 0;
  uint32_t minimum = 0;
  if (lead >= 0xC2 && lead < 0xE0) {
    trailing = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    trailing = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    trailing = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (i + trailing >= length) return false;
  for (int k = 1; k <= trailing; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return false;
    value = (value << 6) | (text[i + k] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return false;
  *point = value;
  *used = static_cast<size_t>(trailing) + 1;
  return true;
}

}  // namespace

int MultiByteToWideChar(UINT, DWORD flags, const char* text, int length, wchar_t* out, int room) {
  if (!text || length == 0 || length < -1 || room < 0) return 0;
  const size_t n = length == -1 ? std::char_traits<char>::length(text) + 1 : static_cast<size_t>(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::vector<wchar_t> units;
  for (size_t i = 0; i < n;) {
    uint32_t point = 0;
    size_t used = 0;
    if (!DecodeOne(bytes, n, i, &point, &used) && (flags & MB_ERR_INVALID_CHARS)) return 0;
    if (point >= 0x10000) {
      point -= 0x10000;
      units.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
      units.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
    } else {
      units.push_back(static_cast<wchar_t>(point));
    }
    i += used;
  }
  if (room == 0) return static_cast<int>(units.size());
  if (units.size() > static_cast<size_t>(room) || !out) return 0;
  for (size_t i = 0; i < units.size(); ++i) out[i] = units[i];
  return static_cast<int>(units.size());
}

int WideCharToMultiByte(UINT, DWORD, const wchar_t* text, int length, char* out, int room,
                        const char*, BOOL* usedDefault) {
  if (usedDefault) *usedDefault = FALSE;
  if (!text || length == 0 || length < -1 || room < 0) return 0;
  const size_t n = length == -1 ? std::char_traits<wchar_t>::length(text) + 1 : static_cast<size_t>(length);
  std::string bytes;
  for (size_t i = 0; i < n; ++i) {
    uint32_t point = static_cast<uint32_t>(text[i]);
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < n && static_cast<uint32_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<uint32_t>(text[i + 1]) < 0xE000) {
      point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((point >= 0xD800 && point < 0xE000) || point > 0x10FFFF) {
      point = kReplacement;
    }
    if (point < 0x80) {
      bytes.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (point >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (point >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (point >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  if (room == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(room) || !out) return 0;
  bytes.copy(out, bytes.size());
  return static_cast<int>(bytes.size());
}

uint64_t GetTickCount64() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD) {}  // a parser's pause only costs the fuzzer time

// Every piece of the gather list must lie in memory the program may read:
// one that points outside its block is a sanitizer report here.
static uint32_t CountGathered(WSABUF* buffers, uint32_t count) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (void* bad = buffers[i].len ? __asan_region_is_poisoned(buffers[i].buf, buffers[i].len) : nullptr) {
      (void)*static_cast<volatile char*>(bad);  // reported as the access it is
    }
    total += static_cast<uint32_t>(buffers[i].len);
  }
  return total;
}

int WSASend(SOCKET, WSABUF* buffers, uint32_t count, uint32_t* sent, uint32_t, LPWSAOVERLAPPED,
            LPWSAOVERLAPPED_COMPLETION_ROUTINE) {
  *sent = CountGathered(buffers, count);
  return 0;
}

int WSAGetLastError() { return 0; }  // the counting sends never fail

int WSASendTo(SOCKET, WSABUF* buffers, uint32_t count, uint32_t* sent, uint32_t, const sockaddr*, int,
              LPWSAOVERLAPPED, LPWSAOVERLAPPED_COMPLETION_ROUTINE) {
  *sent = CountGathered(buffers, count);
  return 0;
}

int InetPtonW(int family, const wchar_t* text, void* address) {
  std::string narrow;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p <= 0 || *p >= 0x80) return 0;
    narrow.push_back(static_cast<char>(*p));
  }
  return inet_pton(family, narrow.c_str(), address);
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return vsnprintf(buffer, count, format, args);
}

int _vscprintf(const char* format, va_list args) { return vsnprintf(nullptr, 0, format, args); }

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  return vswprintf(buffer, count, format, args);
}

int _vscwprintf(const wchar_t* format, va_list args) {
  static wchar_t scratch[1 << 16];
  return vswprintf(scratch, sizeof(scratch) / sizeof(scratch[0]), format, args);
}

SIZE_T VirtualQuery(const void*, MEMORY_BASIC_INFORMATION*, SIZE_T) { return 0; }

DWORD GetModuleFileNameW(HMODULE, wchar_t*, DWORD) { return 0; }

DWORD GetLastError() { return 0; }

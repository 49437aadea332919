#include "engine/net/discovery_reply.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/string_util.h"

namespace {

template <size_t N>
void CopyWide(wchar_t (&dest)[N], const std::wstring& text) {
  size_t n = std::min(text.size(), N - 1);
  std::copy(text.begin(), text.begin() + n, dest);
  std::fill(dest + n, dest + N, L'\0');
}

}  // namespace

bool ParseDiscoveryReply(const uint8_t* data, int n, const sockaddr_in& from, uint32_t tick, ReceiverInfo* info) {
  if (!data || !info || n < 3 || data[0] != 0x24 || data[1] != 0x11) return false;
  ReceiverInfo parsed;

  // Name: offset 3 up to the first '&' or the end; at most 159 bytes kept.
  int i = 3;
  while (i < n && data[i] != 0x26) ++i;
  std::string name(reinterpret_cast<const char*>(data) + 3,
                   reinterpret_cast<const char*>(data) + 3 + std::min(i - 3, 159));
  if (i < n) ++i;  // past the '&'

  if (n - i >= 17) {
    std::memcpy(parsed.idBytes, data + i, 16);
    parsed.flagByte = data[i + 16];
    i += 17;
  }
  if (i + 1 < n && data[i] == 0x26) {
    // The length is a signed byte: zero, negative or running past the
    // datagram means no code.
    int length = static_cast<int8_t>(data[i + 1]);
    if (length > 0 && i + 2 + length <= n) {
      std::string code(reinterpret_cast<const char*>(data) + i + 2, static_cast<size_t>(length));
      CopyWide(parsed.code, nbase::MultiByteToWide(code, CP_UTF8));
    }
  }

  parsed.address = from;
  char ip[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
  CopyWide(parsed.ipText, std::wstring(ip, ip + std::strlen(ip)));
  // A longer name than the record holds shows that it was cut; the whole
  // one is kept beside it for the screen.
  const std::wstring wideName = nbase::MultiByteToWide(name, CP_UTF8);
  CopyWide(parsed.name, nbase::FitToField(wideName, std::size(parsed.name)));
  CopyWide(parsed.longName, nbase::FitToField(wideName, std::size(parsed.longName)));
  parsed.lastSeen = tick;
  *info = parsed;
  return true;
}

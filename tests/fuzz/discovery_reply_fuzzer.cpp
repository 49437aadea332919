// Receivers' answers to the discovery probe: any datagram that reaches the
// discovery socket (at most 1024 bytes) from any address.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "engine/net/discovery_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The sender's address from the first four bytes; the datagram follows,
  // cut to the discovery socket's buffer, in a block of its own size.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  std::memcpy(&from.sin_addr, data, 4);
  const int n = static_cast<int>(size - 4 < 1024 ? size - 4 : 1024);
  uint8_t* datagram = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  std::memcpy(datagram, data + 4, n);
  ReceiverInfo info;
  if (ParseDiscoveryReply(datagram, n, from, 42, &info)) {
    // Every text is terminated inside its field.
    if (wcsnlen(info.name, 40) == 40 || wcsnlen(info.code, 7) == 7 || wcsnlen(info.ipText, 16) == 16) abort();
  }
  std::free(datagram);
  return 0;
}

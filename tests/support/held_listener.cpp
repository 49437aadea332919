#include "tests/support/held_listener.h"

#include <iphlpapi.h>

#include <cstdint>
#include <vector>

namespace fake {

HeldListener::HeldListener() {
  mListener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(address);
  if (bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(mListener, 0) != 0 ||
      getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    return;
  }
  // Connects until one stays pending: the queue is full from then on.
  for (int i = 0; i < 8 && !held; ++i) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    mFillers.push_back(s);
    fd_set ws;
    FD_ZERO(&ws);
    FD_SET(s, &ws);
    timeval tv{0, 300000};
    held = select(0, nullptr, &ws, nullptr, &tv) == 0;
  }
  mHeldFillers = HeldConnects();
}

int HeldListener::HeldConnects() const {
  std::vector<uint8_t> buffer(64 * 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG size = static_cast<ULONG>(buffer.size());
    const DWORD result = GetTcpTable(reinterpret_cast<MIB_TCPTABLE*>(buffer.data()), &size, FALSE);
    if (result == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size + 4096);
      continue;
    }
    if (result != NO_ERROR) return 0;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE*>(buffer.data());
    int count = 0;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW& row = table->table[i];
      if (row.dwState == MIB_TCP_STATE_SYN_SENT && row.dwRemoteAddr == address.sin_addr.s_addr &&
          static_cast<u_short>(row.dwRemotePort) == address.sin_port) {
        ++count;
      }
    }
    return count;
  }
  return 0;
}

bool HeldListener::WaitForHeldConnect(int timeoutMs) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
  for (;;) {
    if (HeldConnects() > mHeldFillers) return true;
    if (static_cast<int>(end - GetTickCount()) <= 0) return false;
    Sleep(10);
  }
}

HeldListener::~HeldListener() {
  for (SOCKET s : mFillers) closesocket(s);
  for (SOCKET s : mAccepted) closesocket(s);
  closesocket(mListener);
}

void HeldListener::Release() {
  u_long nonBlocking = 1;
  ioctlsocket(mListener, FIONBIO, &nonBlocking);
  for (SOCKET s; (s = accept(mListener, nullptr, nullptr)) != INVALID_SOCKET;) closesocket(s);
  for (SOCKET s : mFillers) closesocket(s);
  mFillers.clear();
}

SOCKET HeldListener::Accept(int timeoutMs) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
  while (static_cast<int>(end - GetTickCount()) > 0) {
    SOCKET s = accept(mListener, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      Sleep(10);
      continue;
    }
    mAccepted.push_back(s);
    return s;
  }
  return INVALID_SOCKET;
}

}  // namespace fake

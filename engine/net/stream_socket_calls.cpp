#include "engine/net/stream_socket_calls.h"

#include "base/system_info.h"

#include <windows.h>

// Not in every toolchain's headers; the values Windows defines.
#ifndef SIO_IDEAL_SEND_BACKLOG_QUERY
#define SIO_IDEAL_SEND_BACKLOG_QUERY _IOR('t', 123, ULONG)
#endif
#ifndef SIO_IDEAL_SEND_BACKLOG_CHANGE
#define SIO_IDEAL_SEND_BACKLOG_CHANGE _IO('t', 122)
#endif

namespace {

// How long a cancelled watch may take to end before its OVERLAPPED goes.
constexpr DWORD kWatchEndMs = 1000;

}  // namespace

int StreamSocketCalls::Receive(SOCKET s, char* buffer, int length) {
  return recv(s, buffer, length, 0);
}

int StreamSocketCalls::Send(SOCKET s, const WSABUF* buffers, DWORD count) {
  DWORD sent = 0;
  if (WSASend(s, const_cast<WSABUF*>(buffers), count, &sent, 0, nullptr, nullptr) == 0) {
    return static_cast<int>(sent);
  }
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool StreamSocketCalls::Writable(SOCKET s) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  timeval now{0, 0};
  return select(0, nullptr, &writable, nullptr, &now) > 0;
}

bool StreamSocketCalls::SetSendBuffer(SOCKET s, int bytes) {
  return setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof(bytes)) == 0;
}

int StreamSocketCalls::SendBuffer(SOCKET s) {
  int bytes = 0;
  int length = sizeof(bytes);
  if (getsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&bytes), &length) != 0) return 0;
  return bytes > 0 ? bytes : 0;
}

bool StreamSocketCalls::QueryIdealBacklog(SOCKET s, unsigned long* bytes) {
  // Wine answers a fixed 64 KiB whatever the connection carries (and never
  // tells a change): no figure of the connection's, so none is taken.
  if (RunsOnWine()) return false;
  ULONG ideal = 0;
  DWORD returned = 0;
  if (WSAIoctl(s, SIO_IDEAL_SEND_BACKLOG_QUERY, nullptr, 0, &ideal, sizeof(ideal), &returned, nullptr,
               nullptr) != 0 ||
      returned != sizeof(ideal)) {
    return false;
  }
  *bytes = ideal;
  return true;
}

bool StreamSocketCalls::WatchIdealBacklog(SOCKET s, WSAOVERLAPPED* overlapped) {
  DWORD returned = 0;
  // Pending is the answer wanted; a notice at once sets the event too.
  if (WSAIoctl(s, SIO_IDEAL_SEND_BACKLOG_CHANGE, nullptr, 0, nullptr, 0, &returned, overlapped, nullptr) == 0) {
    return true;
  }
  return WSAGetLastError() == WSA_IO_PENDING;
}

void StreamSocketCalls::EndWatch(SOCKET s, WSAOVERLAPPED* overlapped) {
  // A watch cancelled ends with its event set. Nothing to cancel: the
  // notice came already, or the system holds no watch (Wine calls its own
  // pending without one).
  if (CancelIoEx(reinterpret_cast<HANDLE>(s), overlapped)) WaitForSingleObject(overlapped->hEvent, kWatchEndMs);
}

StreamSocketCalls& SystemStreamSocketCalls() {
  static StreamSocketCalls calls;
  return calls;
}

// A socket's owner and the bounded waits on non-blocking sockets that a stop
// or a cancel must be able to end within kCancelCheckMs: the wait itself, a
// connect before a deadline and a send of every byte before a deadline.
#pragma once

#include <winsock2.h>

#include <chrono>
#include <cstddef>
#include <functional>

constexpr int kCancelCheckMs = 50;

class SocketHandle {
 public:
  explicit SocketHandle(SOCKET s) : mSocket(s) {}
  ~SocketHandle() {
    if (mSocket != INVALID_SOCKET) closesocket(mSocket);
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  SOCKET Get() const { return mSocket; }

 private:
  SOCKET mSocket;
};

enum class SocketWait { kReady, kTimedOut, kCancelled, kFailed };

// Waits until the connected socket |s| can be written (or read) or |until|
// passes, asking |cancelled| (may be empty) at least every kCancelCheckMs.
// An error on the connection shows as ready (the next call reports it); an
// urgent byte from the peer is neither.
SocketWait WaitForSocket(SOCKET s, bool forWrite, std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled);

// Connects the non-blocking socket |s| to |target| by |until|. kFailed sets
// *error to the Windows socket error (never 0).
SocketWait ConnectBefore(SOCKET s, const sockaddr_in& target,
                         std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled, int* error);

// Writes all |length| bytes to the connected non-blocking socket |s| by
// |until|, at most |slice| bytes a call; with |progressWait|, also ends
// (kTimedOut) when the socket takes nothing for that long. kFailed when the
// connection failed.
SocketWait SendAllBefore(SOCKET s, const void* data, size_t length,
                         std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled, size_t slice = 64 * 1024,
                         std::chrono::steady_clock::duration progressWait =
                             std::chrono::steady_clock::duration::max());

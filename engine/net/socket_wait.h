// A socket's owner and a bounded wait for it to become ready, for the
// connections that a stop or a cancel must be able to end within
// kCancelCheckMs (non-blocking sockets, waited on in slices).
#pragma once

#include <winsock2.h>

#include <chrono>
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

// Waits until |s| can be written (or read) or |until| passes, asking
// |cancelled| (may be empty) at least every kCancelCheckMs.
SocketWait WaitForSocket(SOCKET s, bool forWrite, std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled);

#include "engine/net/socket_wait.h"

#include <algorithm>

namespace {

// One slice of a wait: select on the chosen sets of |s|.
SocketWait WaitSliced(SOCKET s, bool forWrite, bool withErrors,
                      std::chrono::steady_clock::time_point until,
                      const std::function<bool()>& cancelled) {
  for (;;) {
    if (cancelled && cancelled()) return SocketWait::kCancelled;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return SocketWait::kTimedOut;
    const long slice = static_cast<long>(std::min<long long>(left, kCancelCheckMs));
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    // Only a connect reports its failure in the error set; on a connected
    // socket that set carries urgent data, which is no failure.
    if (withErrors) FD_SET(s, &failed);
    timeval tv{0, slice * 1000};
    const int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr,
                         withErrors ? &failed : nullptr, &tv);
    if (n < 0) return SocketWait::kFailed;
    if (n > 0) return FD_ISSET(s, &ready) ? SocketWait::kReady : SocketWait::kFailed;
  }
}

}  // namespace

SocketWait WaitForSocket(SOCKET s, bool forWrite, std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled) {
  return WaitSliced(s, forWrite, false, until, cancelled);
}

SocketWait ConnectBefore(SOCKET s, const sockaddr_in& target,
                         std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled, int* error) {
  *error = 0;
  sockaddr_in address = target;
  address.sin_family = AF_INET;
  WSASetLastError(0);
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    *error = WSAGetLastError();
    if (*error == 0) *error = SOCKET_ERROR;
    return SocketWait::kFailed;
  }
  const SocketWait wait = WaitSliced(s, true, true, until, cancelled);
  if (wait == SocketWait::kTimedOut || wait == SocketWait::kCancelled) return wait;
  // A refused connect shows as failed or, on some systems, as writable;
  // either way the socket's error tells.
  int soError = 0;
  int soLength = sizeof(soError);
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &soLength) != 0) {
    soError = WSAGetLastError();
  }
  if (wait == SocketWait::kReady && soError == 0) return SocketWait::kReady;
  *error = soError != 0 ? soError : SOCKET_ERROR;
  return SocketWait::kFailed;
}

SocketWait SendAllBefore(SOCKET s, const void* data, size_t length,
                         std::chrono::steady_clock::time_point until,
                         const std::function<bool()>& cancelled, size_t slice,
                         std::chrono::steady_clock::duration progressWait) {
  using Clock = std::chrono::steady_clock;
  const char* bytes = static_cast<const char*>(data);
  if (slice == 0) slice = 1;
  // The wait for the socket to take more: until |until|, or sooner when it
  // must take something within |progressWait|.
  const auto next = [&] {
    const auto now = Clock::now();
    return progressWait < until - now ? now + progressWait : until;
  };
  auto deadline = next();
  for (size_t done = 0; done < length;) {
    const SocketWait wait = WaitForSocket(s, true, deadline, cancelled);
    if (wait != SocketWait::kReady) return wait;
    const int piece = static_cast<int>(std::min<size_t>({length - done, slice, 1u << 30}));
    const int n = send(s, bytes + done, piece, 0);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) return SocketWait::kFailed;
    done += static_cast<size_t>(n);
    deadline = next();  // the socket took some: progress
  }
  return SocketWait::kReady;
}

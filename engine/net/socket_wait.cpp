#include "engine/net/socket_wait.h"

#include <algorithm>

SocketWait WaitForSocket(SOCKET s, bool forWrite, std::chrono::steady_clock::time_point until,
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
    FD_SET(s, &failed);  // a refused connect shows here
    timeval tv{0, slice * 1000};
    const int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &tv);
    if (n < 0) return SocketWait::kFailed;
    if (n > 0) return FD_ISSET(s, &ready) ? SocketWait::kReady : SocketWait::kFailed;
  }
}

/*
 * Fetches one resource with a single request on a fresh TCP connection, as a straight sequence:
 * connect, send, then receive until the reader is done or has failed. Each step waits through a
 * helper whose deadline is the nearer of the step's own limit and the end of the whole exchange.
 * Received bytes go to an HttpResponseReader, which finds where the response ends and passes the
 * body to the caller's sink.
 */
#include "engine/net/http_get.h"

#include "engine/net/socket_wait.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using Wait = SocketWait;

// The caller supplies the timeout text because only it knows which limit was running; the other
// outcomes read the same in every phase.
const char* WaitError(Wait wait, const char* timedOut) {
  switch (wait) {
    case Wait::kTimedOut:
      return timedOut;
    case Wait::kCancelled:
      return "cancelled";
    default:
      return "the connection failed";
  }
}

Clock::time_point Earlier(Clock::time_point a, Clock::time_point b) { return a < b ? a : b; }

}  // namespace

HttpGetResult HttpGet(const sockaddr_in& server, const std::string& host, const std::string& path,
                      const HttpGetLimits& limits, const std::function<bool()>& cancelled,
                      const HttpResponseReader::BodySink& body) {
  HttpGetResult result;
  if (cancelled && cancelled()) {
    result.error = "cancelled";
    return result;
  }
  const auto start = Clock::now();
  const auto end = start + std::chrono::milliseconds(limits.totalMs);
  SocketHandle socketHandle(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  const SOCKET s = socketHandle.Get();
  if (s == INVALID_SOCKET) {
    result.error = "no socket";
    return result;
  }
  // Non-blocking mode leaves all waiting to the helpers; a blocking recv would sit through both
  // the deadline and the cancel check.
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  int connectError = 0;
  Wait wait = ConnectBefore(s, server, Earlier(end, start + std::chrono::milliseconds(limits.connectMs)),
                            cancelled, &connectError);
  if (wait != Wait::kReady) {
    result.error = wait == Wait::kFailed ? "the connect failed" : WaitError(wait, "the connect took too long");
    return result;
  }

  // The identity encoding is asked for because the body is handed on undecoded, and the close lets
  // a body without a length end with the connection.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                              "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
  wait = SendAllBefore(s, request.data(), request.size(),
                       Earlier(end, Clock::now() + std::chrono::milliseconds(limits.readMs)), cancelled);
  if (wait != Wait::kReady) {
    result.error = WaitError(wait, "the request could not be sent in time");
    return result;
  }

  HttpResponseReader reader(limits.maxBody);
  std::vector<char> buffer(64 * 1024);
  while (!reader.Done() && !reader.Failed()) {
    // The read limit counts from the last bytes that arrived.
    wait = WaitForSocket(s, false, Earlier(end, Clock::now() + std::chrono::milliseconds(limits.readMs)), cancelled);
    if (wait != Wait::kReady) {
      // With totalMs 20000 and readMs 15000, a stall that begins at 10 s is cut off at 20 s, not
      // 25 s, and is then blamed on the whole response.
      const bool whole = wait == Wait::kTimedOut && Clock::now() >= end;
      result.error = WaitError(wait, whole ? "the whole response took too long" : "no bytes within the read limit");
      break;
    }
    const int n = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (n == 0) {
      reader.FeedClose();
    } else if (n < 0) {
      // The socket can turn out to have no data after all; the loop then waits again, with a new
      // read limit but the same overall end.
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      result.error = "the connection failed";
      break;
    } else {
      reader.Feed(buffer.data(), static_cast<size_t>(n), body);
    }
  }
  result.status = reader.Status();
  // An error from waiting or receiving takes precedence over the reader's own.
  if (result.error.empty()) result.error = reader.Error();
  result.complete = reader.Done() && reader.Status() == 200;
  return result;
}

// One HTTP GET over a connection of its own, for the files a receiver
// shares: explicit limits on the connect, on every wait for bytes and on the
// whole response, a bounded body (HttpResponseReader), and a cancel check
// that ends any wait within kCancelCheckMs.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/net/http_response_reader.h"
#include "engine/net/socket_wait.h"

struct HttpGetLimits {
  int connectMs = 5000;
  // The longest wait for the next bytes of the response.
  int readMs = 15000;
  // The whole exchange, from the connect to the body's last byte.
  int totalMs = 60 * 60 * 1000;
  uint64_t maxBody = 2ull * 1024 * 1024 * 1024;
};

struct HttpGetResult {
  int status = 0;         // the final status; 0 when none arrived
  bool complete = false;  // a 200 response arrived whole
  std::string error;      // why not, for the log
};

// GET |path| from |server| (IPv4) with "Host: |host|". The body of a 200
// response goes to |body|. |cancelled| (may be empty) is asked while waiting;
// true ends the request as failed.
HttpGetResult HttpGet(const sockaddr_in& server, const std::string& host, const std::string& path,
                      const HttpGetLimits& limits, const std::function<bool()>& cancelled,
                      const HttpResponseReader::BodySink& body);

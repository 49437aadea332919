// The file-push server's request handling as a connection sees it: the
// bytes a peer sends, in pieces of any size, read into request heads
// (several in a row, as on a kept connection), each answered by the
// server's reply planning for the receiver or for a stranger.
//
// Input: one byte of flags (bit 0: from the receiver; bits 1-7: the piece
// size), then the connection's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dialogs/file_push_reply.h"
#include "engine/net/http_request_reader.h"

namespace {

// Known ids are short decimal numbers; their stream length comes from the id.
bool Lookup(const std::string& id, uint64_t* length) {
  if (id.empty() || id.size() > 4 || id.find_first_not_of("0123456789") != std::string::npos) return false;
  *length = std::strtoull(id.c_str(), nullptr, 10) * 977;
  return true;
}

void Check(const HttpRequestReader& request, bool fromReceiver) {
  const FilePushReply reply = PlanFilePushReply(request, fromReceiver, Lookup);
  if (!fromReceiver && reply.status != 403) abort();
  if (reply.status == 206 && (reply.first > reply.last || reply.last >= reply.length)) abort();
  const std::string head = reply.Head();
  if (head.size() > 1024 || head.compare(0, 9, "HTTP/1.1 ") != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool fromReceiver = (data[0] & 1) != 0;
  const size_t piece = 1 + (data[0] >> 1);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  // The server answers at most this many requests per connection.
  for (int served = 0; served < 5 && left > 0; ++served) {
    HttpRequestReader request;
    while (left > 0 && request.GetState() == HttpRequestReader::State::kReading) {
      const size_t n = piece < left ? piece : left;
      size_t used = 0;
      request.Feed(bytes, n, &used);
      if (used > n) abort();
      // What a piece holds beyond the head is the next request's.
      bytes += used;
      left -= used;
      if (used == 0) break;
    }
    if (request.GetState() == HttpRequestReader::State::kReading) break;
    if (request.Path().size() > HttpRequestReader::kMaxRequestLine ||
        request.Range().size() > HttpRequestReader::kMaxHeaderLine) {
      abort();
    }
    Check(request, fromReceiver);
    if (request.GetState() == HttpRequestReader::State::kFailed) break;
  }
  return 0;
}

// The replies of a receiver's file server as the download reads them: an
// HTTP/1.x response in pieces of any size, then perhaps the close.
//
// Input: one byte of flags (bits 0-6: the piece size; bit 7: the peer
// closes after the last byte), then the bytes of the connection.
#include <cstdint>
#include <cstdlib>

#include "engine/net/http_response_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + (data[0] & 0x7f);
  const bool closes = (data[0] & 0x80) != 0;
  // A small body bound, so that its checks are reached.
  constexpr uint64_t kMaxBody = 4096;
  HttpResponseReader reader(kMaxBody);
  uint64_t received = 0;
  const HttpResponseReader::BodySink sink = [&received](const char*, size_t length) {
    received += length;
    return true;
  };
  for (size_t at = 1; at < size;) {
    const size_t n = piece < size - at ? piece : size - at;
    if (!reader.Feed(reinterpret_cast<const char*>(data + at), n, sink)) break;
    at += n;
  }
  if (closes) reader.FeedClose();
  if (received != reader.BodyBytes() || received > kMaxBody) abort();
  if (reader.Done() && reader.Failed()) abort();
  if (reader.Done() && reader.Status() == 200 && reader.HasLength() && received != reader.ContentLength()) abort();
  return 0;
}

// What the file-push server answers to one request, decided apart from its
// sockets and files: only the connected receiver gets anything but 403; a
// request without Range learns the served length (200, no body), one with
// a single byte range the stream can serve from its start gets that span
// (206), and anything else a refusal (a span it cannot serve 416, before
// any byte of it).
// Portable byte logic over a bounded head, no regular expression.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class HttpRequestReader;

enum class ByteRangeResult { kServed, kUnsatisfiable };

// Reads a Range value of one span ("bytes=first-last", "bytes=first-" or
// "bytes=-suffix") against a stream of |length| bytes; the span is cut to
// the stream's end. Several spans, other units and malformed values are
// unsatisfiable here: the receiver asks for one span at a time.
ByteRangeResult ParseByteRange(const std::string& value, uint64_t length, uint64_t* first, uint64_t* last);

struct FilePushReply {
  int status = 0;
  uint64_t length = 0;  // the served stream's length (200, 206, 416)
  uint64_t first = 0;   // 206: the span served, both ends included
  uint64_t last = 0;
  bool close = false;   // the connection ends after this answer
  bool headOnly = false;  // a HEAD request: no body follows
  std::string id;       // the file id asked for

  // The status line and headers, and for an error the error page.
  std::string Head() const;
};

// What is served of a file: its stream's length, and where in it a span may
// begin.
struct ServedStream {
  uint64_t length = 0;
  // Spans begin only at a multiple of this: an encrypted stream's chunk
  // size, as each chunk's IV goes out with its start; 1 for any byte.
  uint64_t spanStep = 1;
};

// Gives what is served of file |id|; false when there is none.
using FileStreamLookup = std::function<bool(const std::string& id, ServedStream* stream)>;

// The answer to |request| (done or failed) from a peer that is, or is not,
// the connected receiver. |lookup| is asked only for the receiver.
FilePushReply PlanFilePushReply(const HttpRequestReader& request, bool fromReceiver, const FileStreamLookup& lookup);

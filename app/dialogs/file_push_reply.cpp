#include "app/dialogs/file_push_reply.h"

#include <cstdio>

#include "engine/net/http_request_reader.h"

namespace {

// Digits of a span's end; at most 18, so the value fits without overflow.
bool ReadNumber(const std::string& text, size_t begin, size_t end, uint64_t* value) {
  if (begin >= end || end - begin > 18) return false;
  uint64_t v = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  *value = v;
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

FilePushReply Refusal(int status) {
  FilePushReply reply;
  reply.status = status;
  reply.close = true;
  return reply;
}

}  // namespace

ByteRangeResult ParseByteRange(const std::string& value, uint64_t length, uint64_t* first, uint64_t* last) {
  static const char kUnit[] = "bytes=";
  if (value.compare(0, sizeof(kUnit) - 1, kUnit) != 0) return ByteRangeResult::kUnsatisfiable;
  const size_t begin = sizeof(kUnit) - 1;
  const size_t dash = value.find('-', begin);
  if (dash == std::string::npos) return ByteRangeResult::kUnsatisfiable;
  uint64_t a = 0, b = 0;
  const bool hasFirst = dash > begin;
  const bool hasLast = dash + 1 < value.size();
  if (hasFirst && !ReadNumber(value, begin, dash, &a)) return ByteRangeResult::kUnsatisfiable;
  if (hasLast && !ReadNumber(value, dash + 1, value.size(), &b)) return ByteRangeResult::kUnsatisfiable;
  if (!hasFirst && !hasLast) return ByteRangeResult::kUnsatisfiable;
  if (!hasFirst) {  // the last b bytes
    if (b == 0 || length == 0) return ByteRangeResult::kUnsatisfiable;
    a = b < length ? length - b : 0;
    b = length - 1;
  } else if (!hasLast || b >= length) {
    b = length - 1;
  }
  if (length == 0 || a >= length || a > b) return ByteRangeResult::kUnsatisfiable;
  *first = a;
  *last = b;
  return ByteRangeResult::kServed;
}

std::string FilePushReply::Head() const {
  char line[160];
  snprintf(line, sizeof(line), "HTTP/1.1 %d %s\r\n", status, Reason(status));
  std::string head = line;
  std::string page;
  if (status == 200) {
    snprintf(line, sizeof(line), "Content-Length: %llu\r\n", static_cast<unsigned long long>(length));
    head += line;
  } else if (status == 206) {
    snprintf(line, sizeof(line),
             "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n"
             "Content-Range: bytes %llu-%llu/%llu\r\nContent-Length: %llu\r\n",
             static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
             static_cast<unsigned long long>(length), static_cast<unsigned long long>(last - first + 1));
    head += line;
  } else {
    if (status == 416) {
      snprintf(line, sizeof(line), "Content-Range: bytes */%llu\r\n", static_cast<unsigned long long>(length));
      head += line;
    }
    if (status == 405) head += "Allow: GET, HEAD\r\n";
    snprintf(line, sizeof(line), "<p>Error Status: <span style='color:red;'>%d</span></p>", status);
    page = line;
    snprintf(line, sizeof(line), "Content-Type: text/html\r\nContent-Length: %zu\r\n", page.size());
    head += line;
  }
  head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
  head += "\r\n";
  if (!headOnly) head += page;
  return head;
}

FilePushReply PlanFilePushReply(const HttpRequestReader& request, bool fromReceiver, const FileStreamLookup& lookup) {
  // The port is open on every address: a stranger learns nothing, however
  // its request looks.
  if (!fromReceiver) return Refusal(403);
  if (request.GetState() != HttpRequestReader::State::kDone) {
    return Refusal(request.FailStatus() ? request.FailStatus() : 400);
  }
  const bool head = request.Method() == "HEAD";
  if (!head && request.Method() != "GET") return Refusal(405);

  FilePushReply reply;
  reply.headOnly = head;
  reply.close = request.WantsClose() || request.HasBody();
  reply.id = request.Path().substr(1);
  ServedStream stream;
  if (reply.id.empty() || !lookup || !lookup(reply.id, &stream)) {
    reply.status = 404;
    return reply;
  }
  reply.length = stream.length;
  if (request.HasRange() && reply.length > 0) {
    // A span from inside an encrypted chunk would need the IV that went out
    // with the chunk's start: refused like one past the end, before any
    // byte, so the receiver is never told yes and then cut off.
    if (ParseByteRange(request.Range(), reply.length, &reply.first, &reply.last) != ByteRangeResult::kServed ||
        (stream.spanStep > 1 && reply.first % stream.spanStep != 0)) {
      reply.status = 416;
      return reply;
    }
    reply.status = 206;
    return reply;
  }
  // The receiver asks for the length this way; nothing follows the
  // headers, so the connection is not kept for another request.
  reply.status = 200;
  reply.close = true;
  return reply;
}

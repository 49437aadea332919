// The push server's answers decided from a request head: the byte range
// read by hand (one span, cut to the stream), and the head's bounds, which
// hold whatever a peer sends.
#include "app/dialogs/file_push_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/net/http_request_reader.h"

namespace {

HttpRequestReader Read(const std::string& bytes) {
  HttpRequestReader reader;
  size_t used = 0;
  reader.Feed(bytes.data(), bytes.size(), &used);
  return reader;
}

// "7": 100 bytes, spans from any byte; "9": 200 bytes of encrypted chunks
// of 64, spans from a chunk's start only.
bool Lookup(const std::string& id, ServedStream* stream) {
  if (id != "7" && id != "9") return false;
  stream->length = id == "7" ? 100 : 200;
  stream->spanStep = id == "7" ? 1 : 64;
  return true;
}

TEST(FilePushReply, ByteRanges) {
  const struct {
    const char* value;
    bool served;
    uint64_t first, last;
  } cases[] = {
      {"bytes=0-", true, 0, 99},        {"bytes=0-9", true, 0, 9},
      {"bytes=90-200", true, 90, 99},   {"bytes=-10", true, 90, 99},
      {"bytes=-500", true, 0, 99},      {"bytes=99-99", true, 99, 99},
      {"bytes=100-", false, 0, 0},      {"bytes=5-1", false, 0, 0},
      {"bytes=-0", false, 0, 0},        {"bytes=-", false, 0, 0},
      {"bytes=0-1,3-4", false, 0, 0},   {"items=0-1", false, 0, 0},
      {"bytes= 0-1", false, 0, 0},      {"bytes=1234567890123456789-", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    uint64_t first = 0, last = 0;
    const ByteRangeResult result = ParseByteRange(c.value, 100, &first, &last);
    EXPECT_EQ(result == ByteRangeResult::kServed, c.served);
    if (c.served) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
}

TEST(FilePushReply, AnswersByRequest) {
  const std::string longLine(HttpRequestReader::kMaxRequestLine, 'a');
  const struct {
    std::string request;
    bool fromReceiver;
    int status;
    bool close;
  } cases[] = {
      {"GET /7 HTTP/1.1\r\nRange: bytes=10-19\r\n\r\n", true, 206, false},
      {"GET /7 HTTP/1.1\r\n\r\n", true, 200, true},
      {"GET /7 HTTP/1.1\r\nRange: bytes=10-19\r\n\r\n", false, 403, true},
      {"GET /9 HTTP/1.1\r\nRange: bytes=128-\r\n\r\n", true, 206, false},
      {"GET /9 HTTP/1.1\r\nRange: bytes=10-\r\n\r\n", true, 416, false},
      {"HEAD /9 HTTP/1.1\r\nRange: bytes=65-70\r\n\r\n", true, 416, false},
      {"GET /9 HTTP/1.1\r\nRange: bytes=-10\r\n\r\n", true, 416, false},
      {"GET /8 HTTP/1.1\r\nRange: bytes=0-\r\n\r\n", true, 404, false},
      {"GET / HTTP/1.1\r\n\r\n", true, 404, false},
      {"GET /7 HTTP/1.1\r\nRange: bytes=0-1,5-6\r\n\r\n", true, 416, false},
      {"POST /7 HTTP/1.1\r\n\r\n", true, 405, true},
      {"GET /7 HTTP/1.0\r\nRange: bytes=0-\r\n\r\n", true, 206, true},
      {"GET /7 HTTP/1.1\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n", true, 206, true},
      {"GET /" + longLine + " HTTP/1.1\r\n\r\n", true, 414, true},
      {"GET /7 HTTP/1.1\r\nRange: bytes=0-" + longLine + "\r\n\r\n", true, 431, true},
      {"GET /7 HTTP/1.1\r\nRange: bytes=0-\r\nRange: bytes=5-\r\n\r\n", true, 400, true},
      {"GET /7\r\n\r\n", true, 400, true},
      {"GET /" + longLine + " HTTP/1.1\r\n\r\n", false, 403, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    const FilePushReply reply = PlanFilePushReply(Read(c.request), c.fromReceiver, Lookup);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.close, c.close);
    EXPECT_EQ(reply.Head().rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << reply.Head();
    if (c.status == 416) {
      EXPECT_NE(reply.Head().find("Content-Range: bytes */" + std::to_string(reply.length) + "\r\n"),
                std::string::npos)
          << reply.Head();
    }
  }
}

TEST(FilePushReply, TheHeadIsBoundedWhateverComes) {
  // An 8 KB header, in pieces: refused once the line is past its bound,
  // without reading on.
  HttpRequestReader reader;
  const std::string start = "GET /7 HTTP/1.1\r\nRange: bytes=";
  size_t used = 0;
  reader.Feed(start.data(), start.size(), &used);
  EXPECT_EQ(used, start.size());
  const std::string piece(512, '0');
  size_t taken = start.size();
  for (int i = 0; i < 16 && reader.GetState() == HttpRequestReader::State::kReading; ++i) {
    reader.Feed(piece.data(), piece.size(), &used);
    taken += used;
  }
  EXPECT_EQ(reader.GetState(), HttpRequestReader::State::kFailed);
  EXPECT_EQ(reader.FailStatus(), 431);
  EXPECT_LT(taken, 2 * HttpRequestReader::kMaxHeaderLine + start.size());

  // Bytes after a head are the next request's.
  const std::string two = "GET /7 HTTP/1.1\r\n\r\nGET /8 HTTP/1.1\r\n\r\n";
  HttpRequestReader first;
  first.Feed(two.data(), two.size(), &used);
  EXPECT_EQ(first.GetState(), HttpRequestReader::State::kDone);
  EXPECT_EQ(first.Path(), "/7");
  EXPECT_EQ(two.substr(used), "GET /8 HTTP/1.1\r\n\r\n");
}

}  // namespace

// The response reader on its own: framings, the bounds a hostile file
// server meets, and the same result whatever the bytes' cut into pieces.
#include "engine/net/http_response_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// What a reader reports after its input, together with the body bytes its sink received. A body
// can be partly filled even when the response failed.
struct Outcome {
  bool done = false;
  bool failed = false;
  int status = 0;
  std::string body;
};

// Feeds |bytes| in pieces of |piece| bytes, then the close when |close|.
Outcome Read(const std::string& bytes, size_t piece, bool close, uint64_t maxBody = 1 << 20) {
  // A new reader for each call, so no state carries over between cases. The default bound of 1 <<
  // 20 bytes is far above the bodies used here, and the bound tests pass 10 instead.
  HttpResponseReader reader(maxBody);
  Outcome out;
  auto sink = [&out](const char* data, size_t length) {
    out.body.append(data, length);
    return true;
  };
  // A piece of 0 would never advance, so callers pass at least 1. The last piece may be shorter,
  // and a false from Feed leaves the remaining bytes unread.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (!reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at), sink)) break;
  }
  // The close is also given after Feed broke off the loop, so a reader that has failed must stay
  // failed when the close arrives.
  if (close) reader.FeedClose();
  out.done = reader.Done();
  out.failed = reader.Failed();
  out.status = reader.Status();
  return out;
}

// Some cases pin quiet rules. In the chunked one the extension after the size is ignored, 0A is
// hexadecimal for 10 bytes, and the trailer line is read but not delivered, which leaves 3 + 10
// body bytes. A 404 counts as done, not failed, and its body is not passed on.
TEST(HttpResponseReader, ReadsEachFramingInAnyPieces) {
  struct Case {
    const char* what;
    std::string bytes;
    bool close;
    int status;
    std::string body;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello"},
      {"bytes after the length are not body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, 200, "he"},
      {"no reason, bare line feeds", "HTTP/1.0 200\nContent-Length: 1\n\nx", false, 200, "x"},
      {"empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, 200, ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=1\r\nabc\r\n0A\r\n0123456789\r\n0\r\nT: 1\r\n\r\n",
       false, 200, "abc0123456789"},
      {"up to the close", "HTTP/1.1 200 OK\r\nServer: s\r\n\r\nto the end", true, 200, "to the end"},
      {"interim answers skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", false,
       200, "z"},
      {"another status ends at its head", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", false, 404, ""},
      {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\ncontent-length:1\r\n\r\nq", false, 200, "q"},
  };
  for (const Case& c : cases) {
    // Pieces of one byte put each CR and its LF into separate Feed calls; the last size gives the
    // whole response at once.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), c.bytes.size()}) {
      SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece);
      const Outcome out = Read(c.bytes, piece, c.close);
      EXPECT_TRUE(out.done);
      EXPECT_FALSE(out.failed);
      EXPECT_EQ(out.status, c.status);
      EXPECT_EQ(out.body, c.body);
    }
  }
}

TEST(HttpResponseReader, RefusesWhatIsNotAUsableResponse) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool close;
  } cases[] = {
      {"status line of 100,000 bytes", "HTTP/1.1 200 " + std::string(100000, 'a') + "\r\n\r\n", false},
      {"header line too long", ok + "X: " + std::string(HttpResponseReader::kMaxLine, 'b') + "\r\n\r\n", false},
      {"too many headers", ok + [] {
         std::string h;
         // The <= makes one header more than kMaxHeaders.
         for (int i = 0; i <= HttpResponseReader::kMaxHeaders; ++i) h += "X: 1\r\n";
         return h;
       }() + "\r\n", false},
      {"head too long", ok + [] {
         std::string h;
         // Each line is 8,005 bytes with its name and line end, so nine of them add 72,045 bytes.
         // This case aims at the sum of the head rather than at a single line.
         for (int i = 0; i < 9; ++i) h += "X: " + std::string(8000, 'c') + "\r\n";
         return h;
       }() + "\r\n", false},
      {"not HTTP", "SSH-2.0-x\r\n\r\n", false},
      {"HTTP/2 text", "HTTP/2 200\r\n\r\n", false},
      {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false},
      {"status glued to its reason", "HTTP/1.1 200OK\r\n\r\n", false},
      {"header without a name", ok + ": x\r\n\r\n", false},
      {"folded header", ok + "X: 1\r\n  more\r\n\r\n", false},
      {"blank in a header name", ok + "Content Length: 1\r\n\r\nx", false},
      {"lone carriage return", ok + "X: a\rb\r\n\r\n", false},
      {"NUL in the head", ok + std::string("X: a\0b\r\n\r\n", 10), false},
      {"length not a number", ok + "Content-Length: 1x\r\n\r\nx", false},
      {"negative length", ok + "Content-Length: -1\r\n\r\n", false},
      {"two lengths", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxx", false},
      {"length and chunked", ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", false},
      {"a coding not decoded", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", false},
      {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false},
      {"chunk size of 16 digits", ok + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", false},
      {"chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n0\r\n\r\n", false},
      {"switching protocols", "HTTP/1.1 101 Switching\r\n\r\n", false},
      {"endless interim answers", [] {
         std::string h;
         // One interim answer is skipped in the test above. Ten in a row with no close must fail
         // by themselves, or a peer could keep the reader waiting for a final status forever.
         for (int i = 0; i < 10; ++i) h += "HTTP/1.1 100 Continue\r\n\r\n";
         return h;
       }(), false},
      {"closed inside the body", ok + "Content-Length: 9\r\n\r\nshort", true},
      {"closed inside a chunk", ok + "Transfer-Encoding: chunked\r\n\r\n9\r\nshort", true},
      {"closed inside the head", ok + "X: 1\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Most cases are not closed, so the failure has to come from the bytes alone. Only the three
    // cut-off responses need the close to be recognised as incomplete.
    const Outcome out = Read(c.bytes, 4096, c.close);
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(out.done);
  }
}

// The body bound: an announced length over it fails before any byte is
// taken; a chunked or close-ended body fails as it crosses it.
TEST(HttpResponseReader, BodiesStopAtTheBound) {
  // 11 is over the bound of 10, so the head alone decides and the sink gets nothing, not even the
  // first ten bytes.
  const Outcome announced = Read("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", 64, false, 10);
  EXPECT_TRUE(announced.failed);
  EXPECT_EQ(announced.body, "");
  // A body of exactly the bound still passes.
  const Outcome exact = Read("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 64, false, 10);
  EXPECT_TRUE(exact.done);
  EXPECT_EQ(exact.body, "0123456789");
  // The first chunk brings the body to 8 and is delivered. The second would make it 16, and none
  // of it is passed on, although two more bytes would have fitted.
  const Outcome chunked =
      Read("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n01234567\r\n0\r\n\r\n", 64,
           false, 10);
  EXPECT_TRUE(chunked.failed);
  EXPECT_EQ(chunked.body, "01234567");
  const Outcome toClose = Read("HTTP/1.1 200 OK\r\n\r\n" + std::string(25, 'z'), 5, true, 10);
  EXPECT_TRUE(toClose.failed);
  // Without an announced length the excess shows only as bytes arrive. How much was delivered
  // before that is left open, as long as it stays within the bound.
  EXPECT_LE(toClose.body.size(), 10u);
}

TEST(HttpResponseReader, ASinkThatStopsEndsTheResponse) {
  // The bound of 100 is well above the 6 body bytes, so only the sink's refusal can end this
  // response.
  HttpResponseReader reader(100);
  const std::string bytes = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef";
  // A false from the sink must come back as a false from Feed and leave the reader failed with an
  // error text, though the response itself is well formed and complete.
  EXPECT_FALSE(reader.Feed(bytes.data(), bytes.size(), [](const char*, size_t) { return false; }));
  EXPECT_TRUE(reader.Failed());
  EXPECT_FALSE(reader.Error().empty());
}

}  // namespace

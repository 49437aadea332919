// An HTTP/1.x response read as it arrives, in pieces of any size: the status
// line and the headers, then the body by its framing (Content-Length,
// chunked, or up to the close). The peer is a stranger: every line, the
// head, the number of headers and the body are bounded, and the work is
// linear in the bytes given (plain byte logic, no recursion).
//
// Only a 200 response's body is read; any other status ends the response
// after its head. Interim 1xx responses are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class HttpResponseReader {
 public:
  static constexpr size_t kMaxLine = 8192;
  static constexpr size_t kMaxHead = 65536;  // all lines of one head
  static constexpr int kMaxHeaders = 100;
  static constexpr int kMaxInterim = 4;  // 1xx responses skipped

  // Takes body bytes as they arrive; false stops the reading.
  using BodySink = std::function<bool(const char* data, size_t length)>;

  // A body longer than |maxBody| (or announced longer) fails the response.
  explicit HttpResponseReader(uint64_t maxBody);

  // Takes the next |length| bytes of the connection. False once the
  // response failed or the sink stopped it; bytes after its end are ignored.
  bool Feed(const char* data, size_t length, const BodySink& body);
  // The peer closed its side: ends a body delimited by the close; any other
  // unfinished response fails.
  void FeedClose();

  bool Done() const { return mState == State::kDone; }
  bool Failed() const { return mState == State::kFailed; }
  // The final status; 0 until a final status line was read.
  int Status() const { return mStatus; }
  bool HasLength() const { return mHasLength; }
  uint64_t ContentLength() const { return mLength; }
  uint64_t BodyBytes() const { return mBodyBytes; }
  // Why the response failed (empty otherwise).
  const std::string& Error() const { return mError; }

 private:
  enum class State {
    kStatusLine,
    kHeaderLine,
    kBody,         // mRemaining bytes
    kChunkSize,
    kChunkData,    // mRemaining bytes of the chunk
    kChunkEnd,     // the line break after a chunk
    kTrailer,
    kBodyToClose,
    kDone,
    kFailed,
  };

  bool Fail(const char* why);
  // Collects one line (without its line break) into mLine; false while it
  // is incomplete. |*used| counts the bytes taken.
  bool TakeLine(const char* data, size_t length, size_t* used);
  bool OnLine();
  bool OnStatusLine();
  bool OnHeaderLine();
  bool OnHeadEnd();
  bool OnChunkSizeLine();
  // Hands body bytes to |body|; the bytes taken.
  size_t TakeBody(const char* data, size_t length, const BodySink& body);

  State mState = State::kStatusLine;
  const uint64_t mMaxBody;
  std::string mLine;
  size_t mHeadBytes = 0;
  int mHeaders = 0;
  int mInterim = 0;
  int mStatus = 0;
  int mLineStatus = 0;  // the status of the head being read
  bool mHasLength = false;
  bool mChunked = false;
  uint64_t mLength = 0;
  uint64_t mRemaining = 0;
  uint64_t mBodyBytes = 0;
  std::string mError;
};

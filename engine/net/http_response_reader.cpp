/*
 * Decodes a response as a state machine driven by Feed. In the line states TakeLine gathers a line
 * and OnLine hands it to the handler for the state, which picks the next state; in the body states
 * TakeBody passes bytes straight to the sink. The end of the head chooses the framing, and chunked
 * bodies then cycle through size line, data and line break until a zero size leads to the trailer.
 * Any violation ends in kFailed, which is final and keeps the first reason.
 */
#include "engine/net/http_response_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/net/http_text.h"

using http_text::EqualsIgnoringCase;
using http_text::IsTokenChar;
using http_text::Trimmed;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for other characters is what ends the digit loop of OnChunkSizeLine.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

HttpResponseReader::HttpResponseReader(uint64_t maxBody) : mMaxBody(maxBody) {}

// Returns false so that a handler can record the reason and leave in one statement.
bool HttpResponseReader::Fail(const char* why) {
  if (mState != State::kFailed) mError = why;
  mState = State::kFailed;
  return false;
}

bool HttpResponseReader::Feed(const char* data, size_t length, const BodySink& body) {
  size_t at = 0;
  while (at < length) {
    switch (mState) {
      case State::kDone:
        return true;
      case State::kFailed:
        return false;
      case State::kBody:
      case State::kChunkData:
      case State::kBodyToClose:
        // On failure TakeBody reports all bytes as taken, so the loop ends and the final return
        // gives the failure.
        at += TakeBody(data + at, length - at, body);
        break;
      default: {
        size_t used = 0;
        const bool complete = TakeLine(data + at, length - at, &used);
        at += used;
        // TakeLine also returns false when it failed; the kFailed case or the return after the
        // loop then reports it.
        if (!complete) break;  // the rest of the line comes with later bytes
        if (!OnLine()) return false;
        mLine.clear();
        break;
      }
    }
  }
  return !Failed();
}

// Must be called when the peer closes, since a body without a length or chunks has no other end.
void HttpResponseReader::FeedClose() {
  if (mState == State::kBodyToClose) {
    mState = State::kDone;
  } else if (mState != State::kDone) {
    Fail("the connection closed before the response ended");
  }
}

bool HttpResponseReader::TakeLine(const char* data, size_t length, size_t* used) {
  const char* newline = static_cast<const char*>(std::memchr(data, '\n', length));
  const size_t take = newline ? static_cast<size_t>(newline - data) + 1 : length;
  const size_t content = newline ? take - 1 : take;
  *used = take;
  // Checked before appending, so mLine never exceeds kMaxLine; a CR at the end counts here.
  if (mLine.size() + content > kMaxLine) return Fail("a line is too long");
  // Chunk size lines are left out, as a long body may have very many of them. The count runs on
  // across interim heads and the trailer, so these share one bound.
  if (mState == State::kStatusLine || mState == State::kHeaderLine || mState == State::kTrailer) {
    mHeadBytes += take;
    if (mHeadBytes > kMaxHead) return Fail("the head is too long");
  }
  mLine.append(data, content);
  if (!newline) return false;
  if (!mLine.empty() && mLine.back() == '\r') mLine.pop_back();
  // A lone CR or a NUL inside a line is no HTTP.
  if (mLine.find('\r') != std::string::npos || std::memchr(mLine.data(), '\0', mLine.size())) {
    return Fail("a line holds a control byte");
  }
  return true;
}

bool HttpResponseReader::OnLine() {
  switch (mState) {
    case State::kStatusLine:
      return OnStatusLine();
    case State::kHeaderLine:
      return mLine.empty() ? OnHeadEnd() : OnHeaderLine();
    case State::kChunkSize:
      return OnChunkSizeLine();
    case State::kChunkEnd:
      if (!mLine.empty()) return Fail("a chunk is longer than its size");
      mState = State::kChunkSize;
      return true;
    case State::kTrailer:
      if (mLine.empty()) {
        mState = State::kDone;
      } else if (++mHeaders > kMaxHeaders) {
        return Fail("too many trailer lines");
      }
      return true;
    default:
      return Fail("a line where none belongs");
  }
}

bool HttpResponseReader::OnStatusLine() {
  // "HTTP/1.x NNN" and, after a blank, a reason that is not read.
  const std::string& l = mLine;
  // The shortest valid line has 12 characters, as in "HTTP/1.1 200": the minor version at index 7,
  // a blank at 8 and the status at 9 to 11.
  if (l.size() < 12 || l.compare(0, 7, "HTTP/1.") != 0 || !IsDigit(l[7]) || l[8] != ' ' || !IsDigit(l[9]) ||
      !IsDigit(l[10]) || !IsDigit(l[11]) || (l.size() > 12 && l[12] != ' ')) {
    return Fail("not an HTTP/1 status line");
  }
  mLineStatus = (l[9] - '0') * 100 + (l[10] - '0') * 10 + (l[11] - '0');
  if (mLineStatus < 100) return Fail("not an HTTP/1 status line");
  // Each head starts with clean framing; a length given in an interim response must not apply to
  // the final one.
  mHasLength = false;
  mChunked = false;
  mLength = 0;
  mState = State::kHeaderLine;
  return true;
}

bool HttpResponseReader::OnHeaderLine() {
  if (++mHeaders > kMaxHeaders) return Fail("too many headers");
  const size_t colon = mLine.find(':');
  if (colon == std::string::npos || colon == 0) return Fail("a header without a name");
  for (size_t i = 0; i < colon; ++i) {
    if (!IsTokenChar(mLine[i])) return Fail("a header name holds a blank or a separator");
  }
  const std::string name = mLine.substr(0, colon);
  if (EqualsIgnoringCase(name, "content-length")) {
    const std::string value = Trimmed(mLine, colon + 1);
    // 18 digits stay below 10^18, so the sum cannot overflow 64 bits.
    if (value.empty() || value.size() > 18) return Fail("an unusable Content-Length");
    uint64_t length = 0;
    for (char c : value) {
      if (!IsDigit(c)) return Fail("an unusable Content-Length");
      length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    // A repeated header with the same value is accepted, since it leaves only one reading.
    if (mHasLength && length != mLength) return Fail("two different Content-Length values");
    mHasLength = true;
    mLength = length;
  } else if (EqualsIgnoringCase(name, "transfer-encoding")) {
    const std::string value = Trimmed(mLine, colon + 1);
    if (EqualsIgnoringCase(value, "chunked")) {
      mChunked = true;
    } else if (!EqualsIgnoringCase(value, "identity")) {
      return Fail("a transfer coding this reader does not decode");
    }
  }
  return true;
}

bool HttpResponseReader::OnHeadEnd() {
  if (mLineStatus < 200) {
    if (mLineStatus == 101 || ++mInterim > kMaxInterim) return Fail("an unexpected interim response");
    mState = State::kStatusLine;
    return true;
  }
  // Published only for a final head, so Status stays 0 while interim responses pass.
  mStatus = mLineStatus;
  if (mStatus != 200) {
    mState = State::kDone;
    return true;
  }
  if (mChunked) {
    // Both framings at once leave the body's end open to two readings.
    if (mHasLength) return Fail("both Content-Length and chunked");
    mState = State::kChunkSize;
  } else if (mHasLength) {
    // Refused before the sink has seen a single byte.
    if (mLength > mMaxBody) return Fail("the announced body is too large");
    mRemaining = mLength;
    // A zero length must finish here: kBody only advances when more bytes arrive, and none need
    // follow.
    mState = mLength ? State::kBody : State::kDone;
  } else {
    mState = State::kBodyToClose;
  }
  return true;
}

bool HttpResponseReader::OnChunkSizeLine() {
  size_t i = 0;
  uint64_t size = 0;
  for (; i < mLine.size() && HexValue(mLine[i]) >= 0; ++i) {
    // At most 15 hex digits are taken, which keeps the size below 2^60. "1A" gives 1 * 16 + 10 =
    // 26.
    if (i == 15) return Fail("an unusable chunk size");
    size = size * 16 + static_cast<uint64_t>(HexValue(mLine[i]));
  }
  if (i == 0) return Fail("an unusable chunk size");
  while (i < mLine.size() && (mLine[i] == ' ' || mLine[i] == '\t')) ++i;
  if (i < mLine.size() && mLine[i] != ';') return Fail("an unusable chunk size");
  if (size == 0) {
    mState = State::kTrailer;
    return true;
  }
  // The subtraction cannot wrap, because TakeBody never lets mBodyBytes pass mMaxBody.
  if (size > mMaxBody - mBodyBytes) return Fail("the body is too large");
  mRemaining = size;
  mState = State::kChunkData;
  return true;
}

size_t HttpResponseReader::TakeBody(const char* data, size_t length, const BodySink& body) {
  size_t n = length;
  // Bytes beyond the announced length or the current chunk stay with Feed, which reads them in the
  // next state.
  if (mState != State::kBodyToClose) n = static_cast<size_t>(std::min<uint64_t>(n, mRemaining));
  if (n > mMaxBody - mBodyBytes) {
    Fail("the body is too large");
    return length;
  }
  // Counted before the sink runs, so a piece the sink refuses is included.
  mBodyBytes += n;
  if (body && !body(data, n)) {
    Fail("the body's reader stopped");
    return length;
  }
  // mRemaining has no meaning for a body that ends with the close; only FeedClose finishes it.
  if (mState == State::kBodyToClose) return n;
  mRemaining -= n;
  if (mRemaining == 0) mState = mState == State::kBody ? State::kDone : State::kChunkEnd;
  return n;
}

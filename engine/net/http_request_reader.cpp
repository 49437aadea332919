/*
 * Parses one request head incrementally. Feed cuts the input at line feeds, gathers a line in
 * mLine across calls and hands each complete line to the request-line handler first and to the
 * header handler after that; an empty line then ends the head. Once the state has left kReading,
 * Feed takes no more bytes, so an object serves a single head. The handlers report a failure
 * through Fail and a false return, which ends the loop.
 */
#include "engine/net/http_request_reader.h"

#include <cstring>

#include "engine/net/http_text.h"

using http_text::EqualsIgnoringCase;
using http_text::IsTokenChar;
using http_text::Trimmed;

// The first failure decides the status; a later call cannot replace it.
HttpRequestReader::State HttpRequestReader::Fail(int status) {
  if (mState != State::kFailed) mFailStatus = status;
  mState = State::kFailed;
  return mState;
}

HttpRequestReader::State HttpRequestReader::Feed(const char* data, size_t length, size_t* used) {
  size_t at = 0;
  while (at < length && mState == State::kReading) {
    const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', length - at));
    const size_t take = newline ? static_cast<size_t>(newline - (data + at)) + 1 : length - at;
    const size_t content = newline ? take - 1 : take;
    at += take;
    const size_t maxLine = mInRequestLine ? kMaxRequestLine : kMaxHeaderLine;
    // The line break's CR counts towards neither bound.
    if (mLine.size() + content > maxLine + 1) {
      // Checked before the append, so a peer that sends no line break cannot grow mLine beyond
      // 1025 bytes: 1024 of content and a possible CR.
      Fail(mInRequestLine ? 414 : 431);
      break;
    }
    // Line breaks and blank lines count too, so an endless run of blank lines before the request
    // still ends in a 431.
    mHeadBytes += take;
    if (mHeadBytes > kMaxHead) {
      Fail(431);
      break;
    }
    mLine.append(data + at - take, content);
    // The partial line stays in mLine and the next call continues it.
    if (!newline) break;
    if (!mLine.empty() && mLine.back() == '\r') mLine.pop_back();
    // The CR is gone now, so the exact bound applies: 1025 bytes that did not end in a CR passed
    // the first check and fail here.
    if (mLine.size() > maxLine) {
      Fail(mInRequestLine ? 414 : 431);
      break;
    }
    if (mLine.find('\r') != std::string::npos || std::memchr(mLine.data(), '\0', mLine.size())) {
      Fail(400);
      break;
    }
    if (mInRequestLine) {
      // Blank lines before a request are allowed (after a body-less one).
      if (!mLine.empty() && !OnRequestLine()) break;
    } else if (mLine.empty()) {
      // Decided only at the end of the head, because a keep-alive header may arrive on any line
      // before it.
      if (mHttp10 && !mKeepAlive) mWantsClose = true;
      mState = State::kDone;
    } else if (!OnHeaderLine()) {
      break;
    }
    mLine.clear();
  }
  *used = at;
  return mState;
}

bool HttpRequestReader::OnRequestLine() {
  // METHOD SP target SP HTTP/1.x
  const size_t first = mLine.find(' ');
  // A missing first blank is passed on as npos; searching from npos + 1 would wrap round to the
  // start of the line.
  const size_t second = first == std::string::npos ? first : mLine.find(' ', first + 1);
  if (first == std::string::npos || first == 0 || second == std::string::npos ||
      mLine.find(' ', second + 1) != std::string::npos) {
    Fail(400);
    return false;
  }
  mMethod = mLine.substr(0, first);
  for (char c : mMethod) {
    if (!IsTokenChar(c)) {
      Fail(400);
      return false;
    }
  }
  // For "GET /a?b HTTP/1.1" the blanks are at 3 and 8, so the target is the 4 characters from
  // index 4, "/a?b", and the path becomes "/a".
  const std::string target = mLine.substr(first + 1, second - first - 1);
  const std::string version = mLine.substr(second + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    Fail(400);
    return false;
  }
  if (target.empty() || target[0] != '/') {
    Fail(400);
    return false;
  }
  for (char c : target) {
    // Without the unsigned cast, bytes from 0x80 up could compare as negative and be refused as
    // control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      Fail(400);
      return false;
    }
  }
  mPath = target.substr(0, target.find('?'));
  mHttp10 = version == "HTTP/1.0";
  mInRequestLine = false;
  return true;
}

bool HttpRequestReader::OnHeaderLine() {
  if (++mHeaders > kMaxHeaders) {
    Fail(431);
    return false;
  }
  const size_t colon = mLine.find(':');
  if (colon == std::string::npos || colon == 0) {
    Fail(400);
    return false;
  }
  for (size_t i = 0; i < colon; ++i) {
    if (!IsTokenChar(mLine[i])) {
      Fail(400);
      return false;
    }
  }
  const std::string name = mLine.substr(0, colon);
  if (EqualsIgnoringCase(name, "range")) {
    // Two Range headers leave the span open to two readings.
    if (mHasRange) {
      Fail(400);
      return false;
    }
    mHasRange = true;
    mRange = Trimmed(mLine, colon + 1);
  } else if (EqualsIgnoringCase(name, "connection")) {
    const std::string value = Trimmed(mLine, colon + 1);
    if (EqualsIgnoringCase(value, "close")) mWantsClose = true;
    if (EqualsIgnoringCase(value, "keep-alive")) mKeepAlive = true;
  } else if (EqualsIgnoringCase(name, "content-length")) {
    const std::string value = Trimmed(mLine, colon + 1);
    // "0", "000" and an empty value mean no body; any other character, even a non-digit, counts as
    // one.
    if (value.find_first_not_of('0') != std::string::npos) mHasBody = true;
  } else if (EqualsIgnoringCase(name, "transfer-encoding")) {
    mHasBody = true;
  }
  return true;
}

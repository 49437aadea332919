// The head of an HTTP/1.x request read as it arrives, in pieces of any
// size, for the file-push server. The peer is a stranger: the request line,
// every header line, the whole head and the number of headers are bounded
// to what a file fetch needs, and the work is linear in the bytes given
// (plain byte logic, no recursion, no regular expression). Only the headers
// the server acts on are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HttpRequestReader {
 public:
  // The request line carries "/<file id>"; a header line a short value.
  static constexpr size_t kMaxRequestLine = 1024;
  static constexpr size_t kMaxHeaderLine = 1024;
  static constexpr size_t kMaxHead = 8192;
  static constexpr int kMaxHeaders = 32;

  enum class State { kReading, kDone, kFailed };

  // Takes the next |length| bytes of the connection; |*used| is set to the
  // bytes that belong to this head (the rest is the next request's).
  State Feed(const char* data, size_t length, size_t* used);
  State GetState() const { return mState; }

  // Once failed: the status that says why (400, 414 or 431).
  int FailStatus() const { return mFailStatus; }

  // Once done:
  const std::string& Method() const { return mMethod; }
  // The request target up to any query.
  const std::string& Path() const { return mPath; }
  bool HasRange() const { return mHasRange; }
  const std::string& Range() const { return mRange; }
  // HTTP/1.0 without "Connection: keep-alive", or "Connection: close".
  bool WantsClose() const { return mWantsClose; }
  // A body follows the head (Content-Length above 0 or a transfer coding):
  // the server reads no request bodies, so it answers and closes.
  bool HasBody() const { return mHasBody; }

 private:
  State Fail(int status);
  bool OnRequestLine();
  bool OnHeaderLine();

  State mState = State::kReading;
  std::string mLine;
  size_t mHeadBytes = 0;
  int mHeaders = 0;
  bool mInRequestLine = true;
  int mFailStatus = 0;
  std::string mMethod;
  std::string mPath;
  bool mHttp10 = false;
  bool mHasRange = false;
  std::string mRange;
  bool mWantsClose = false;
  bool mKeepAlive = false;
  bool mHasBody = false;
};

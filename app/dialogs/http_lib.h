// The update road's URL transport over WinINet: one URL into a file or into
// memory, with progress reports. One object per thread, used by that thread
// only; its 1 MiB read buffer lives on the heap, not in the thread's frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HttpLib {
 public:
  // Transfer states (also the values of progress reports).
  enum State : int {
    kNotStarted = 0,
    kTransferring = 4,
    kComplete = 6,
    kFailed = 7,
  };
  static constexpr uint32_t kBufferSize = 1048576;

  // (transport, state, value): (0, 0) when the transfer starts, (4, progress)
  // after each read, then (final state, 0).
  using ProgressCallback = std::function<void(HttpLib* transport, int state, int value)>;

  HttpLib();

  // State 0, no lengths, no target, no callback.
  void Reset();
  void SetTargetPath(const std::wstring& path) { mTargetPath = path; }
  void SetProgressCallback(const ProgressCallback& callback) { mCallback = callback; }

  // Transfers |url|; true when it completed. Without a target path the body
  // is kept in memory (Body), at most kBufferSize - 1 bytes; a longer body
  // fails. Only an answer with status 200 counts; a connection that ends
  // before the announced length, a failed read or a failed write fails;
  // without an announced length the body ends at the end of the data.
  bool Download(const std::wstring& url);

  // Progress in 1/10000 of the announced length (at most 10000); -1 when
  // the server announced none.
  int GetProgress() const;

  int GetState() const { return mState; }
  uint32_t GetTotalLength() const { return mTotalLength; }
  uint32_t GetReceived() const { return mReceived; }
  const std::string& Body() const { return mBody; }

 private:
  void Report(int state, int value);

  int mState = kNotStarted;
  std::vector<char> mBuffer;
  uint32_t mTotalLength = 0;
  uint32_t mReceived = 0;
  std::wstring mTargetPath;
  ProgressCallback mCallback;
  std::string mBody;
};

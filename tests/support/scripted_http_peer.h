// A receiver's file server at its worst, byte for byte: a peer on
// 127.0.0.1 that takes connections one after the other, reads each request
// head and answers with the pieces it was given, pausing after each, then
// closes. Long status lines, lying lengths and bytes that trickle are
// written exactly as the test scripts them.
//
// Bounded: every pause is cut short by Stop (or the destructor), and a
// peer that stops reading ends the answer.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

class ScriptedHttpPeer {
 public:
  struct Piece {
    std::string bytes;
    int pauseMs = 0;  // after the bytes
  };

  explicit ScriptedHttpPeer(std::vector<Piece> answer);
  ~ScriptedHttpPeer();
  ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
  ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

  bool Start();
  void Stop();
  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;
  int Requests() const { return mRequests; }
  // The head of the last request, as it arrived.
  std::string LastRequest() const;
  // Whether the client closed its side before the whole answer was written.
  bool ClientLeftEarly() const { return mLeftEarly; }

  // An answer of |status| with |body| and a Content-Length.
  static std::vector<Piece> Answer(int status, const std::string& body);

 private:
  void Loop();
  void Serve(SOCKET client);
  bool Pause(int ms) const;

  std::vector<Piece> mAnswer;
  SOCKET mListen = INVALID_SOCKET;
  int mPort = 0;
  std::thread mThread;
  std::atomic<bool> mRunning{false};
  std::atomic<int> mRequests{0};
  std::atomic<bool> mLeftEarly{false};
  mutable std::mutex mLock;
  std::string mLastRequest;  // guarded by mLock
};

}  // namespace fake

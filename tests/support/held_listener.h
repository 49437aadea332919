// A listener on 127.0.0.1 whose accept queue is filled by connections of
// its own, so that a further connect to it stays in its handshake (the
// system drops it and tries again later) until Release.
#pragma once

#include <winsock2.h>

#include <vector>

namespace fake {

class HeldListener {
 public:
  HeldListener();
  ~HeldListener();
  HeldListener(const HeldListener&) = delete;
  HeldListener& operator=(const HeldListener&) = delete;

  // Waits until a connect to this listener, other than the filler's own,
  // is held in its handshake; false when none came within timeoutMs.
  bool WaitForHeldConnect(int timeoutMs);
  // Empties the queue; the held connect gets in with its next try.
  void Release();
  // The next connection to arrive within timeoutMs (after Release).
  SOCKET Accept(int timeoutMs);

  sockaddr_in address{};
  bool held = false;  // the queue is full: connects from now on wait

 private:
  // Connects to this listener the system shows in their handshake.
  int HeldConnects() const;

  SOCKET mListener = INVALID_SOCKET;
  int mHeldFillers = 0;
  std::vector<SOCKET> mFillers;
  std::vector<SOCKET> mAccepted;
};

}  // namespace fake

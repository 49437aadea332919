// Helpers of the file-share tests: a temporary folder, files of known bytes,
// the payload cipher done here with OpenSSL apart from the program's, and
// the program's control connection to a fake receiver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <winsock2.h>

namespace fake {
class FakeReceiver;
}

namespace fstest {

using Bytes = std::vector<uint8_t>;

// Winsock started for the scope (declared first, so it ends last).
class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockScope() { WSACleanup(); }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
};

// The program's control connection (network mode) to |receiver|, which is
// started on loopback with its automatic handshake; closed with the scope.
// Ready() tells whether the handshake finished in time (messages are
// dispatched while waiting, so UI tasks keep running).
class ReceiverLink {
 public:
  explicit ReceiverLink(fake::FakeReceiver& receiver);
  ~ReceiverLink();
  ReceiverLink(const ReceiverLink&) = delete;
  ReceiverLink& operator=(const ReceiverLink&) = delete;
  bool Ready() const { return mReady; }

 private:
  fake::FakeReceiver& mReceiver;
  bool mReady = false;
};

// The form object behind a native window (the window keeps it in its user
// data), for forms that the code under test made itself.
template <typename Form>
Form* FormOf(HWND hwnd);

// A fresh folder under the temporary folder (trailing backslash), removed
// with its files at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& Path() const { return mPath; }
  // Writes |content| to Path() + name; returns the full path.
  std::wstring Write(const std::wstring& name, const Bytes& content) const;

 private:
  std::wstring mPath;
};

// A client connection to 127.0.0.1:|port| from |from| (a loopback
// address) that stays open between requests, as a receiver's does.
class KeptConnection {
 public:
  explicit KeptConnection(int port, const char* from = "127.0.0.1");
  ~KeptConnection();
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // Sends |request| and reads one answer: its head and the Content-Length
  // bytes after it, or what comes until the close or a 5 s silence.
  std::string Exchange(const std::string& request);

 private:
  SOCKET mSocket = INVALID_SOCKET;
  bool mConnected = false;
};

// |size| bytes of a pattern that differs from offset to offset.
Bytes Pattern(size_t size, uint32_t seed = 1);
Bytes ReadWholeFile(const std::wstring& path);
bool FileExists(const std::wstring& path);

// AES-256-CTR decryption under the program's payload key of one chunk
// (16-byte IV, then ciphertext); false when the chunk is shorter than an IV.
bool DecryptChunk(const Bytes& chunk, Bytes* plain);

// Waits (bounded, polling every 10 ms and dispatching this thread's
// messages) until |predicate| holds.
template <typename Predicate>
bool WaitFor(Predicate predicate, int timeoutMs = 10000);

}  // namespace fstest

#include <winsock2.h>
#include <windows.h>

#include "ui/core/window.h"

template <typename Form>
Form* fstest::FormOf(HWND hwnd) {
  return hwnd ? dynamic_cast<Form*>(reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
              : nullptr;
}

template <typename Predicate>
bool fstest::WaitFor(Predicate predicate, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    if (predicate()) return true;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return predicate();
}

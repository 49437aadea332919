// A reverse-casting session for the window tests: the casting session's
// control connection (recordManager's tvClient) connected to the fake
// receiver on loopback, the fake streaming its pattern, and helpers to look
// at the window on the Xvfb screen and to click into it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/fake_receiver.h"
#include "tests/support/fake_reverse_stream.h"

namespace test {

// Generous bounds: the machine may be busy with other builds.
constexpr int kSessionWaitMs = 30000;

class ReverseSession {
 public:
  // The receiver's screen (and stream) size; version 80 enables the toolbar.
  ReverseSession(int width, int height, uint32_t receiverVersion = 80);
  ~ReverseSession();

  bool Connected() const { return mConnected; }
  fake::FakeReceiver& Fake() { return *mFake; }

  bool MakePresenter();
  bool StartMirror();  // TYPE_TV_MIRROR_SIZE with the receiver's size
  // Encodes and sends pattern pictures [first, last].
  bool SendPictures(int first, int last);
  // A new stream, as the receiver starts one for every reverse session: the
  // next picture is an IDR with its parameter sets.
  void RestartStream();
  // The reverse window once it is shown (null on time-out).
  HWND WaitForWindow(int timeoutMs = kSessionWaitMs);
  // Waits until the window shows pattern picture n; the last reading is
  // left in *seen (-1 when the cells disagree).
  bool WaitForScreenPattern(HWND window, int n, int* seen, int timeoutMs = kSessionWaitMs);
  // Mouse press and release at a client point, as the window's messages,
  // with the pointer moved there.
  static void Click(HWND window, int x, int y);

  // The payloads of the messages of a type the fake received so far.
  std::vector<fake::Bytes> Payloads(uint16_t type) const;
  std::optional<fake::Message> WaitFor(uint16_t type, size_t count = 1,
                                       int timeoutMs = kSessionWaitMs);

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  int mWidth;
  int mHeight;
  std::unique_ptr<fake::FakeReceiver> mFake;
  std::unique_ptr<fake::ReverseStreamEncoder> mEncoder;
  bool mConnected = false;
};

// Builds a 16-byte pointer payload as the receiver reads it.
fake::Bytes PointerBytes(uint32_t x, uint32_t y);

// Whether the window's client point (x, y) shows want (0xRRGGBB) within 5 s;
// a failure names what it showed.
::testing::AssertionResult ShowsColourAt(HWND window, int x, int y, uint32_t want);

}  // namespace test

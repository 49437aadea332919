#include "tests/engine/media/reverse/reverse_session.h"

#include <windowsx.h>

#include <cstring>

#include "engine/media/record_manager.h"
#include "engine/net/receiver_state.h"
#include "tests/support/screen_shot.h"

namespace {

// Under load, Wine now and then deadlocks a screen grab (BitBlt, as these
// tests read the window's picture) against its Direct3D presentation on the
// window's thread. These tests draw with SDL's GDI renderer; the reverse
// casting journey sees the program's own renderer on the screen.
const bool g_gdiRenderer = ::SetEnvironmentVariableW(L"SDL_RENDER_DRIVER", L"software") != FALSE;

}  // namespace

namespace test {


fake::Bytes PointerBytes(uint32_t x, uint32_t y) {
  fake::Bytes b;
  fake::PutBe32(b, x);
  fake::PutBe32(b, y);
  fake::PutBe32(b, 0);
  fake::PutBe32(b, 0);
  return b;
}

ReverseSession::ReverseSession(int width, int height, uint32_t receiverVersion)
    : mWidth(width), mHeight(height), mFake(std::make_unique<fake::FakeReceiver>()) {
  RestartStream();
  if (!mEncoder->ok() || !mFake->Start(0)) return;
  fake::HandshakeOptions handshake;
  handshake.version = receiverVersion;
  mFake->SetAutoHandshake(handshake);
  TVClient& client = recordManager.tvClient;
  client.SetUserName(L"tester");
  if (!client.ConnectTo(mFake->Address())) return;
  for (int i = 0; i < kSessionWaitMs / 10; ++i) {
    if (client.Ready() && client.ServerInfoReceived() && mFake->CountOf(36869) > 0) {
      mConnected = true;
      break;
    }
    Sleep(10);
  }
}

ReverseSession::~ReverseSession() {
  recordManager.ReleaseH264Player();
  recordManager.tvClient.Close(true);
  mFake->Stop();
  g_presenterState = 2;
}

bool ReverseSession::MakePresenter() {
  if (!mFake->Send(fake::kTypeIsSpeaker, {})) return false;
  for (int i = 0; i < kSessionWaitMs / 10; ++i) {
    if (g_presenterState.load() == 1) return true;
    Sleep(10);
  }
  return false;
}

bool ReverseSession::StartMirror() {
  return fake::SendTvMirrorSize(mFake.get(), static_cast<uint32_t>(mWidth),
                                static_cast<uint32_t>(mHeight));
}

void ReverseSession::RestartStream() {
  fake::ReverseStreamEncoder::Options options;
  options.width = mWidth;
  options.height = mHeight;
  options.keyint = 60;
  mEncoder = std::make_unique<fake::ReverseStreamEncoder>(options);
}

bool ReverseSession::SendPictures(int first, int last) {
  for (int i = first; i <= last; ++i) {
    // Some messages are split into packet fragments on the wire.
    if (!fake::SendReverseUnits(mFake.get(), mEncoder->EncodePattern(i), i % 2 ? 16384 : 0)) {
      return false;
    }
  }
  return true;
}

HWND ReverseSession::WaitForWindow(int timeoutMs) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  // Where OpenGL has no pixel format (Wine without its 32-bit GL drivers) the
  // player's first native window is replaced at once, by SDL's fallback and
  // its renderer: only a window that is still the one found a moment later
  // counts.
  HWND candidate = nullptr;
  while (GetTickCount64() < until) {
    HWND window = FindWindowW(nullptr, L"TV-Mirror");
    if (window && IsWindowVisible(window)) {
      if (window == candidate) return window;
      candidate = window;
      Sleep(250);
      continue;
    }
    candidate = nullptr;
    Sleep(20);
  }
  return nullptr;
}


bool ReverseSession::WaitForScreenPattern(HWND window, int n, int* seen, int timeoutMs) {
  return fake::WaitForScreenPattern(window, n, seen, timeoutMs);
}

void ReverseSession::Click(HWND window, int x, int y) {
  // The pointer there first, as a user's is: the window's library takes a
  // press's place from the last move, and a move the system makes from
  // where the pointer really is (over the window) may come between the
  // posted ones.
  POINT screen{x, y};
  ClientToScreen(window, &screen);
  SetCursorPos(screen.x, screen.y);
  const LPARAM at = MAKELPARAM(x, y);
  PostMessageW(window, WM_MOUSEMOVE, 0, at);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, 0, at);
}

std::vector<fake::Bytes> ReverseSession::Payloads(uint16_t type) const {
  std::vector<fake::Bytes> out;
  for (const fake::Message& m : mFake->MessagesOfType(type)) out.push_back(m.payload);
  return out;
}

std::optional<fake::Message> ReverseSession::WaitFor(uint16_t type, size_t count, int timeoutMs) {
  return mFake->WaitForMessage(type, timeoutMs, count);
}

::testing::AssertionResult ShowsColourAt(HWND window, int x, int y, uint32_t want) {
  fake::Rgb seen{};
  if (fake::WaitForClientPixel(window, x, y, want, &seen)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows " << int(seen.r) << ","
                                       << int(seen.g) << "," << int(seen.b) << ", not " << std::hex
                                       << (want & 0xFFFFFF);
}

}  // namespace test

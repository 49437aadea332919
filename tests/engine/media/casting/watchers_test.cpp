// The cursor and slideshow watchers of a casting run, on the Xvfb screen and
// against the fake receiver: the pointer's position, the bytes of a colour
// and of a monochrome cursor, and a stand-in "powerpnt.exe" going full screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/capture_state.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"
#include "tests/engine/media/casting/cast_receiver.h"
#include "tests/engine/media/casting/pattern_window.h"
#include "tests/engine/net/session/ui_stand_ins.h"

namespace {

using test::CastReceiver;

uint32_t LE32(const fake::Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A full-screen foreground window whose thread keeps showing one cursor.
class CursorWindow {
 public:
  explicit CursorWindow(HCURSOR cursor) : mCursor(cursor) {
    mThread = std::thread([this] { Loop(); });
    while (!mReady.load()) Sleep(1);
  }
  ~CursorWindow() {
    if (HWND wnd = mWnd.load()) PostMessageW(wnd, WM_CLOSE, 0, 0);
    mThread.join();
  }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CursorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    } else if ((message == WM_SETCURSOR || message == WM_TIMER) && self) {
      SetCursor(self->mCursor);
      return TRUE;
    } else if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  void Loop() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VzTestCursorWindow";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"cursor", WS_POPUP | WS_VISIBLE, 0, 0,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                               nullptr, wc.hInstance, this);
    mWnd = wnd;
    SetForegroundWindow(wnd);
    SetCursor(mCursor);
    SetTimer(wnd, 1, 30, nullptr);
    mReady = true;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  HCURSOR mCursor;
  std::atomic<HWND> mWnd{nullptr};
  std::atomic<bool> mReady{false};
  std::thread mThread;
};

class Watchers : public ::testing::Test {
 protected:
  void SetUp() override {
    g_receiverEdition = 2;
    rm.mMainWnd = recorder.hwnd();
    rm.mScreenRecoder.mNotifyWnd = recorder.hwnd();
    rm.mScreenRecoder.mDxgiFailed = true;
    rm.SetResolution(1280, 720);
    rm.SetWatcherTimings(100, 5, 200);
    rm.mAudioCaster.SetAudioEnable(0);
    ASSERT_TRUE(rx.Connect(&rm.tvClient));
  }
  void TearDown() override {
    rm.StopRecord(0);
    rm.tvClient.Close(true);
    g_receiverEdition = 0;
  }
  // The image message of the given size and hot spot, if one came.
  bool FindImage(uint32_t w, uint32_t hx, uint32_t hy, fake::Bytes* out, int timeoutMs) {
    return rx.fake.WaitUntil(
        [&](const std::vector<fake::Message>& all) {
          for (const fake::Message& m : all) {
            if (m.type != TYPE_CURSOR_IMAGE || m.payload.size() < 32) continue;
            if (LE32(m.payload, 12) == w && LE32(m.payload, 4) == hx && LE32(m.payload, 8) == hy) {
              *out = m.payload;
              return true;
            }
          }
          return false;
        },
        timeoutMs);
  }

  RecordManager& rm = recordManager;
  MessageRecorderWindow recorder;
  CastReceiver rx{false, true};
};

TEST_F(Watchers, PointerMovesArriveAsPositionsInScreenCoordinates) {
  rm.StartRecord(0);
  ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_VIDEO_FRAME, 30000).has_value());
  SetCursorPos(300, 400);
  Sleep(300);
  SetCursorPos(100, 200);
  const int sw = GetSystemMetrics(SM_CXSCREEN);
  const int sh = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_TRUE(rx.fake.WaitUntil(
      [&](const std::vector<fake::Message>& all) {
        for (const fake::Message& m : all) {
          if (m.type == TYPE_CURSOR_POS && m.payload.size() == 16 && LE32(m.payload, 0) == 100 &&
              LE32(m.payload, 4) == 200) {
            EXPECT_EQ(LE32(m.payload, 8), static_cast<uint32_t>(sw));
            EXPECT_EQ(LE32(m.payload, 12), static_cast<uint32_t>(sh));
            return true;
          }
        }
        return false;
      },
      10000));
  SetCursorPos(50, 0);  // the top row is never sent
  Sleep(500);
  rm.StopRecord(0);
  for (const fake::Message& m : rx.fake.MessagesOfType(TYPE_CURSOR_POS)) {
    ASSERT_EQ(m.payload.size(), 16u);
    EXPECT_NE(LE32(m.payload, 4), 0u);
  }
}

TEST_F(Watchers, ColourAndMonochromeCursorsGiveTheirImageBytes) {
  // Colour: 32 x 32 opaque pixels with a known pattern, hot spot (5, 6).
  std::vector<uint32_t> colour(32 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) colour[y * 32 + x] = 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | 0x40;
  }
  void* bits = nullptr;
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP colourBmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(colourBmp, nullptr);
  std::memcpy(bits, colour.data(), colour.size() * 4);
  std::vector<uint8_t> zeroMask(32 * 32 / 8, 0);
  HBITMAP maskBmp = CreateBitmap(32, 32, 1, 1, zeroMask.data());
  ICONINFO info{FALSE, 5, 6, maskBmp, colourBmp};
  HCURSOR colourCursor = CreateIconIndirect(&info);
  ASSERT_NE(colourCursor, nullptr);
  DeleteObject(colourBmp);
  DeleteObject(maskBmp);

  // Monochrome 32 x 32 (mask 32 x 64): left half transparent; right half
  // white in the top rows, black below. Hot spot (7, 8).
  std::vector<uint8_t> andPlane(128), xorPlane(128);
  for (int y = 0; y < 32; ++y) {
    andPlane[y * 4 + 0] = andPlane[y * 4 + 1] = 0xFF;
    xorPlane[y * 4 + 2] = xorPlane[y * 4 + 3] = y < 16 ? 0xFF : 0x00;
  }
  HCURSOR monoCursor = CreateCursor(GetModuleHandleW(nullptr), 7, 8, 32, 32, andPlane.data(),
                                    xorPlane.data());
  ASSERT_NE(monoCursor, nullptr);

  rm.StartRecord(0);
  ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_VIDEO_FRAME, 30000).has_value());
  fake::Bytes image;
  {
    CursorWindow window(colourCursor);
    SetCursorPos(600, 500);
    ASSERT_TRUE(FindImage(32, 5, 6, &image, 10000)) << "no image of the colour cursor";
  }
  ASSERT_EQ(image.size(), 4128u);
  EXPECT_EQ(LE32(image, 0), 1u);
  EXPECT_EQ(LE32(image, 16), 32u);
  EXPECT_EQ(LE32(image, 20), 4096u);
  EXPECT_EQ(LE32(image, 24), 32u);
  EXPECT_EQ(LE32(image, 28), 0u);
  for (int i = 0; i < 32 * 32; ++i) {
    ASSERT_EQ(LE32(image, 32 + i * 4), colour[i]) << "pixel " << i;
  }

  {
    CursorWindow window(monoCursor);
    SetCursorPos(610, 510);
    ASSERT_TRUE(FindImage(32, 7, 8, &image, 10000)) << "no image of the monochrome cursor";
  }
  ASSERT_EQ(image.size(), 4128u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint32_t want = x < 16 ? 0u : (y < 16 ? 0xFFFFFFFFu : 0xFF000000u);
      ASSERT_EQ(LE32(image, 32 + (y * 32 + x) * 4), want) << x << "," << y;
    }
  }
  rm.StopRecord(0);
  DestroyCursor(colourCursor);
  DestroyCursor(monoCursor);
}

TEST_F(Watchers, FullScreenPowerpntSendsOneStartAndOneEnd) {
  rm.StartRecord(0);
  ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_VIDEO_FRAME, 30000).has_value());
  Sleep(500);
  EXPECT_EQ(rx.fake.CountOf(TYPE_PPT_STATE), 0u);

  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring exe(path);
  exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"powerpnt.exe";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  const auto on = rx.fake.WaitForMessage(TYPE_PPT_STATE, 20000);
  ASSERT_TRUE(on.has_value());
  ASSERT_EQ(on->payload.size(), 4u);
  EXPECT_EQ(LE32(on->payload, 0), 1u);
  Sleep(800);  // several watcher periods: still one
  EXPECT_EQ(rx.fake.CountOf(TYPE_PPT_STATE), 1u);

  HWND show = FindWindowW(L"VzTestSlideShow", nullptr);
  ASSERT_NE(show, nullptr);
  PostMessageW(show, WM_CLOSE, 0, 0);
  WaitForSingleObject(pi.hProcess, 20000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  const auto off = rx.fake.WaitForMessage(TYPE_PPT_STATE, 20000, 2);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(LE32(off->payload, 0), 0u);
  Sleep(800);
  EXPECT_EQ(rx.fake.CountOf(TYPE_PPT_STATE), 2u);
}

}  // namespace

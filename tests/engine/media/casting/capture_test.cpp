// The GDI capture for real on the Xvfb screen: the desktop, one window
// through PrintWindow, a window larger than any fixed pool, and the window
// state messages.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/media/capture_state.h"
#include "engine/media/screen_recoder.h"
#include "engine/net/receiver_state.h"
#include "engine/net/tv_window_messages.h"
#include "tests/engine/media/casting/capture_run.h"
#include "tests/engine/media/casting/pattern_window.h"
#include "tests/engine/net/session/ui_stand_ins.h"

namespace {

// WM_COMMAND ids posted to the recorder window (it keeps WM_USER and above
// only), caught by subclassing it.
std::atomic<WPARAM> g_lastCommand{0};
WNDPROC g_recorderProc = nullptr;

LRESULT CALLBACK CommandCatcher(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_lastCommand = wParam;
  return CallWindowProcW(g_recorderProc, hwnd, message, wParam, lParam);
}

using test::CaptureRun;
using test::CapturedPicture;
using test::PatternLayout;
using test::PatternWindow;

// BT.601 limited range, as libyuv converts.
struct Expected {
  int y, u, v;
};
constexpr Expected kRed{82, 90, 240};
constexpr Expected kGreen{145, 54, 34};
constexpr Expected kBlue{41, 240, 110};

void ExpectColours(const CapturedPicture& p) {
  const Expected colours[3] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    const double fx = PatternLayout::ColourX(i);
    const double fy = PatternLayout::kColourY;
    EXPECT_NEAR(p.YAt(fx, fy), colours[i].y, 4) << "block " << i;
    EXPECT_NEAR(p.UAt(fx, fy), colours[i].u, 4) << "block " << i;
    EXPECT_NEAR(p.VAt(fx, fy), colours[i].v, 4) << "block " << i;
  }
}

// The counter bits of a picture; false when a block is neither black nor
// white.
bool ReadCounter(const CapturedPicture& p, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < PatternLayout::kBits; ++i) {
    const int y = p.YAt(PatternLayout::BitX(i), PatternLayout::kBitY);
    if (y > 60 && y < 190) return false;
    v = (v << 1) | (y >= 190 ? 1u : 0u);
  }
  *value = v;
  return true;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_receiverEdition = 2;  // an edition with window casting
    g_windowToastsClosed = true;
    m_nDisplay = 0;
    capturer.mNotifyWnd = recorder.hwnd();
  }
  void TearDown() override { g_receiverEdition = 0; }

  // Captures one window (PrintWindow) and waits for `pictures` pictures.
  ::testing::AssertionResult CaptureWindow(const PatternWindow& window, CaptureRun* run,
                                           size_t pictures) {
    if (!window.WaitPainted(0, 5000)) return ::testing::AssertionFailure() << "never painted";
    capturer.mDxgiFailed = true;
    capturer.mCaptureMode = 2;
    capturer.mShareWnd = window.hwnd();
    run->Start();
    if (!run->WaitPictures(pictures, 15000)) return ::testing::AssertionFailure() << "no pictures";
    return ::testing::AssertionSuccess();
  }

  MessageRecorderWindow recorder;
  ScreenRecoder capturer;
};

TEST_F(CaptureTest, DesktopPicturesShowThePatternAtTheEncodedSize) {
  const int sw = GetSystemMetrics(SM_CXSCREEN);
  const int sh = GetSystemMetrics(SM_CYSCREEN);
  PatternWindow window(0, 0, sw, sh, 40);
  ASSERT_TRUE(window.WaitPainted(3, 5000));
  capturer.mSuggestWidth = 1280;
  capturer.mSuggestHeight = 720;
  int32_t ew, eh;
  ASSERT_TRUE(ScreenRecoder::ComputeYuvSize(sw, sh, 1280, 720, &ew, &eh));

  CaptureRun run(&capturer);
  run.Start();  // desktop duplication is tried first; Wine has none
  ASSERT_TRUE(run.WaitPictures(10, 20000));
  run.Stop();
  EXPECT_TRUE(capturer.mDxgiFailed.load());
  EXPECT_TRUE(recorder.WaitFor(WM_CAPTURE_MODE, 1, 2000));

  const auto pictures = run.Pictures();
  ASSERT_GE(pictures.size(), 10u);
  uint32_t first = 0, last = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const CapturedPicture& p = pictures[i];
    ASSERT_EQ(p.width, ew);
    ASSERT_EQ(p.height, eh);
    uint32_t counter = 0;
    ASSERT_TRUE(ReadCounter(p, &counter)) << "picture " << i;
    if (i == 0) first = counter;
    EXPECT_GE(counter, last) << "pictures come in order";
    last = counter;
  }
  EXPECT_GT(last, first) << "the pattern moved while it was captured";
  ExpectColours(pictures.back());
}

TEST_F(CaptureTest, OddSizedWindowThroughPrintWindowKeepsItsChromaEdge) {
  PatternWindow window(100, 80, 641, 361, 0);
  CaptureRun run(&capturer);
  ASSERT_TRUE(CaptureWindow(window, &run, 3));
  run.Stop();
  const CapturedPicture p = run.Pictures().back();
  EXPECT_EQ(p.width, 642);
  EXPECT_EQ(p.height, 362);
  ExpectColours(p);
  // Blue block's right edge in the last chroma columns would be torn with
  // chroma rows of width / 2.
  EXPECT_NEAR(p.UAt(0.99, 0.5), 128, 6);
  uint32_t counter = 1;
  ASSERT_TRUE(ReadCounter(p, &counter));
  EXPECT_EQ(counter, 0u);
}

TEST_F(CaptureTest, WindowLargerThanTheOldFixedPoolIsCapturedWhole) {
  PatternWindow window(0, 0, 4000, 2200, 0);
  RECT rc{};
  ASSERT_TRUE(GetClientRect(window.hwnd(), &rc));
  ASSERT_GT(rc.right, 3850) << "the window manager shrank the window";
  CaptureRun run(&capturer);
  ASSERT_TRUE(CaptureWindow(window, &run, 2));
  run.Stop();
  const CapturedPicture p = run.Pictures().back();
  int32_t ew, eh;
  ASSERT_TRUE(ScreenRecoder::ComputeYuvSize(rc.right, rc.bottom, 1920, 1080, &ew, &eh));
  EXPECT_EQ(p.width, ew);
  EXPECT_EQ(p.height, eh);
  ExpectColours(p);
}

TEST_F(CaptureTest, MinimisedWindowPausesWithOneNoticeAndClosingEndsTheCapture) {
  PatternWindow window(200, 150, 640, 360, 0);
  CaptureRun run(&capturer);
  ASSERT_TRUE(CaptureWindow(window, &run, 2));

  g_recorderProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      recorder.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CommandCatcher)));
  ShowWindowAsync(window.hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(recorder.WaitFor(WM_WINDOW_MINIMIZED, 1, 5000));
  Sleep(300);  // several cycles while minimised
  const size_t whileMinimised = run.Count();
  Sleep(500);
  EXPECT_EQ(run.Count(), whileMinimised) << "no pictures while minimised";
  EXPECT_EQ(recorder.Count(WM_WINDOW_MINIMIZED), 1u);

  ShowWindowAsync(window.hwnd(), SW_RESTORE);
  ASSERT_TRUE(recorder.WaitFor(WM_CLOSE_WINDOW_TOAST, 1, 5000));
  ASSERT_TRUE(run.WaitPictures(whileMinimised + 2, 10000));

  PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitEnded(10000)) << "the capture ends when the window is gone";
  EXPECT_EQ(run.Result(), ScreenRecoder::kPassStopped);
  EXPECT_TRUE(capturer.mWindowGone.load());
  ASSERT_TRUE(recorder.WaitFor(WM_TV_STOP_MIRROR, 1, 5000));
  for (const PostedMessage& m : recorder.Messages()) {
    if (m.message == WM_TV_STOP_MIRROR) {
      EXPECT_EQ(m.wParam, 0u);
    }
  }
  for (int i = 0; i < 200 && g_lastCommand.load() != 1040; ++i) Sleep(10);
  EXPECT_EQ(g_lastCommand.load(), 1040u);
  EXPECT_EQ(recorder.Count(WM_WINDOW_MINIMIZED), 1u);
}

}  // namespace

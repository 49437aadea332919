// The program's duplication code, DUPLICATIONMANAGER and the capture's
// duplication pass, against the stand-in for dxgi.dll and d3d11.dll: the
// COM calls, the staging copy and its padded rows, the outputs' desktop
// coordinates, rotation and every failure the capture must survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/duplication_manager.h"
#include "engine/media/picture_turn.h"
#include "engine/media/screen_recoder.h"
#include "engine/media/yuv_frame.h"
#include "tests/engine/media/dxgi_road/pattern_screen.h"
#include "tests/support/media/display_change.h"
#include "tests/support/media/duplication_first_recoder.h"
#include "tests/platform/dxgi_standin/standin_setup.h"

namespace {

// The pixels of an upright picture of the output that are not pattern n's
// at their place on the screen; the first three are reported.
int WrongPixels(const DesktopPicture& picture, const RECT& output, int n) {
  int wrong = 0;
  for (int y = 0; y < output.bottom - output.top; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(picture.pixels + static_cast<size_t>(y) * picture.stride);
    for (int x = 0; x < output.right - output.left; ++x) {
      if ((row[x] & 0xFFFFFF) != dxgi_road::PatternPixel(n, output.left + x, output.top + y) && wrong++ < 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << row[x];
      }
    }
  }
  return wrong;
}

// Duplicates output 0, whose sizes must be w x h upright and whose rotation
// the given one, and acquires its first picture.
void DuplicateAndAcquire(DUPLICATIONMANAGER* manager, int w, int h, int rotation) {
  ASSERT_EQ(manager->InitializeDx(0), kFrameOk);
  EXPECT_EQ(manager->Rotation(), rotation);
  EXPECT_EQ(manager->Width(), w);
  EXPECT_EQ(manager->Height(), h);
  EXPECT_EQ(manager->FrameWidth(), w);
  EXPECT_EQ(manager->FrameHeight(), h);
  bool timedOut = true;
  ASSERT_EQ(manager->GetFrame(&timedOut), kFrameOk);
  ASSERT_FALSE(timedOut) << "the first acquire always has a picture";
}

class DuplicationRoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen.Show(3));
    ASSERT_TRUE(screen.SettlePointer({700, 400}));
  }

  dxgi_standin::ControlFile control;
  dxgi_road::PatternScreen screen{3};
};

// The picture is the output's part of the screen, pixel for pixel, whatever
// the rows' padding and wherever the output lies on the desktop.
TEST_F(DuplicationRoad, PicturesAreTheOutputsPixelsThroughPaddedRows) {
  const struct {
    const char* name;
    std::string control;
    RECT output;
    int padding;
  } cases[] = {
      {"the whole screen", "", {0, 0, 1920, 1080}, 64},
      {"an output of 1366 x 768, rows padded to 6144 bytes", "output=0,0,1366,768\nrow_padding=680\n",
       {0, 0, 1366, 768}, 680},
      {"an output away from the desktop's corner, rows unpadded", "output=400,300,1040,780\nrow_padding=0\n",
       {400, 300, 1040, 780}, 0},
      {"a monitor at 150 %: its desktop coordinates say 1280 x 720, its mode 1920 x 1080",
       "output=0,0,1920,1080,0,150\n", {0, 0, 1920, 1080}, 64},
      {"a 10-bit mode: the desktop image is B8G8R8A8 still", "mode_format=r10g10b10a2\n", {0, 0, 1920, 1080}, 64},
      {"an HDR mode", "mode_format=r16g16b16a16_float\n", {0, 0, 1920, 1080}, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control.Set(c.control);
    DUPLICATIONMANAGER manager;
    const int w = c.output.right - c.output.left, h = c.output.bottom - c.output.top;
    ASSERT_NO_FATAL_FAILURE(DuplicateAndAcquire(&manager, w, h, DXGI_MODE_ROTATION_IDENTITY));
    EXPECT_TRUE(dxgi_standin::Loaded());
    bool timedOut = false;
    const DesktopPicture picture = manager.Picture();
    ASSERT_NE(picture.pixels, nullptr);
    EXPECT_EQ(picture.stride, w * 4 + c.padding);
    EXPECT_EQ(WrongPixels(picture, c.output, 3), 0);

    // A still desktop: the wait times out and the last picture stays readable.
    ASSERT_EQ(manager.GetFrame(&timedOut), kFrameOk);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(manager.Picture().pixels, picture.pixels);
    // The next change is the next picture.
    ASSERT_TRUE(screen.Show(4));
    ASSERT_EQ(manager.GetFrame(&timedOut), kFrameOk);
    ASSERT_FALSE(timedOut);
    const uint32_t* first = reinterpret_cast<const uint32_t*>(manager.Picture().pixels);
    EXPECT_EQ(first[0] & 0xFFFFFF, dxgi_road::PatternPixel(4, c.output.left, c.output.top));
    manager.Release();
    ASSERT_TRUE(screen.Show(3));
  }
}

// A turned output (a monitor on its side) gives its image as the mode holds
// it; the duplication's size is the desktop's, upright, and its picture,
// turned back, is the output's pixels.
TEST_F(DuplicationRoad, ATurnedOutputsPictureTurnedUprightIsItsPixels) {
  for (int rotation : {DXGI_MODE_ROTATION_ROTATE90, DXGI_MODE_ROTATION_ROTATE180, DXGI_MODE_ROTATION_ROTATE270}) {
    SCOPED_TRACE(testing::Message() << "DXGI_MODE_ROTATION " << rotation);
    control.Set("output=100,50,1060,590\nrotation=" + std::to_string(rotation) + "\n");
    DUPLICATIONMANAGER manager;
    const int w = 960, h = 540;
    ASSERT_NO_FATAL_FAILURE(DuplicateAndAcquire(&manager, w, h, rotation));
    std::vector<uint8_t> upright(static_cast<size_t>(w) * h * 4);
    TurnUpright(manager.Picture(), w, h, rotation, upright.data());
    EXPECT_EQ(WrongPixels({upright.data(), w * 4}, RECT{100, 50, 1060, 590}, 3), 0);
  }
}

TEST_F(DuplicationRoad, TheExtendedScreenTakesTheSecondOutput) {
  control.Set("output=0,0,1280,1080\noutput=1280,0,1920,1080\n");
  DUPLICATIONMANAGER manager;
  ASSERT_EQ(manager.InitializeDx(1), kFrameOk);
  EXPECT_EQ(manager.DisplayIndex(), 1);
  EXPECT_EQ(manager.Width(), 640);
  bool timedOut = true;
  ASSERT_EQ(manager.GetFrame(&timedOut), kFrameOk);
  const uint32_t* first = reinterpret_cast<const uint32_t*>(manager.Picture().pixels);
  EXPECT_EQ(first[0] & 0xFFFFFF, dxgi_road::PatternPixel(3, 1280, 0));
}

// Each failure of the duplication gets the result the capture acts on.
TEST_F(DuplicationRoad, FailuresGetTheirResults) {
  const struct {
    const char* name;
    std::string control;
    int init;  // InitializeDx's result
    int frame;  // GetFrame's after the first picture, when init succeeded
  } cases[] = {
      {"duplication unsupported", "duplicate_error=unsupported\n", kFrameUnsupported, 0},
      {"Direct3D on another adapter than the screen's", "process_adapter=1\n", kFrameUnsupported, 0},
      {"no access to the desktop", "duplicate_error=access_denied\n", kFrameExpectedError, 0},
      {"session disconnected", "duplicate_error=session_disconnected\n", kFrameExpectedError, 0},
      {"no device", "device_error=fail\n", kFrameUnexpectedError, 0},
      {"access lost", "fail_after=1,access_lost\n", kFrameOk, kFrameAccessLost},
      {"desktop switch", "fail_after=1,desktop_switch\n", kFrameOk, kFrameAccessLost},
      {"device removed", "fail_after=1,device_removed\n", kFrameOk, kFrameExpectedError},
      {"device hung: a reason of its own", "fail_after=1,device_hung\n", kFrameOk, kFrameUnexpectedError},
      {"a plain failure", "fail_after=1,fail\n", kFrameOk, kFrameUnexpectedError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control.Set(c.control);
    DUPLICATIONMANAGER manager;
    ASSERT_EQ(manager.InitializeDx(0), c.init);
    if (c.init != kFrameOk) continue;
    bool timedOut = true;
    ASSERT_EQ(manager.GetFrame(&timedOut), kFrameOk);
    EXPECT_EQ(manager.GetFrame(&timedOut), c.frame);
    EXPECT_FALSE(timedOut);
  }
}

// A second duplicator: the same process's or another's.
TEST_F(DuplicationRoad, ASecondDuplicatorIsRefused) {
  DUPLICATIONMANAGER first;
  ASSERT_EQ(first.InitializeDx(0), kFrameOk);
  DUPLICATIONMANAGER second;
  EXPECT_EQ(second.InitializeDx(0), kFrameUnexpectedError) << "E_INVALIDARG: already duplicating";
  first.Release();
  EXPECT_EQ(second.InitializeDx(0), kFrameOk) << "a released duplication frees its output";
}

// The message of a refused duplication (as many duplicators as the system
// allows) belongs to the window the capture reports to, so that it stays in
// front of it whatever is activated after it; not to a minimised one, which
// would hide it.
BOOL CALLBACK FindMessageOfThisProcess(HWND wnd, LPARAM found) {
  wchar_t cls[16] = {}, title[16] = {};
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != GetCurrentProcessId() || !GetClassNameW(wnd, cls, 16) || wcscmp(cls, L"#32770") != 0 ||
      !GetWindowTextW(wnd, title, 16) || wcscmp(title, L"Error") != 0) {
    return TRUE;
  }
  *reinterpret_cast<HWND*>(found) = wnd;
  return FALSE;
}

HWND MessageOfThisProcess() {
  HWND found = nullptr;
  EnumWindows(FindMessageOfThisProcess, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Handles this thread's messages (the box's thread sends to its owner) until
// done() or the deadline; done()'s last answer.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 50)),
                              QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

TEST_F(DuplicationRoad, TheRefusalMessageIsOwnedByTheCastingWindow) {
  control.Set("duplicate_error=not_currently_available\n");
  const struct {
    const char* name;
    int show;
    bool owned;
  } cases[] = {
      {"the window shown", SW_SHOWNORMAL, true},
      {"the window minimised", SW_SHOWMINNOACTIVE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = CreateWindowExW(0, L"STATIC", L"Casting", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, c.show);
    {
      DUPLICATIONMANAGER manager(window);
      EXPECT_EQ(manager.InitializeDx(0), kFrameUnexpectedError);
    }
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = MessageOfThisProcess()) != nullptr; }, 10000))
        << "the message is shown";
    EXPECT_EQ(GetWindow(box, GW_OWNER), c.owned ? window : nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil([] { return MessageOfThisProcess() == nullptr; }, 10000)) << "it closes with its OK";
    DestroyWindow(window);
  }
}

struct Seen {
  std::atomic<int> count{0};
  int stopAfter = 4;
};

int32_t Look(ScreenRecoder*, YuvFrame*, void* user) {
  auto* s = static_cast<Seen*>(user);
  return ++s->count >= s->stopAfter ? -1 : 0;
}

// The capture's duplication pass: pictures from the stand-in, or GDI for
// good after a failure that does not heal.
TEST_F(DuplicationRoad, TheCaptureRunsOnDuplicationUntilAFailureHandsItToGdi) {
  const struct {
    const char* name;
    std::string control;
    bool failed;  // the capture went over to GDI
  } cases[] = {
      {"duplication all along", "", false},
      {"a turned output", "rotation=2\n", false},
      {"a 10-bit mode", "mode_format=r10g10b10a2\n", false},
      {"no device", "device_error=fail\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control.Set(c.control);
    DuplicationFirstRecoder capturer;
    capturer.mSuggestWidth = 960;
    capturer.mSuggestHeight = 540;
    Seen seen;
    seen.stopAfter = 12;
    std::thread painter([&] {
      // Pictures change under the capture, so the duplication has new ones.
      for (int n = 5; seen.count.load() < seen.stopAfter; ++n) screen.Show(n % 2 ? 5 : 6);
    });
    capturer.StartRecorder(&Look, &seen);
    painter.join();
    EXPECT_EQ(seen.count.load(), 12);
    EXPECT_EQ(capturer.mDxgiFailed.load(), c.failed);
    EXPECT_EQ(capturer.gdiPasses.load() > 0, c.failed);
    control.Set("");
  }
}

// Waits up to timeoutMs for done(); the milliseconds it took, or -1.
template <typename Done>
int64_t MsUntil(Done done, DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (done()) return static_cast<int64_t>(GetTickCount64() - start);
    if (GetTickCount64() - start >= timeoutMs) return -1;
    Sleep(10);
  }
}

// The capture of a screen whose pattern changes all the time (so a
// duplication has new pictures), on threads of its own until the object
// ends.
class RunningCapture {
 public:
  explicit RunningCapture(dxgi_road::PatternScreen& screen) {
    capturer.mSuggestWidth = 960;
    capturer.mSuggestHeight = 540;
    seen.stopAfter = 1 << 30;  // the test stops the capture
    mPainter = std::thread([this, &screen] {
      for (int n = 5; mPaint.load(); ++n) screen.Show(n % 2 ? 5 : 6);
    });
    mCapture = std::thread([this] { capturer.StartRecorder(&Look, &seen); });
  }
  ~RunningCapture() {
    capturer.RequestStop();
    mCapture.join();
    mPaint = false;
    mPainter.join();
  }

  DuplicationFirstRecoder capturer;
  Seen seen;

 private:
  std::atomic<bool> mPaint{true};
  std::thread mPainter;
  std::thread mCapture;
};

// A failure that heals (the secure desktop of a lock, a mode change, a
// duplication refused at the start): GDI pictures while it
// lasts, duplicating tried again only now and then, and pictures from a new
// duplication soon after it heals.
TEST_F(DuplicationRoad, TheCaptureDuplicatesAgainWhenTheFailureHeals) {
  const struct {
    const char* name;
    std::string atStart;  // the control when the capture starts
    std::string failure;  // then, once pictures come from duplication
    std::string healed;   // then, once GDI gives the pictures
    int width;            // the duplicated output's width afterwards
  } cases[] = {
      {"a lock and an unlock", "", "secure_desktop=1\n", "", 1920},
      {"a mode change: the output as it is now", "", "output=0,0,1280,720\n", "output=0,0,1280,720\n", 1280},
      {"the monitor turned on its side: the output as it is now", "", "rotation=2\n", "rotation=2\n", 1920},
      {"duplication refused at the start", "secure_desktop=1\n", "", "", 1920},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(control.Set(c.atStart));
    standin::Status before = dxgi_standin::OwnStatus();
    RunningCapture running(screen);
    DuplicationFirstRecoder& capturer = running.capturer;
    Seen& seen = running.seen;

    if (c.atStart.empty()) {
      EXPECT_GE(MsUntil([&] { return dxgi_standin::OwnStatus().pictures >= before.pictures + 3; }, 10000), 0)
          << "pictures come from duplication";
      before = dxgi_standin::OwnStatus();
      EXPECT_TRUE(control.Set(c.failure));
    }
    // Judged by the count of GDI passes, which stays: a mode change heals
    // at the first try, and its GDI pass may be over before a loaded
    // machine runs this thread again.
    EXPECT_GE(MsUntil([&] { return capturer.gdiPasses.load() > 0; }, 10000), 0) << "the capture goes over to GDI";
    const int onGdi = seen.count.load();
    EXPECT_GE(MsUntil([&] { return seen.count.load() >= onGdi + 5; }, 10000), 0) << "GDI pictures come meanwhile";
    const bool refusing = c.failure == "secure_desktop=1\n" || !c.atStart.empty();
    if (refusing) {
      // While the failure lasts, duplicating is tried now and then, not for
      // each picture: at most six tries in three seconds.
      const standin::Status failing = dxgi_standin::OwnStatus();
      Sleep(3000);
      EXPECT_LE(dxgi_standin::OwnStatus().refused - failing.refused, 6);
      EXPECT_TRUE(capturer.mGdiPass.load());
      EXPECT_EQ(dxgi_standin::OwnStatus().made, before.made) << "the stand-in refused every try";
    }

    EXPECT_TRUE(control.Set(c.healed));
    const standin::Status atHeal = dxgi_standin::OwnStatus();
    const int64_t took = MsUntil(
        [&] {
          const standin::Status now = dxgi_standin::OwnStatus();
          return now.made > before.made && now.pictures >= atHeal.pictures + 3 && !capturer.mGdiPass.load();
        },
        10000);
    EXPECT_GE(took, 0) << "pictures from a new duplication";
    // The try after the heal duplicates: at most one still under way when
    // the failure healed was refused. (How long the pictures took to come
    // is the host's: a loaded one took six seconds.)
    EXPECT_LE(dxgi_standin::OwnStatus().refused - atHeal.refused, 1) << "the first try after the heal duplicates";
    EXPECT_FALSE(capturer.mDxgiFailed.load());
    EXPECT_EQ(capturer.PrintScreenWidth.load(), c.width);
    const int onDuplication = seen.count.load();
    EXPECT_GE(MsUntil([&] { return seen.count.load() >= onDuplication + 5; }, 10000), 0)
        << "and they reach the capture's callback";
  }
}

// A hybrid laptop whose driver puts the program on the other adapter:
// duplication is unsupported for as long as that lasts, so it is not tried
// on a timer; once the display changes it is tried again.
TEST_F(DuplicationRoad, AnUnsupportedDuplicationIsTriedAgainAfterADisplayChange) {
  ASSERT_TRUE(control.Set("process_adapter=1\n"));
  const standin::Status before = dxgi_standin::OwnStatus();
  RunningCapture running(screen);
  DuplicationFirstRecoder& capturer = running.capturer;
  EXPECT_GE(MsUntil([&] { return capturer.gdiPasses.load() > 0; }, 10000), 0) << "the capture goes over to GDI";
  EXPECT_GE(MsUntil([&] { return dxgi_standin::OwnStatus().refused > before.refused; }, 10000), 0);
  const standin::Status refused = dxgi_standin::OwnStatus();
  const int onGdi = running.seen.count.load();
  // Three seconds hold the back-off's first three tries of a failure that
  // heals (250, 750 and 1750 ms after it): none comes for this one. How
  // many GDI pictures a loaded host makes meanwhile is its own: they are
  // waited for.
  Sleep(3000);
  EXPECT_GE(MsUntil([&] { return running.seen.count.load() >= onGdi + 5; }, 10000), 0)
      << "GDI pictures come meanwhile";
  EXPECT_EQ(dxgi_standin::OwnStatus().refused, refused.refused) << "no try while nothing changed";
  EXPECT_TRUE(capturer.mDxgiFailed.load());

  // The driver's profile changed and the display with it.
  EXPECT_TRUE(control.Set(""));
  test_display::DisplayChanged();
  const int64_t took = MsUntil(
      [&] {
        const standin::Status now = dxgi_standin::OwnStatus();
        return now.made > before.made && now.pictures >= refused.pictures + 3 && !capturer.mGdiPass.load();
      },
      10000);
  EXPECT_GE(took, 0) << "pictures from a new duplication";
  EXPECT_FALSE(capturer.mDxgiFailed.load());
}

}  // namespace

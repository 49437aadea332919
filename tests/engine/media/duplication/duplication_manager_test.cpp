#include "engine/media/duplication_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/devices/display_manager.h"
#include "engine/media/capture_state.h"
#include "tests/support/media/fed_frame_source.h"

namespace {

DXGI_OUTPUT_DESC OutputShowing(uintptr_t monitor, const wchar_t* name) {
  DXGI_OUTPUT_DESC desc{};
  desc.Monitor = reinterpret_cast<HMONITOR>(monitor);
  wcsncpy(desc.DeviceName, name, 31);
  return desc;
}

}  // namespace

TEST(DuplicationManager, ChooseDisplayTable) {
  struct Case {
    int32_t current, captureMode, count, chosen;
    bool clamped;
  };
  const Case cases[] = {
      {0, 0, 1, 0, false}, {1, 0, 2, 1, false},
      {0, 1, 2, 1, false},  // extended screen: the second output
      {0, 1, 1, 0, false},  // only one output: it stays
      {5, 0, 2, 0, true},   {-1, 0, 2, 0, true}, {5, 1, 2, 1, true},
      {0, 0, 0, 0, true},   // no outputs at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " mode " << c.captureMode << " of " << c.count);
    bool clamped = false;
    EXPECT_EQ(DUPLICATIONMANAGER::ChooseDisplay(c.current, c.captureMode, c.count, &clamped),
              c.chosen);
    EXPECT_EQ(clamped, c.clamped);
  }
}

// The output of a monitor is found wherever the system enumerates it; the
// display choice's index stands only when no output shows the monitor.
TEST(DuplicationManager, MatchOutputTable) {
  // Adapter by adapter: a second physical monitor first, the primary on the
  // second adapter, the room's display last.
  const std::vector<DXGI_OUTPUT_DESC> outputs = {
      OutputShowing(0x20, L"\\\\.\\DISPLAY2"),
      OutputShowing(0x10, L"\\\\.\\DISPLAY1"),
      OutputShowing(0x30, L"\\\\.\\DISPLAY3"),
  };
  struct Case {
    const char* name;
    uintptr_t monitor;
    const wchar_t* device;
    int32_t fallback, chosen;
  };
  const Case cases[] = {
      {"the primary on the second adapter", 0x10, L"\\\\.\\DISPLAY1", 0, 1},
      {"the extended display enumerated last", 0x30, L"\\\\.\\DISPLAY3", 1, 2},
      {"by handle alone", 0x20, L"", 1, 0},
      {"by device name alone, in any case", 0, L"\\\\.\\display3", 0, 2},
      {"a handle of no output, its name matches", 0x99, L"\\\\.\\DISPLAY2", 1, 0},
      {"a monitor no output shows: the display choice", 0x99, L"\\\\.\\DISPLAY9", 1, 1},
      {"no monitor found: the display choice", 0, L"", 1, 1},
      {"no device name at all", 0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DUPLICATIONMANAGER::MatchOutput(outputs, reinterpret_cast<HMONITOR>(c.monitor), c.device,
                                              c.fallback),
              c.chosen);
  }
  EXPECT_EQ(DUPLICATIONMANAGER::MatchOutput({}, reinterpret_cast<HMONITOR>(0x10), L"x", 1), 1)
      << "no outputs: the display choice";
}

// The pointer on a monitor's picture: a monitor at 150 % beside one at
// 100 % has its rectangle scaled down for the program, its picture not.
TEST(CaptureState, PointOnPictureTable) {
  struct Case {
    const char* name;
    POINT pt;
    RECT monitor;
    int32_t pictureW, pictureH;
    bool on;
    int32_t x, y;
  };
  const Case cases[] = {
      {"same scale, right of the primary", {1920 + 100, 50}, {1920, 0, 3840, 1080}, 1920, 1080, true, 100, 50},
      {"150 %: 1280 x 720 of the program's, 1920 x 1080 pixels", {1920 + 640, 360}, {1920, 0, 3200, 720},
       1920, 1080, true, 960, 540},
      {"the monitor's last pixel", {3199, 719}, {1920, 0, 3200, 720}, 1920, 1080, true, 1918, 1078},
      {"a monitor above the primary", {100, -500}, {0, -1080, 1920, 0}, 1920, 1080, true, 100, 580},
      {"left of the monitor", {1919, 10}, {1920, 0, 3840, 1080}, 1920, 1080, false, 0, 0},
      {"below the monitor", {2000, 1080}, {1920, 0, 3840, 1080}, 1920, 1080, false, 0, 0},
      {"no picture yet", {2000, 10}, {1920, 0, 3840, 1080}, 0, 1080, false, 0, 0},
      {"an empty monitor", {2000, 10}, {1920, 0, 1920, 1080}, 1920, 1080, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t x = -1, y = -1;
    EXPECT_EQ(PointOnPicture(c.pt, c.monitor, c.pictureW, c.pictureH, &x, &y), c.on);
    if (c.on) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }
}

// The extended display's size is its monitor's now, not as it was found: a
// mode change after the enumeration is what the GDI grab looks for.
TEST(CaptureState, ExtDisplaySizeIsTheMonitorsNow) {
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(primary, &info));
  const RECT real = info.rcMonitor;
  const struct {
    const char* name;
    HMONITOR monitor;
    int32_t width, height;
  } cases[] = {
      {"a monitor whose mode changed since", primary, real.right - real.left, real.bottom - real.top},
      {"a monitor a display change took away", reinterpret_cast<HMONITOR>(0x7ff0), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MONITORINFOEXW found = info;
    found.rcMonitor = RECT{real.left, real.top, real.left + 640, real.top + 480};
    SetExtMonitor(c.monitor, found);
    int32_t w = -1, h = -1;
    ExtDisplaySize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  ClearExtMonitor();
}

// An enumeration that finds no monitor right of the primary screen says so:
// the one found before a display change is not kept.
TEST(CaptureState, AnEnumerationWithoutExtendedDisplayForgetsTheOldOne) {
  ExtMonitorInfo now;
  ASSERT_TRUE(FindExtMonitor(&now));
  ASSERT_EQ(now.monitor, nullptr) << "this test's desktop has the primary screen alone";
  MONITORINFOEXW gone{};
  gone.cbSize = sizeof(gone);
  gone.rcMonitor = RECT{1920, 0, 3840, 1080};
  wcscpy(gone.szDevice, L"\\\\.\\DISPLAY2");
  SetExtMonitor(reinterpret_cast<HMONITOR>(0x7ff0), gone);
  ASSERT_EQ(EnumExtMonitor(), 0);
  EXPECT_EQ(GetExtMonitor().monitor, nullptr);
  int32_t w = 0, h = 0;
  ExtDisplaySize(&w, &h);
  EXPECT_EQ(w, g_extDisplayWidth.load()) << "the size is the display topology's again";
  EXPECT_EQ(h, g_extDisplayHeight.load());
}

TEST(DuplicationManager, ClassifyTable) {
  const HRESULT output[] = {DXGI_ERROR_NOT_FOUND, 0};
  const HRESULT duplication[] = {DXGI_ERROR_DEVICE_REMOVED, E_ACCESSDENIED,
                                 DXGI_ERROR_UNSUPPORTED, DXGI_ERROR_SESSION_DISCONNECTED, 0};
  const HRESULT frame[] = {DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_ACCESS_LOST, 0};
  struct Case {
    const char* name;
    HRESULT hr;
    bool haveDevice;
    HRESULT reason;
    const HRESULT* list;
    int result;
  };
  const Case cases[] = {
      {"output missing", DXGI_ERROR_NOT_FOUND, false, S_OK, output, 1},
      {"no duplication in this system", E_NOTIMPL, true, S_OK, duplication, 2},
      {"duplication unsupported", DXGI_ERROR_UNSUPPORTED, true, S_OK, duplication, 1},
      {"access lost", DXGI_ERROR_ACCESS_LOST, true, S_OK, frame, 1},
      {"device reset remaps to removed", E_FAIL, true, DXGI_ERROR_DEVICE_RESET, frame, 1},
      {"out of memory remaps to removed", E_FAIL, true, E_OUTOFMEMORY, frame, 1},
      {"other removal reason replaces hr", DXGI_ERROR_ACCESS_LOST, true,
       DXGI_ERROR_DRIVER_INTERNAL_ERROR, frame, 2},
      {"reason ignored without device", E_FAIL, false, DXGI_ERROR_DEVICE_RESET, frame, 2},
      {"plain failure", E_FAIL, true, S_OK, frame, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DUPLICATIONMANAGER::Classify(c.hr, c.haveDevice, c.reason, c.list), c.result);
  }
}

// Wine has no desktop duplication: the manager says so with an unexpected
// error, shows nothing and leaves the capture to GDI.
TEST(DuplicationManager, InitializeFailsWhereThereIsNoDuplication) {
  DUPLICATIONMANAGER manager;
  manager.SetDisplayIndex(7);
  EXPECT_EQ(manager.InitializeDx(0), kFrameUnexpectedError);
  EXPECT_EQ(manager.DisplayIndex(), 0);
  EXPECT_EQ(manager.FrameWidth(), 0);
  bool timedOut = true;
  EXPECT_EQ(manager.GetFrame(&timedOut), kFrameUnexpectedError);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(manager.Picture().pixels, nullptr);
  manager.Release();
}

TEST(FedFrameSource, ServesWhatItIsFedInOrder) {
  FedFrameSource source(4, 2);
  source.SetWait(std::chrono::milliseconds(20));
  ASSERT_EQ(source.InitializeDx(0), kFrameOk);
  std::vector<uint8_t> picture(4 * 2 * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i + 1);
  source.PushPicture(picture);
  source.PushTimeout();
  source.PushResult(kFrameAccessLost);

  auto served = [&] {
    const DesktopPicture p = source.Picture();
    return p.pixels ? std::vector<uint8_t>(p.pixels, p.pixels + p.stride * 2) : std::vector<uint8_t>{};
  };
  EXPECT_TRUE(served().empty()) << "no picture before the first";
  bool timedOut = true;
  EXPECT_EQ(source.GetFrame(&timedOut), kFrameOk);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(served(), picture);
  // A wait and a failure keep the last picture readable.
  EXPECT_EQ(source.GetFrame(&timedOut), kFrameOk);
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(source.GetFrame(&timedOut), kFrameAccessLost);
  EXPECT_EQ(served(), picture);
  // Nothing fed: a timeout after the wait.
  EXPECT_EQ(source.GetFrame(&timedOut), kFrameOk);
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(source.FramesServed(), 1);
  source.Release();
  EXPECT_EQ(source.Releases(), 1);
}

TEST(FedFrameSource, SmallerFrameReadsItsOwnRows) {
  FedFrameSource source(8, 4);
  source.SetFrameSize(4, 2);
  EXPECT_EQ(source.FrameWidth(), 4);
  EXPECT_EQ(source.FrameHeight(), 2);
  EXPECT_EQ(source.RowPitch(), 16);
  source.PushPicture(std::vector<uint8_t>(8 * 4 * 4, 0x55));  // larger than the frame
  bool timedOut = false;
  ASSERT_EQ(source.GetFrame(&timedOut), kFrameOk);
  const DesktopPicture picture = source.Picture();
  ASSERT_NE(picture.pixels, nullptr);
  EXPECT_EQ(picture.stride, 16);
  for (int i = 0; i < 16 * 2; ++i) EXPECT_EQ(picture.pixels[i], 0x55) << i;
}

// Short pictures and padded rows: the rows read are always FrameHeight()
// rows RowPitch() apart, never past what was fed.
TEST(FedFrameSource, ServesPaddedRowsWholeAndShortPicturesZeroFilled) {
  FedFrameSource source(6, 3);
  source.SetRowPitch(32);  // 24 bytes of pixels, 8 of padding
  std::vector<uint8_t> rows(32 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i + 1);
  source.PushPicture(rows);
  source.PushPicture(std::vector<uint8_t>(10, 0x77));  // short
  bool timedOut = false;
  ASSERT_EQ(source.GetFrame(&timedOut), kFrameOk);
  DesktopPicture picture = source.Picture();
  ASSERT_NE(picture.pixels, nullptr);
  EXPECT_EQ(picture.stride, 32);
  EXPECT_EQ(std::vector<uint8_t>(picture.pixels, picture.pixels + rows.size()), rows);
  ASSERT_EQ(source.GetFrame(&timedOut), kFrameOk);
  picture = source.Picture();
  for (int i = 0; i < 32 * 3; ++i) EXPECT_EQ(picture.pixels[i], i < 10 ? 0x77 : 0) << i;
}

TEST(FedFrameSource, ExtendedScreenTakesTheSecondOutput) {
  FedFrameSource source(8, 4);
  source.SetOutputCount(2);
  ASSERT_EQ(source.InitializeDx(1), kFrameOk);
  EXPECT_EQ(source.DisplayIndex(), 1);
  FedFrameSource none(8, 4);
  none.SetOutputCount(0);
  EXPECT_EQ(none.InitializeDx(0), kFrameUnexpectedError);
}

// Receiver input replayed for real on this display: the system's own input
// (SendInput; touch injection where the system has it)
// reaches a test window at the pixel the receiver meant.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/input_injector.h"
#include "tests/support/input_target_window.h"

namespace {

using test::InputTargetWindow;
using test::WindowEvent;

const WindowEvent* Find(const std::vector<WindowEvent>& events, UINT message) {
  for (const WindowEvent& e : events) {
    if (e.message == message) return &e;
  }
  return nullptr;
}

// The whole screen cast at 1280 x 720: the receiver's points scale up to
// the screen's pixels.
class InputOnScreen : public ::testing::Test {
 protected:
  static constexpr int kLeft = 800;
  static constexpr int kTop = 400;

  void SetUp() override {
    screen = SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ASSERT_GE(screen.cx, kLeft + 400);
    ASSERT_GE(screen.cy, kTop + 300);
    ASSERT_TRUE(window.Activate()) << "the test window must take the foreground";
    // The window appeared under the pointer. Under Wine the display reports
    // that (and every earlier pointer warp) a little later, and such a late
    // report puts the pointer back: let them all arrive first.
    window.WaitQuiet(300, 5000);
    ASSERT_TRUE(PlacePointer(POINT{kLeft + 5, kTop + 5}));
    window.WaitQuiet(300, 5000);
    injector.InitTouchInjection();
    window.Clear();
  }
  // Wine keeps its own idea of where the pointer is, shared by every
  // program of the display's desktop, and moves the display's pointer only
  // when input changes that idea. A program of another desktop on the same
  // display (xdotool, a journey's program) moves the display's pointer
  // without Wine knowing: input at the place Wine already believes in then
  // leaves the display's pointer where it was, and GetCursorPos reports the
  // display's pointer once Wine's own position is 100 ms old. So the pointer
  // is put at a known place first, through two moves of which at least one
  // is a change, until Wine reports that place from the display.
  static bool PlacePointer(POINT place) {
    SetCursorPos(place.x + 1, place.y + 1);
    SetCursorPos(place.x, place.y);
    return PointerReadsAt(place);
  }
  // Whether GetCursorPos reads |place| beyond Wine's 100 ms of its own
  // position, that is from the display itself (5 s at most).
  static bool PointerReadsAt(POINT place) {
    DWORD since = GetTickCount();
    for (DWORD start = since; GetTickCount() - start < 5000; Sleep(10)) {
      POINT cursor{};
      if (!GetCursorPos(&cursor) || cursor.x != place.x || cursor.y != place.y) {
        since = GetTickCount();
      } else if (GetTickCount() - since > 250) {
        return true;
      }
    }
    return false;
  }
  InjectionGeometry Geometry() const {
    InjectionGeometry g;
    g.frameWidth = 1280;
    g.frameHeight = 720;
    g.screenWidth = screen.cx;
    g.screenHeight = screen.cy;
    g.primaryWidth = screen.cx;
    g.primaryHeight = screen.cy;
    return g;
  }
  // The receiver point whose screen pixel is (x, y) (exact for the sizes
  // used here).
  int ReceiverX(int x) const { return x * 1280 / screen.cx; }
  int ReceiverY(int y) const { return y * 720 / screen.cy; }

  SIZE screen{};
  InputTargetWindow window{kLeft, kTop, 400, 300};
  InputInjector injector{User32InputSystem(), [this] { return Geometry(); }};
};

TEST_F(InputOnScreen, AReceiverClickLandsOnItsPixel) {
  // Screen pixel (kLeft + 160, kTop + 140) = client pixel (160, 140).
  const int rx = ReceiverX(kLeft + 160);
  const int ry = ReceiverY(kTop + 140);
  ASSERT_EQ(rx * screen.cx / 1280, kLeft + 160) << "pick a screen whose scale is exact";
  ASSERT_EQ(ry * screen.cy / 720, kTop + 140);
  injector.SimulateInput(InputInjector::kDown, rx, ry, 0, 0);
  injector.SimulateInput(InputInjector::kUp, rx, ry, 0, 0);
  const std::vector<WindowEvent> events = window.WaitFor(WM_LBUTTONUP, 1, 10000);
  const WindowEvent* down = Find(events, WM_LBUTTONDOWN);
  const WindowEvent* up = Find(events, WM_LBUTTONUP);
  ASSERT_NE(down, nullptr);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(down->point.x, 160);
  EXPECT_EQ(down->point.y, 140);
  EXPECT_EQ(up->point.x, 160);
  EXPECT_EQ(up->point.y, 140);
  window.WaitQuiet(300, 5000);
  // The display's pointer, moved by Wine for the injected input, is where
  // the click landed.
  const bool there = PointerReadsAt(POINT{kLeft + 160, kTop + 140});
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_TRUE(there) << "the pointer reads " << cursor.x << "," << cursor.y;
}

TEST_F(InputOnScreen, ADragMovesWithTheButtonHeld) {
  const int fromX = ReceiverX(kLeft + 100);
  const int fromY = ReceiverY(kTop + 50);
  const int toX = ReceiverX(kLeft + 190);
  const int toY = ReceiverY(kTop + 185);
  injector.SimulateInput(InputInjector::kDown, fromX, fromY, 0, 0);
  injector.SimulateInput(InputInjector::kMove, toX, toY, 0, 0);
  injector.SimulateInput(InputInjector::kUp, toX, toY, 0, 0);
  const std::vector<WindowEvent> events = window.WaitFor(WM_LBUTTONUP, 1, 10000);
  const WindowEvent* down = Find(events, WM_LBUTTONDOWN);
  const WindowEvent* up = Find(events, WM_LBUTTONUP);
  ASSERT_NE(down, nullptr);
  ASSERT_NE(up, nullptr);
  const POINT from{fromX * screen.cx / 1280 - kLeft, fromY * screen.cy / 720 - kTop};
  const POINT to{toX * screen.cx / 1280 - kLeft, toY * screen.cy / 720 - kTop};
  EXPECT_EQ(down->point.x, from.x);
  EXPECT_EQ(down->point.y, from.y);
  bool draggedThere = false;
  for (const WindowEvent& e : events) {
    draggedThere |= e.message == WM_MOUSEMOVE && e.point.x == to.x && e.point.y == to.y &&
                    (e.wParam & MK_LBUTTON);
  }
  EXPECT_TRUE(draggedThere) << "a move to the end point with the button held";
  EXPECT_EQ(up->point.x, to.x);
  EXPECT_EQ(up->point.y, to.y);
}

TEST_F(InputOnScreen, ALongPressRightClicksWhereThePointerIs) {
  const int rx = ReceiverX(kLeft + 200);
  const int ry = ReceiverY(kTop + 200);
  injector.SimulateInput(InputInjector::kDown, rx, ry, 0, 0);
  injector.SimulateInput(InputInjector::kRightClick, rx, ry, 0, 0);
  injector.SimulateInput(InputInjector::kUp, rx, ry, 0, 0);
  const std::vector<WindowEvent> events = window.WaitFor(WM_RBUTTONUP, 1, 10000);
  const WindowEvent* right = Find(events, WM_RBUTTONDOWN);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->point.x, rx * screen.cx / 1280 - kLeft);
  EXPECT_EQ(right->point.y, ry * screen.cy / 720 - kTop);
  EXPECT_NE(Find(events, WM_RBUTTONUP), nullptr);
}

TEST_F(InputOnScreen, RemoteKeysReachTheFocusedWindow) {
  const uint32_t codes[3] = {61275, 61276, 61278};
  const WPARAM keys[3] = {VK_PRIOR, VK_NEXT, VK_ESCAPE};
  for (uint32_t code : codes) injector.SimulateKey(code);
  const std::vector<WindowEvent> events = window.WaitFor(WM_KEYUP, 3, 10000);
  std::vector<WPARAM> downs;
  std::vector<WPARAM> ups;
  for (const WindowEvent& e : events) {
    if (e.message == WM_KEYDOWN) downs.push_back(e.wParam);
    if (e.message == WM_KEYUP) ups.push_back(e.wParam);
  }
  EXPECT_EQ(downs, std::vector<WPARAM>(keys, keys + 3));
  EXPECT_EQ(ups, std::vector<WPARAM>(keys, keys + 3));
}

TEST(InputOnThisSystem, TouchInjectionOnlyWhereTheSystemHasIt) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const bool present = GetProcAddress(user32, "InitializeTouchInjection") &&
                       GetProcAddress(user32, "InjectTouchInput");
  InputInjector injector(User32InputSystem(), [] { return InjectionGeometry(); });
  injector.InitTouchInjection();
  if (present) {
    EXPECT_NE(injector.GetMode(), InputInjector::kMouse);
  } else {
    EXPECT_EQ(injector.GetMode(), InputInjector::kMouse);
  }
}

}  // namespace

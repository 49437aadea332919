// The injector against a recording input system: touch frames and their
// flags, the choice between touch and mouse, the mouse path with its
// double-tap rule, and the keys.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "engine/media/input_injector.h"
#include "tests/engine/media/input/recording_input_system.h"

namespace {

constexpr int kDown = InputInjector::kDown;
constexpr int kMove = InputInjector::kMove;
constexpr int kUp = InputInjector::kUp;

constexpr uint32_t kAbsolute = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;

// The pixel an absolute mouse coordinate lands on, over a span of pixels.
int Pixel(int32_t coordinate, int span) { return static_cast<int>(coordinate * span >> 16); }

uint64_t Contact(uint32_t id, uint32_t size = 20) {
  return static_cast<uint64_t>(id) | (static_cast<uint64_t>(size) << 32);
}

class Injection : public ::testing::Test {
 protected:
  Injection() {
    geometry.frameWidth = 1280;
    geometry.frameHeight = 720;
    geometry.screenWidth = 1920;
    geometry.screenHeight = 1080;
    geometry.primaryWidth = 1920;
    geometry.primaryHeight = 1080;
  }
  InputInjector& Injector() {
    if (!injector) {
      injector = std::make_unique<InputInjector>(
          system, [this] { return geometry; }, [this] { return tick; });
    }
    return *injector;
  }
  std::vector<RecordedInput> Take() {
    std::vector<RecordedInput> out;
    out.swap(system.calls);
    return out;
  }

  RecordingInputSystem system;
  InjectionGeometry geometry;
  uint32_t tick = 5000;
  std::unique_ptr<InputInjector> injector;
};

struct Seen {
  uint32_t id;
  uint32_t flags;
  int x;
  int y;
};

std::vector<Seen> FrameOf(const RecordedInput& r) {
  std::vector<Seen> seen;
  for (const POINTER_TOUCH_INFO& c : r.contacts) {
    seen.push_back({c.pointerInfo.pointerId, c.pointerInfo.pointerFlags,
                    c.pointerInfo.ptPixelLocation.x, c.pointerInfo.ptPixelLocation.y});
  }
  return seen;
}

bool operator==(const Seen& a, const Seen& b) {
  return a.id == b.id && a.flags == b.flags && a.x == b.x && a.y == b.y;
}

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{id " << s.id << " flags 0x" << std::hex << s.flags << std::dec << " at " << s.x
            << "," << s.y << "}";
}

TEST_F(Injection, TwoFingersTravelTogetherInEveryFrame) {
  Injector().InitTouchInjection();
  EXPECT_EQ(system.lastMaxContacts, 10u);
  Injector().SimulateInput(kDown, 100, 100, 0, Contact(0));
  Injector().SimulateInput(kDown, 400, 200, 0, Contact(3));
  Injector().SimulateInput(kMove, 420, 220, 0, Contact(3));
  Injector().SimulateInput(kUp, 440, 240, 0, Contact(3));
  Injector().SimulateInput(kMove, 110, 100, 0, Contact(0));
  EXPECT_EQ(Injector().GetMode(), InputInjector::kTouch);

  const std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 6u);
  const std::vector<std::vector<Seen>> want = {
      {{0, 0x10006, 150, 150}},
      {{0, 0x20006, 150, 150}, {3, 0x10006, 600, 300}},
      {{0, 0x20006, 150, 150}, {3, 0x20006, 630, 330}},
      {{0, 0x20006, 150, 150}, {3, 0x20006, 660, 360}},
      {{0, 0x20006, 150, 150}, {3, 0x40000, 660, 360}},
      {{0, 0x20006, 165, 150}},
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    ASSERT_EQ(calls[i].kind, RecordedInput::kTouchFrame);
    EXPECT_EQ(FrameOf(calls[i]), want[i]) << "frame " << i;
  }
  // The contact records as the system gets them.
  const POINTER_TOUCH_INFO& c = calls[0].contacts[0];
  EXPECT_EQ(c.pointerInfo.pointerType, static_cast<POINTER_INPUT_TYPE>(PT_TOUCH));
  EXPECT_EQ(c.touchMask, 7u);
  EXPECT_EQ(c.orientation, 90u);
  EXPECT_EQ(c.pressure, 512u);
  EXPECT_EQ(c.rcContact.left, 148);
  EXPECT_EQ(c.rcContact.bottom, 152);
}

TEST_F(Injection, TouchesThatCannotLandAreDropped) {
  Injector().InitTouchInjection();
  Injector().SimulateInput(kDown, 0, 100, 0, Contact(0));     // on the edge
  Injector().SimulateInput(kDown, 100, -5, 0, Contact(0));
  Injector().SimulateInput(kDown, 100, 100, 0, Contact(10));  // no such contact
  Injector().SimulateInput(12345, 100, 100, 0, Contact(0));   // no such event
  geometry.captureMode = 2;
  Injector().SimulateInput(kDown, 100, 100, 0, Contact(0));
  EXPECT_TRUE(Take().empty());

  // A right click from a long press is a mouse click where the pointer is.
  geometry.captureMode = 0;
  Injector().SimulateInput(InputInjector::kRightClick, 100, 100, 0, Contact(0));
  const std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, static_cast<uint32_t>(MOUSEEVENTF_RIGHTDOWN));
  EXPECT_EQ(calls[1].flags, static_cast<uint32_t>(MOUSEEVENTF_RIGHTUP));
}

TEST_F(Injection, ALiftOutsideThePictureStillLiftsTheContact) {
  Injector().InitTouchInjection();
  Injector().SimulateInput(kDown, 100, 100, 0, Contact(2));
  Injector().SimulateInput(kUp, 0, 50, 0, Contact(2));
  Injector().SimulateInput(kUp, 0, 50, 0, Contact(2));  // nothing left to lift
  const std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(FrameOf(calls[1]), (std::vector<Seen>{{2, 0x40000, 150, 150}}));
}

TEST_F(Injection, ARefusedFrameStillMovesTheSequenceOn) {
  system.acceptFrames = false;
  Injector().InitTouchInjection();
  Injector().SimulateInput(kDown, 100, 100, 0, Contact(1));
  Injector().SimulateInput(kMove, 200, 100, 0, Contact(1));
  const std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(FrameOf(calls[1])[0].flags, 0x20006u);
}

TEST_F(Injection, WithoutTouchInjectionTheMouseServes) {
  system.hasTouch = false;
  // The start-up probe never ran: the first event decides, and never assumes
  // touch injection that is not there.
  Injector().SimulateInput(kDown, 640, 360, 0, Contact(0));
  EXPECT_EQ(system.initCalls, 1);
  EXPECT_EQ(Injector().GetMode(), InputInjector::kMouse);
  Injector().SimulateInput(kUp, 640, 360, 0, Contact(0));
  Injector().SimulateInput(kDown, 650, 360, 0, Contact(0));
  EXPECT_EQ(system.initCalls, 1);
  const std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 3u);
  for (const RecordedInput& r : calls) ASSERT_EQ(r.kind, RecordedInput::kMouse);
  EXPECT_EQ(calls[0].flags, kAbsolute | MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(Pixel(calls[0].x, 1920), 960);
  EXPECT_EQ(Pixel(calls[0].y, 1080), 540);
}

TEST_F(Injection, TouchFoundLaterStillDecidesForTouch) {
  Injector().SimulateInput(kDown, 640, 360, 0, Contact(0));
  EXPECT_EQ(system.initCalls, 1);
  EXPECT_EQ(Injector().GetMode(), InputInjector::kTouch);
  ASSERT_EQ(Take().size(), 1u);
}

TEST_F(Injection, MouseClicksMovesAndTheDoubleTapRule) {
  system.hasTouch = false;
  Injector().InitTouchInjection();
  Injector().SimulateInput(kDown, 640, 360, 0, Contact(0));
  Injector().SimulateInput(kMove, 700, 400, 0, Contact(0));
  Injector().SimulateInput(kUp, 700, 400, 0, Contact(0));
  std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 3u);
  // Press and release carry their point, so they land there whatever moved
  // the pointer in between.
  EXPECT_EQ(calls[0].flags, kAbsolute | MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(Pixel(calls[0].x, 1920), 960);
  EXPECT_EQ(Pixel(calls[0].y, 1080), 540);
  EXPECT_EQ(calls[1].flags, kAbsolute);
  EXPECT_EQ(Pixel(calls[1].x, 1920), 1050);
  EXPECT_EQ(Pixel(calls[1].y, 1080), 600);
  EXPECT_EQ(calls[2].flags, kAbsolute | MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(Pixel(calls[2].x, 1920), 1050);

  // Down, up, and a second tap within 350 ms and 30 pixels: the pointer does
  // not move, so the two taps make a double click.
  tick += 1000;
  Injector().SimulateInput(kDown, 100, 100, 0, Contact(0));
  Injector().SimulateInput(kUp, 100, 100, 0, Contact(0));
  tick += 350;
  Injector().SimulateInput(kDown, 130, 70, 0, Contact(0));
  calls = Take();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].flags, kAbsolute | MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(calls[2].flags, static_cast<uint32_t>(MOUSEEVENTF_LEFTDOWN)) << "a press in place";

  struct Case {
    const char* what;
    uint32_t wait;
    int x;
    bool moveBetween;
  };
  const Case moved[] = {
      {"too late", 351, 100, false},
      {"too far", 100, 131, false},
      {"a move came before the last event", 100, 100, true},
  };
  for (const Case& c : moved) {
    tick += 5000;
    Injector().SimulateInput(kDown, 100, 100, 0, Contact(0));
    if (c.moveBetween) Injector().SimulateInput(kMove, 100, 100, 0, Contact(0));
    Injector().SimulateInput(kUp, 100, 100, 0, Contact(0));
    tick += c.wait;
    Take();
    Injector().SimulateInput(kDown, c.x, 100, 0, Contact(0));
    calls = Take();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].flags, kAbsolute | MOUSEEVENTF_LEFTDOWN) << c.what;
  }
}

TEST_F(Injection, MouseEventsOutsideThePictureOrOfNoKindAreIgnored) {
  system.hasTouch = false;
  Injector().InitTouchInjection();
  Injector().SimulateInput(kDown, 1281, 10, 0, Contact(0));
  Injector().SimulateInput(kDown, 10, -1, 0, Contact(0));
  Injector().SimulateInput(kUp, 10, -1, 0, Contact(0));  // nothing is held
  Injector().SimulateInput(7, 10, 10, 0, Contact(0));
  EXPECT_TRUE(Take().empty());
  // The ignored kind left no trace: a later tap is a first tap.
  Injector().SimulateInput(kDown, 10, 10, 0, Contact(0));
  std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, kAbsolute | MOUSEEVENTF_LEFTDOWN);

  // A drag that ends outside the picture still lets the button go.
  Injector().SimulateInput(kMove, 1280, 10, 0, Contact(0));
  Injector().SimulateInput(kUp, 1300, 10, 0, Contact(0));
  calls = Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].flags, static_cast<uint32_t>(MOUSEEVENTF_LEFTUP));
}

TEST_F(Injection, MouseFollowsTheCaptureMode) {
  system.hasTouch = false;
  system.virtualScreen = RECT{0, 0, 3840, 1080};
  Injector().InitTouchInjection();
  // Extended screen: the click lands on the display right of the primary.
  geometry.captureMode = 1;
  geometry.printScreenWidth = 1920;
  geometry.printScreenHeight = 1080;
  Injector().SimulateInput(kDown, 640, 360, 0, Contact(0));
  Injector().SimulateInput(kMove, 1280, 720, 0, Contact(0));
  std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Pixel(calls[0].x, 3840), 1920 + 960);
  EXPECT_EQ(Pixel(calls[0].y, 1080), 540);
  EXPECT_EQ(Pixel(calls[1].x, 3840), 3840 - 1) << "clamped to the last pixel";

  // One window: its points are not the screen's.
  geometry.captureMode = 2;
  Injector().SimulateInput(kDown, 640, 360, 0, Contact(0));
  EXPECT_TRUE(Take().empty());
}

TEST_F(Injection, RemoteKeys) {
  for (uint32_t code : {61275u, 61276u, 61278u, 61277u, 0u}) Injector().SimulateKey(code);
  const std::vector<RecordedInput> calls = Take();
  ASSERT_EQ(calls.size(), 6u) << "codes without a key press nothing";
  const uint16_t keys[3] = {VK_PRIOR, VK_NEXT, VK_ESCAPE};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[2 * i].key, keys[i]);
    EXPECT_FALSE(calls[2 * i].up);
    EXPECT_EQ(calls[2 * i + 1].key, keys[i]);
    EXPECT_TRUE(calls[2 * i + 1].up);
  }
}

}  // namespace

// Touches from the receiver or the dongle, as the program takes them: the
// filter that drops jitter and makes a long press a right click, then the
// mapping of the point onto this PC's screens for a geometry the input
// also chooses (sizes from the dongle's reports included).
//
// Input: the geometry (InjectionGeometry's words), then touch records of
// 24 bytes (the dongle's HID_TOUCH layout).
#include <cstdint>
#include <cstring>

#include "engine/media/touch_point_map.h"
#include "engine/net/touch_filter.h"

namespace {

int32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kGeometryWords = 16;
  if (size < kGeometryWords * 4) return 0;
  InjectionGeometry g;
  const uint8_t* p = data;
  g.captureMode = Word(p) % 3;
  g.connectMode = Word(p + 4) % 3;
  g.dpExtendTouch = (p[8] & 1) != 0;
  g.dp.width = Word(p + 12);
  g.dp.height = Word(p + 16);
  g.dp.enwidth = Word(p + 20);
  g.dp.enheight = Word(p + 24);
  g.frameWidth = Word(p + 28);
  g.frameHeight = Word(p + 32);
  g.screenWidth = Word(p + 36);
  g.screenHeight = Word(p + 40);
  g.printScreenWidth = Word(p + 44);
  g.printScreenHeight = Word(p + 48);
  g.primaryWidth = Word(p + 52);
  g.primaryHeight = Word(p + 56);
  uint32_t now = static_cast<uint32_t>(Word(p + 60));

  TouchFilter network;
  for (size_t at = kGeometryWords * 4; at + 24 <= size; at += 24) {
    const uint8_t* r = data + at;
    const int type = Word(r);
    const int32_t x = Word(r + 4);
    const int32_t y = Word(r + 8);
    now += static_cast<uint32_t>(Word(r + 12)) % 4000;
    const int32_t touchId = Word(r + 16);
    const TouchFilter::Decision d = network.Filter(type, x, y, touchId, g.captureMode, now);
    MappedPoint point;
    if (d.inject) (void)MapTouchPoint(g, x, y, &point);
    int32_t w = 0, h = 0;
    (void)ReceiverFrame(g, &w, &h);
  }
  return 0;
}

// Where a point of the receiver's picture lies on this PC's screens, for
// each capture and connection mode.
#ifndef ENGINE_MEDIA_TOUCH_POINT_MAP_H_
#define ENGINE_MEDIA_TOUCH_POINT_MAP_H_

#include <cstdint>

// The DP display's resolution and the resolution of the picture the dongle
// sends, as the dongle reports them (0 until it has).
struct DpResolution {
  int32_t width = 0;
  int32_t height = 0;
  int32_t enwidth = 0;
  int32_t enheight = 0;
};

// Everything the mapping reads, taken at once.
struct InjectionGeometry {
  int32_t captureMode = 0;  // 0 desktop, 1 extended screen, 2 one window
  int32_t connectMode = 0;  // 2: dongle with a DP screen
  bool dpExtendTouch = false;  // DP: touches go to the extended screen
  DpResolution dp;
  // The receiver's coordinates refer to this frame: the encoded size, or
  // the captured size while none is set.
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t screenWidth = 0;  // captured source size
  int32_t screenHeight = 0;
  int32_t printScreenWidth = 0;  // extended display size
  int32_t printScreenHeight = 0;
  int32_t primaryWidth = 0;
  int32_t primaryHeight = 0;
  // The extended display's monitor in the desktop's coordinates, as the
  // monitor lookup by position found it (it need not touch the primary
  // screen, and Windows scales it for a monitor at another scale); width 0
  // when none was found.
  int32_t extLeft = 0;
  int32_t extTop = 0;
  int32_t extWidth = 0;
  int32_t extHeight = 0;
};

struct MappedPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// False when the geometry gives no usable point: one-window capture, a
// zero size in a divisor, or DP sizes not reported yet.
bool MapTouchPoint(const InjectionGeometry& geometry, int32_t x, int32_t y, MappedPoint* out);
// The receiver's frame for the mode (the DP picture in DP mode); false when
// it is empty.
bool ReceiverFrame(const InjectionGeometry& geometry, int32_t* width, int32_t* height);

#endif  // ENGINE_MEDIA_TOUCH_POINT_MAP_H_

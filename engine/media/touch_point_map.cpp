#include "engine/media/touch_point_map.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/log.h"

namespace {

// Coordinates and sizes come from the receiver or the dongle: a point far
// outside any screen is kept at the end of the int range, never converted
// out of it (undefined for a float).
int32_t ToPixel(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool DpKnown(const DpResolution& dp) {
  return dp.width > 0 && dp.height > 0 && dp.enwidth > 0 && dp.enheight > 0;
}

}  // namespace

bool ReceiverFrame(const InjectionGeometry& geometry, int32_t* width, int32_t* height) {
  if (geometry.connectMode == 2) {
    *width = geometry.dp.enwidth;
    *height = geometry.dp.enheight;
  } else {
    *width = geometry.frameWidth;
    *height = geometry.frameHeight;
  }
  return *width > 0 && *height > 0;
}

bool MapTouchPoint(const InjectionGeometry& g, int32_t x, int32_t y, MappedPoint* out) {
  if (g.captureMode == 2) return false;
  if (g.connectMode == 2) {
    if (!DpKnown(g.dp)) return false;
    if (g.dpExtendTouch) {
      // The extended display lies right of the primary screen.
      out->y = ToPixel(y * static_cast<double>(g.dp.height) / static_cast<float>(g.dp.enheight));
      out->x = ToPixel(x * static_cast<double>(g.dp.width) / static_cast<float>(g.dp.enwidth) + g.primaryWidth);
      return true;
    }
    // The receiver shows the PC screen 16:9, scaled to its height: the
    // black edge left of it is cut off.
    const int32_t sw = g.primaryWidth;
    const int32_t sh = g.primaryHeight;
    if (sh <= 0) return false;
    const double edge = (sh * 1.7777777777777777 - sw) * 0.5;
    const float r = static_cast<float>(sh) / static_cast<float>(g.dp.enheight);
    LogPrintf("BlackEdge:%f\n", edge);
    out->x = ToPixel(static_cast<float>(x) * r - static_cast<float>(edge));
    out->y = ToPixel(static_cast<double>(sh) * y / g.dp.enheight);
    return true;
  }
  const int32_t w = g.frameWidth;
  const int32_t h = g.frameHeight;
  if (w <= 0 || h <= 0) return false;
  if (g.captureMode == 1) {
    if (g.extWidth > 0 && g.extHeight > 0) {
      out->x = ToPixel(g.extLeft + static_cast<double>(x) * g.extWidth / w);
      out->y = ToPixel(g.extTop + static_cast<double>(y) * g.extHeight / h);
      return true;
    }
    // No monitor found: the extended display is taken to lie right of the
    // primary screen at the capture's size.
    if (g.printScreenWidth <= 0 || g.printScreenHeight <= 0) return false;
    const float ox = static_cast<float>(x) * static_cast<float>(g.printScreenWidth) / static_cast<float>(w);
    out->x = ToPixel(static_cast<float>(g.primaryWidth) + ox);
    out->y = ToPixel(static_cast<float>(y) * static_cast<float>(g.printScreenHeight) / static_cast<float>(h));
    return true;
  }
  out->x = ToPixel(static_cast<double>(static_cast<int64_t>(g.screenWidth) * x / w));
  out->y = ToPixel(static_cast<double>(static_cast<int64_t>(g.screenHeight) * y / h));
  return true;
}

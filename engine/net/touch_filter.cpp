#include "engine/net/touch_filter.h"

#include <cstdint>

namespace {

int64_t Distance(int a, int b) {
  const int64_t d = static_cast<int64_t>(a) - b;
  return d < 0 ? -d : d;
}

}  // namespace

TouchFilter::Decision TouchFilter::Filter(int type, int x, int y, int32_t touchId, int captureMode,
                                          uint32_t nowMs) {
  Decision d;
  d.type = type;
  if (type == kMove) {
    // Any int is a possible coordinate: the distance is taken in 64 bits.
    const bool moved = Distance(x, mLastX) >= 4 || Distance(y, mLastY) >= 4;
    if (!moved) {
      // Unsigned difference: stays right across the tick counter's wrap.
      if (nowMs - mDownTick <= 1000 || mRightClickSent) return d;
      mRightClickSent = true;
      d.type = kRightClick;
    }
  }
  if (type != kUp) mDownTick = nowMs;
  if (captureMode == 2 || touchId > 9) return d;
  d.inject = true;
  mLastX = x;
  mLastY = y;
  if (d.type != kRightClick) mRightClickSent = false;
  return d;
}

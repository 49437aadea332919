#include "engine/net/touch_filter.h"

#include <cstdlib>

TouchFilter::Decision TouchFilter::Filter(int type, int x, int y, int32_t touchId, int captureMode,
                                          uint32_t nowMs) {
  Decision d;
  d.type = type;
  if (type == kMove) {
    const bool moved = std::abs(x - mLastX) >= 4 || std::abs(y - mLastY) >= 4;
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

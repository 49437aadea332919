// Turns the receiver's touch events into injected input: small moves are
// jitter, a long still press becomes one right click (type 8).
#pragma once

#include <cstdint>

class TouchFilter {
 public:
  static constexpr int kDown = 16392;
  static constexpr int kMove = 16393;
  static constexpr int kUp = 16394;
  static constexpr int kRightClick = 8;

  struct Decision {
    bool inject = false;
    int type = 0;
  };

  // nowMs is GetTickCount(); captureMode 2 (one window) injects nothing.
  Decision Filter(int type, int x, int y, int32_t touchId, int captureMode, uint32_t nowMs);

 private:
  uint32_t mDownTick = 0;
  int mLastX = 0;
  int mLastY = 0;
  bool mRightClickSent = false;
};

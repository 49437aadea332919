// A window's client area as it is on the screen, a colour awaited in it, and
// the reverse stream's pattern read back from it (fake_reverse_stream.h).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/support/fake_reverse_stream.h"

namespace fake {

struct ScreenShot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // BGRA, top row first
  Rgb At(int x, int y) const;
};

// The client area of a window as it is on the screen (empty when the
// window has none).
ScreenShot CaptureClient(HWND window);
// Waits until the window shows pattern picture n; the last reading is left
// in *seen (-1 when the cells disagree).
bool WaitForScreenPattern(HWND window, int n, int* seen, int timeoutMs);
// Waits until the window's client point (x, y) shows the colour want
// (0xRRGGBB, each channel within 6); the last reading is left in *seen.
bool WaitForClientPixel(HWND window, int x, int y, uint32_t want, Rgb* seen, int timeoutMs = 5000);

}  // namespace fake

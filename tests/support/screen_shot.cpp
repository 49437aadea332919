#include "tests/support/screen_shot.h"

#include <cstring>

namespace fake {

Rgb ScreenShot::At(int x, int y) const {
  const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
  return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
}

ScreenShot CaptureClient(HWND window) {
  ScreenShot shot;
  RECT client;
  if (!GetClientRect(window, &client)) return shot;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  shot.width = client.right;
  shot.height = client.bottom;
  if (shot.width <= 0 || shot.height <= 0) return shot;
  shot.pixels.assign(static_cast<size_t>(shot.width) * shot.height, 0);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    std::memcpy(shot.pixels.data(), bits, shot.pixels.size() * 4);
    SelectObject(memory, old);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

bool WaitForScreenPattern(HWND window, int n, int* seen, int timeoutMs) {
  const int want = n % kPatternColours;
  // Bounded by the clock: a capture itself can take a while on a busy machine.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (GetTickCount64() < until) {
    const ScreenShot shot = CaptureClient(window);
    if (shot.width > 0) {
      *seen = ReadPatternNumber(shot.width, shot.height, [&](int x, int y) { return shot.At(x, y); });
      if (*seen == want) return true;
    }
    Sleep(50);
  }
  return false;
}

bool WaitForClientPixel(HWND window, int x, int y, uint32_t want, Rgb* seen, int timeoutMs) {
  auto within = [](int a, int b) { return a - b <= 6 && b - a <= 6; };
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  do {
    const ScreenShot shot = CaptureClient(window);
    if (x >= 0 && y >= 0 && shot.width > x && shot.height > y) {
      *seen = shot.At(x, y);
      if (within(seen->r, (want >> 16) & 0xFF) && within(seen->g, (want >> 8) & 0xFF) &&
          within(seen->b, want & 0xFF)) {
        return true;
      }
    }
    Sleep(20);
  } while (GetTickCount64() < until);
  return false;
}

}  // namespace fake

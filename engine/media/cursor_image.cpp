#include "engine/media/cursor_image.h"

#include <algorithm>
#include <cstring>

#include "engine/media/gdi_handles.h"

bool ReadBitmap32(HBITMAP bitmap, int width, int height,
                  std::vector<uint32_t>* pixels) {
  if (!bitmap || width <= 0 || height <= 0) return false;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  pixels->assign(static_cast<size_t>(width) * height, 0);
  ScopedWindowDC screen(nullptr, GetDC(nullptr));
  return GetDIBits(screen.get(), bitmap, 0, height, pixels->data(), &bmi,
                   DIB_RGB_COLORS) == height;
}

bool CursorImageSize(const ICONINFO& icon, int* width, int* height) {
  BITMAP bm{};
  HBITMAP source = icon.hbmColor ? icon.hbmColor : icon.hbmMask;
  if (!source || !GetObjectW(source, sizeof(bm), &bm)) return false;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > kCursorMaxSide ||
      bm.bmHeight > kCursorMaxSide) {
    return false;
  }
  if (icon.hbmColor) {
    *width = bm.bmWidth;
    *height = bm.bmHeight;
  } else {
    const int side = std::min<int>(bm.bmWidth, bm.bmHeight);
    *width = side;
    *height = side;
  }
  return true;
}

namespace {

void ComposeColour(const ICONINFO& icon, int w, int h,
                   const CursorBackground& background,
                   std::vector<uint32_t>* canvas) {
  canvas->assign(static_cast<size_t>(w) * h, 0);
  if (background.pixels) {
    std::memcpy(canvas->data(), background.pixels, canvas->size() * 4);
  }
  std::vector<uint32_t> mask;
  if (ReadBitmap32(icon.hbmMask, w, h, &mask)) {
    for (size_t i = 0; i < canvas->size(); ++i) {
      uint32_t& px = (*canvas)[i];
      px = mask[i] ? (px | 0xFF000000u) : (px & 0x00FFFFFFu);
    }
  }
  std::vector<uint32_t> colour;
  if (!ReadBitmap32(icon.hbmColor, w, h, &colour)) return;
  for (size_t i = 0; i < canvas->size(); ++i) {
    const uint32_t c = colour[i];
    uint32_t& px = (*canvas)[i];
    if (c == 0) {
      px = 0;
    } else if ((c & 0xFF000000u) == 0) {
      px = c ^ px;  // inverting pixel: depends on what is under it
    } else {
      px = c;
    }
  }
}

void ComposeMonochrome(const ICONINFO& icon, int side,
                       std::vector<uint32_t>* canvas) {
  BITMAP bm{};
  GetObjectW(icon.hbmMask, sizeof(bm), &bm);
  canvas->assign(static_cast<size_t>(side) * side, 0);
  std::vector<uint32_t> mask;
  if (!ReadBitmap32(icon.hbmMask, bm.bmWidth, bm.bmHeight, &mask)) return;
  const int xorRow = bm.bmHeight / 2;  // AND half above, XOR half below
  if (bm.bmBitsPixel > 1) {
    for (int y = 0; y < side && xorRow + y < bm.bmHeight; ++y) {
      for (int x = 0; x < side; ++x) {
        (*canvas)[y * side + x] ^= mask[(xorRow + y) * bm.bmWidth + x];
      }
    }
    return;
  }
  bool allAnd = true;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool andBit = mask[y * bm.bmWidth + x] != 0;
      const bool xorBit = xorRow + y < bm.bmHeight &&
                          mask[(xorRow + y) * bm.bmWidth + x] != 0;
      allAnd = allAnd && andBit;
      (*canvas)[y * side + x] =
          andBit ? 0u : (xorBit ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  if (!allAnd) return;
  // Drawn purely by inversion (the I-beam): show the inverted pixels black.
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool xorBit = xorRow + y < bm.bmHeight &&
                          mask[(xorRow + y) * bm.bmWidth + x] != 0;
      (*canvas)[y * side + x] = xorBit ? 0xFF000000u : 0u;
    }
  }
}

void PutU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

bool BuildCursorImage(const ICONINFO& icon, const CursorBackground& background,
                      std::vector<uint8_t>* message) {
  int w = 0;
  int h = 0;
  if (!CursorImageSize(icon, &w, &h)) return false;
  std::vector<uint32_t> canvas;
  if (icon.hbmColor) {
    ComposeColour(icon, w, h, background, &canvas);
  } else {
    ComposeMonochrome(icon, w, &canvas);
  }
  const uint32_t bytes = static_cast<uint32_t>(w) * h * 4;
  message->assign(kCursorHeaderBytes + bytes, 0);
  uint8_t* p = message->data();
  PutU32(p + 0, 1);
  PutU32(p + 4, icon.xHotspot);
  PutU32(p + 8, icon.yHotspot);
  PutU32(p + 12, static_cast<uint32_t>(w));
  PutU32(p + 16, static_cast<uint32_t>(h));
  PutU32(p + 20, bytes);
  PutU32(p + 24, 32);
  PutU32(p + 28, 0);
  std::memcpy(p + kCursorHeaderBytes, canvas.data(), bytes);
  return true;
}

bool BitmapsEqual(HBITMAP a, HBITMAP b) {
  if (a == b) return true;
  BITMAP ba{};
  BITMAP bb{};
  if (!a || !b || !GetObjectW(a, sizeof(ba), &ba) ||
      !GetObjectW(b, sizeof(bb), &bb)) {
    return false;
  }
  if (ba.bmWidth != bb.bmWidth || ba.bmHeight != bb.bmHeight) return false;
  const LONG bytesA = ba.bmWidthBytes * ba.bmHeight;
  const LONG bytesB = bb.bmWidthBytes * bb.bmHeight;
  if (bytesA != bytesB || bytesA <= 0) return false;
  std::vector<uint8_t> bitsA(bytesA);
  std::vector<uint8_t> bitsB(bytesB);
  if (GetBitmapBits(a, bytesA, bitsA.data()) != bytesA ||
      GetBitmapBits(b, bytesB, bitsB.data()) != bytesB) {
    return false;
  }
  return bitsA == bitsB;
}

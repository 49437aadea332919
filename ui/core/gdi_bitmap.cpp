/*
 * Holds a 32-bit DIB section and edits its pixels directly in memory. Init creates the section and
 * records its size and row order; before it succeeds, and after DetachBitmap, the pixel methods do
 * nothing. Edits of a rectangle go through ClipToBitmap first, which keeps them inside the pixel
 * memory.
 */
#include "ui/core/gdi_bitmap.h"

#include <algorithm>
#include <cstring>

namespace ui {

GdiBitmap::~GdiBitmap() { Release(); }

void GdiBitmap::Release() {
  if (mBitmap) ::DeleteObject(mBitmap);
  mBitmap = nullptr;
  mBits = nullptr;
  mWidth = 0;
  mHeight = 0;
}

bool GdiBitmap::Init(HDC dc, int width, int height, bool flipHeight) {
  // Runs before the arguments are checked, so a failed Init leaves the object empty instead of
  // holding the old image.
  Release();
  if (!dc || width <= 0 || height <= 0) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes GDI store the top row first, a positive one the bottom row.
  info.bmiHeader.biHeight = flipHeight ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) ::DeleteObject(bitmap);
    return false;
  }
  mBitmap = bitmap;
  mBits = bits;
  mWidth = width;
  mHeight = height;
  mTopDown = flipHeight;
  return true;
}

void GdiBitmap::FillPixels(const RECT& rect, uint32_t argb) {
  RECT r;
  if (!ClipToBitmap(rect, &r)) return;
  uint32_t* pixels = static_cast<uint32_t*>(mBits);
  for (LONG y = r.top; y < r.bottom; ++y) {
    // In a bottom-up bitmap of height 100, y 0 is memory row 99.
    const LONG row = mTopDown ? y : mHeight - 1 - y;
    uint32_t* line = pixels + static_cast<size_t>(row) * mWidth;
    std::fill(line + r.left, line + r.right, argb);
  }
}

void GdiBitmap::Clear() {
  if (mBits) std::memset(mBits, 0, static_cast<size_t>(mWidth) * mHeight * 4);
}

// Ownership passes to the caller, who must delete the bitmap; with the fields emptied, Release no
// longer frees it.
HBITMAP GdiBitmap::DetachBitmap() {
  HBITMAP bitmap = mBitmap;
  mBitmap = nullptr;
  mBits = nullptr;
  mWidth = 0;
  mHeight = 0;
  return bitmap;
}

bool GdiBitmap::ClipToBitmap(const RECT& rect, RECT* clipped) const {
  if (!mBits) return false;
  clipped->left = std::max<LONG>(rect.left, 0);
  clipped->top = std::max<LONG>(rect.top, 0);
  clipped->right = std::min<LONG>(rect.right, mWidth);
  clipped->bottom = std::min<LONG>(rect.bottom, mHeight);
  return clipped->left < clipped->right && clipped->top < clipped->bottom;
}

void GdiBitmap::ClearAlpha(const RECT& rect, int alpha) {
  RECT r;
  if (!ClipToBitmap(rect, &r)) return;
  const int value = alpha & 0xFF;
  uint8_t* bits = static_cast<uint8_t*>(mBits);
  for (LONG y = r.top; y < r.bottom; ++y) {
    // The byte goes to all four channels, so colour is overwritten along with alpha.
    std::memset(bits + (static_cast<size_t>(y) * mWidth + r.left) * 4, value,
                static_cast<size_t>(r.right - r.left) * 4);
  }
}

void GdiBitmap::RestoreAlpha(const RECT& rect, const RECT& cornerMargins, int alphaKey) {
  RECT r;
  if (!ClipToBitmap(rect, &r)) return;
  const RECT& p = cornerMargins;
  uint32_t* pixels = static_cast<uint32_t*>(mBits);
  for (LONG y = r.top; y < r.bottom; ++y) {
    // With margins of 10 on a 100 by 50 bitmap, (5, 5) is in a corner and kept, while (50, 5) is
    // in a middle column and restored.
    const bool middleRow = p.top <= y && y < mHeight - p.bottom;
    for (LONG x = r.left; x < r.right; ++x) {
      const bool middleColumn = p.left <= x && x < mWidth - p.right;
      if (!middleRow && !middleColumn) continue;  // a corner area keeps its alpha
      uint32_t& pixel = pixels[static_cast<size_t>(y) * mWidth + x];
      const uint32_t alpha = pixel >> 24;
      // A key of 0 turns matching off: each pixel reached becomes opaque.
      const uint32_t restored = (alphaKey != 0 && static_cast<int>(alpha) == alphaKey) ? 0 : 255;
      pixel = (pixel & 0x00FFFFFF) | (restored << 24);
    }
  }
}

}  // namespace ui

#include "tests/platform/dxgi_standin/screen_reader.h"

#include <dxgi1_2.h>

#include <cstring>

namespace standin {
namespace {

BITMAPINFO DibInfo(int width, int height, WORD bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Rows of a bitmap through GetDIBits; 1-bit rows are padded to 4 bytes.
// RGBQUAD colours for the 1-bit table follow the header.
bool BitmapRows(HBITMAP bitmap, int width, int height, WORD bits, std::vector<BYTE>* rows) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header = DibInfo(width, height, bits).bmiHeader;
  const int pitch = ((width * bits + 31) / 32) * 4;
  rows->assign(static_cast<size_t>(pitch) * height, 0);
  HDC dc = GetDC(nullptr);
  const int got = GetDIBits(dc, bitmap, 0, height, rows->data(), reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return got == height;
}

}  // namespace

ScreenReader::ScreenReader(const RECT& rect)
    : mRect(rect), mWidth(rect.right - rect.left), mHeight(rect.bottom - rect.top) {
  mScreen = GetDC(nullptr);
  mMemory = CreateCompatibleDC(mScreen);
  const BITMAPINFO info = DibInfo(mWidth, mHeight, 32);
  for (int i = 0; i < 2; ++i) {
    mBitmaps[i] = CreateDIBSection(mScreen, &info, DIB_RGB_COLORS, &mBits[i], nullptr, 0);
  }
}

ScreenReader::~ScreenReader() {
  for (HBITMAP b : mBitmaps) {
    if (b) DeleteObject(b);
  }
  if (mMemory) DeleteDC(mMemory);
  if (mScreen) ReleaseDC(nullptr, mScreen);
}

bool ScreenReader::Read() {
  const int next = mHaveRead ? 1 - mCurrent : mCurrent;
  if (!mBitmaps[next]) return false;
  HGDIOBJ old = SelectObject(mMemory, mBitmaps[next]);
  BitBlt(mMemory, 0, 0, mWidth, mHeight, mScreen, mRect.left, mRect.top, SRCCOPY);
  SelectObject(mMemory, old);
  GdiFlush();
  const bool changed =
      !mHaveRead || std::memcmp(mBits[next], mBits[mCurrent], static_cast<size_t>(mWidth) * mHeight * 4) != 0;
  mHaveRead = true;
  mCurrent = next;
  return changed;
}

PointerState ReadPointer(const RECT& output, HotSpotCache* hotSpots) {
  PointerState state;
  CURSORINFO info{};
  info.cbSize = sizeof info;
  if (!GetCursorInfo(&info) || !(info.flags & CURSOR_SHOWING) || !info.hCursor) return state;
  state.cursor = info.hCursor;
  if (!PtInRect(&output, info.ptScreenPos)) return state;
  if (hotSpots->cursor != info.hCursor) {
    ICONINFO icon{};
    hotSpots->hotSpot = {};
    if (GetIconInfo(info.hCursor, &icon)) {
      hotSpots->hotSpot = {static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
      if (icon.hbmMask) DeleteObject(icon.hbmMask);
      if (icon.hbmColor) DeleteObject(icon.hbmColor);
    }
    hotSpots->cursor = info.hCursor;
  }
  const POINT hot = hotSpots->hotSpot;
  state.visible = true;
  state.position = {info.ptScreenPos.x - hot.x - output.left, info.ptScreenPos.y - hot.y - output.top};
  return state;
}

bool ReadPointerShape(HCURSOR cursor, PointerShape* shape) {
  ICONINFO icon{};
  if (!cursor || !GetIconInfo(cursor, &icon)) return false;
  BITMAP mask{};
  bool ok = icon.hbmMask && GetObjectW(icon.hbmMask, sizeof mask, &mask) == sizeof mask;
  shape->hotSpot = {static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
  if (ok && !icon.hbmColor) {
    // The mask bitmap holds the AND mask above the XOR mask.
    shape->type = DXGI_OUTDUPL_POINTER_SHAPE_TYPE_MONOCHROME;
    shape->width = mask.bmWidth;
    shape->height = mask.bmHeight;
    shape->pitch = ((mask.bmWidth + 31) / 32) * 4;
    ok = BitmapRows(icon.hbmMask, mask.bmWidth, mask.bmHeight, 1, &shape->data);
  } else if (ok) {
    BITMAP colour{};
    ok = GetObjectW(icon.hbmColor, sizeof colour, &colour) == sizeof colour &&
         BitmapRows(icon.hbmColor, colour.bmWidth, colour.bmHeight, 32, &shape->data);
    shape->width = colour.bmWidth;
    shape->height = colour.bmHeight;
    shape->pitch = colour.bmWidth * 4;
    bool hasAlpha = false;
    for (size_t i = 3; ok && i < shape->data.size(); i += 4) hasAlpha = hasAlpha || shape->data[i] != 0;
    if (ok && hasAlpha) {
      shape->type = DXGI_OUTDUPL_POINTER_SHAPE_TYPE_COLOR;
    } else if (ok) {
      // No alpha: the mask says which pixels replace the screen (0) and
      // which are XORed with it (0xFF).
      shape->type = DXGI_OUTDUPL_POINTER_SHAPE_TYPE_MASKED_COLOR;
      std::vector<BYTE> bits;
      ok = BitmapRows(icon.hbmMask, colour.bmWidth, colour.bmHeight, 1, &bits);
      const int maskPitch = ((colour.bmWidth + 31) / 32) * 4;
      for (int y = 0; ok && y < colour.bmHeight; ++y) {
        for (int x = 0; x < colour.bmWidth; ++x) {
          const bool xored = bits[y * maskPitch + x / 8] & (0x80 >> (x % 8));
          shape->data[(static_cast<size_t>(y) * colour.bmWidth + x) * 4 + 3] = xored ? 0xFF : 0x00;
        }
      }
    }
  }
  if (icon.hbmMask) DeleteObject(icon.hbmMask);
  if (icon.hbmColor) DeleteObject(icon.hbmColor);
  return ok;
}

}  // namespace standin

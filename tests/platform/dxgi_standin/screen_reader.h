// The X screen's pixels as Wine's GDI gives them, and the pointer as the
// window system shows it: what a duplication reports at each acquire.
#pragma once

#include <windows.h>

#include <vector>

namespace standin {

// Reads one rectangle of the screen into 32-bit rows (width x 4 bytes each).
class ScreenReader {
 public:
  ScreenReader(const RECT& rect);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Reads the rectangle now; true when it differs from the last read (the
  // first read always does).
  bool Read();
  const BYTE* Pixels() const { return static_cast<const BYTE*>(mBits[mCurrent]); }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  RECT mRect;
  int mWidth, mHeight;
  HDC mScreen = nullptr;
  HDC mMemory = nullptr;
  HBITMAP mBitmaps[2] = {nullptr, nullptr};
  void* mBits[2] = {nullptr, nullptr};
  int mCurrent = 0;
  bool mHaveRead = false;
};

// The pointer's state and shape as DXGI describes them.
struct PointerState {
  bool visible = false;
  POINT position{};  // top left of the shape, in the output's coordinates
  HCURSOR cursor = nullptr;
};
struct PointerShape {
  UINT type = 0;  // DXGI_OUTDUPL_POINTER_SHAPE_TYPE_*
  UINT width = 0, height = 0, pitch = 0;
  POINT hotSpot{};
  std::vector<BYTE> data;
};

// |hotSpots| remembers the last cursor's hot spot: asking for a cursor's
// bitmaps at every look costs more than the look.
struct HotSpotCache {
  HCURSOR cursor = nullptr;
  POINT hotSpot{};
};
PointerState ReadPointer(const RECT& output, HotSpotCache* hotSpots);
// The shape of a cursor: monochrome (AND mask over XOR mask, 1 bit a pixel),
// colour (32-bit with alpha) or masked colour (32-bit whose alpha byte is
// 0xFF where the pixel is XORed with the screen). False for no cursor.
bool ReadPointerShape(HCURSOR cursor, PointerShape* shape);

}  // namespace standin

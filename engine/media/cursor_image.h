#ifndef ENGINE_MEDIA_CURSOR_IMAGE_H_
#define ENGINE_MEDIA_CURSOR_IMAGE_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <cstdint>
#include <vector>

// The cursor's look as TYPE_CURSOR_IMAGE carries it: a 32-byte header of u32
// LE words {1, hot x, hot y, width, height, pixel bytes, 32, 0} and B,G,R,A
// pixels, top row first.
constexpr int kCursorHeaderBytes = 32;
constexpr int kCursorMaxSide = 200;

// Pixels under the cursor to compose a colour cursor over (null: none, as in
// a GDI pass). Top-down B,G,R,A of the same width and height as the cursor.
struct CursorBackground {
  const uint32_t* pixels = nullptr;
};

// Builds the message for a cursor's bitmaps. False when the bitmaps cannot be
// read or are larger than 200 pixels.
bool BuildCursorImage(const ICONINFO& icon, const CursorBackground& background,
                      std::vector<uint8_t>* message);

// Width and height of the cursor image (colour: the bitmap; monochrome: the
// square of the smaller side of the mask). False when unreadable.
bool CursorImageSize(const ICONINFO& icon, int* width, int* height);

// True when a and b are the same handle, or two readable bitmaps of one size
// with identical bits.
bool BitmapsEqual(HBITMAP a, HBITMAP b);

// Reads a bitmap as top-down 32-bit pixels (monochrome: 0 or 0x00FFFFFF).
bool ReadBitmap32(HBITMAP bitmap, int width, int height,
                  std::vector<uint32_t>* pixels);

#endif  // ENGINE_MEDIA_CURSOR_IMAGE_H_

// Shared helpers of the render and resource tests: GDI+ for the whole run,
// pixel reads of render contexts, fixture files embedded in the executable.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/core/render_context.h"

namespace ui {
namespace test {

// A new top-down render context of the given size, all pixels zero.
std::unique_ptr<IRenderContext> MakeContext(int width, int height);

// The B, G, R, A pixel at (x, y) as 0xAARRGGBB.
uint32_t PixelAt(IRenderContext* render, int x, int y);
inline uint32_t AlphaOf(uint32_t pixel) { return pixel >> 24; }
inline uint32_t RedOf(uint32_t pixel) { return (pixel >> 16) & 0xFF; }
inline uint32_t GreenOf(uint32_t pixel) { return (pixel >> 8) & 0xFF; }
inline uint32_t BlueOf(uint32_t pixel) { return pixel & 0xFF; }

// Pixels of rect whose alpha is not 0.
int CountPainted(IRenderContext* render, const RECT& rect);

// A 32-bit top-down DIB section whose pixels the caller fills (0xAARRGGBB,
// premultiplied when translucent).
struct TestBitmap {
  HBITMAP bitmap = nullptr;
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  ~TestBitmap();
};
std::unique_ptr<TestBitmap> MakeBitmap(int width, int height, uint32_t fill);

// The bytes of a fixture file compiled into the executable (fixtures.rc).
std::string FixtureBytes(const wchar_t* name);

// A fresh empty folder below the temp folder, ending in "\"; removed with
// everything in it when the returned object dies.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::wstring& path() const { return mPath; }
  void WriteFile(const std::wstring& relativePath, const std::string& bytes) const;

 private:
  std::wstring mPath;
};

}  // namespace test
}  // namespace ui

// The 32-bit DIB section behind a render context.
#pragma once

#include "ui/core/render_context.h"

namespace ui {

class GdiBitmap : public IBitmap {
 public:
  GdiBitmap() = default;
  ~GdiBitmap() override;

  bool Init(HDC dc, int width, int height, bool flipHeight) override;
  void Clear() override;
  HBITMAP DetachBitmap() override;
  HBITMAP GetBitmap() override { return mBitmap; }
  void* GetBits() override { return mBits; }
  int GetWidth() override { return mWidth; }
  int GetHeight() override { return mHeight; }
  void ClearAlpha(const RECT& rect, int alpha) override;
  void RestoreAlpha(const RECT& rect, const RECT& cornerMargins, int alphaKey) override;
  // Sets every pixel of rect (device pixels, cut to the bitmap) to argb; the
  // caller flushes GDI's queued drawing first (GdiFlush).
  void FillPixels(const RECT& rect, uint32_t argb);

 private:
  void Release();
  // rect clipped to the bitmap; false when nothing is left.
  bool ClipToBitmap(const RECT& rect, RECT* clipped) const;

  HBITMAP mBitmap = nullptr;
  void* mBits = nullptr;  // owned by mBitmap
  int mWidth = 0;
  int mHeight = 0;
  bool mTopDown = true;  // the first row of mBits is the top one
};

}  // namespace ui

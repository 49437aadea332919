// The drawing surface of the UI library.
//
// A render context is a memory DC with a 32-bit top-down DIB selected into it
// (pixels B, G, R, A; rows of width x 4 bytes without gaps). Bitmaps are
// copied with GDI (BitBlt, AlphaBlend, StretchBlt), clips are GDI regions, and
// fills, lines, shapes, paths and text are drawn with GDI+ so that they are
// anti-aliased and keep the alpha channel. Each window paints its control tree
// into one; translucent or cached controls own another as an off-screen copy.
//
// The order of the virtual operations is fixed. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/weak_callback.h"

namespace ui {

class IBrush;
class IPath;
class IPen;

// A 32-bit DIB section.
class IBitmap : public virtual nbase::SupportWeakCallback {
 public:
  ~IBitmap() override = default;
  // Replaces the bitmap by a new all-zero one; false (and no bitmap) for a
  // null DC, an empty size or a failed allocation.
  virtual bool Init(HDC dc, int width, int height, bool flipHeight) = 0;
  virtual void Clear() = 0;
  virtual HBITMAP DetachBitmap() = 0;  // ownership to the caller
  virtual HBITMAP GetBitmap() = 0;
  virtual void* GetBits() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  // Every byte of every pixel of rect (clipped to the bitmap) := low byte of alpha.
  virtual void ClearAlpha(const RECT& rect, int alpha) = 0;
  // Alpha of the pixels of rect outside the four corner areas given by
  // cornerMargins := 255, or 0 where it equals a non-zero alphaKey.
  virtual void RestoreAlpha(const RECT& rect, const RECT& cornerMargins, int alphaKey) = 0;
};

// Clip operations on a DC. Each clip narrows the current one and pushes the
// DC's state; ClearClip pops exactly the last one, so clips nest with SaveDC.
class IClip : public virtual nbase::SupportWeakCallback {
 public:
  ~IClip() override = default;
  virtual void CreateClip(HDC dc, const RECT& rect) = 0;
  virtual void CreateRoundClip(HDC dc, const RECT& rect, int width, int height) = 0;
  virtual void ClearClip(HDC dc) = 0;
};

class IRenderContext : public virtual nbase::SupportWeakCallback {
 public:
  ~IRenderContext() override = default;
  virtual HDC GetDC() = 0;
  // False when the size is already the current one (pixels kept); otherwise
  // the result of making the new all-zero bitmap. The library asks for
  // top-down (flipHeight true).
  virtual bool Resize(int width, int height, bool flipHeight = true) = 0;
  virtual void Clear() = 0;
  virtual std::unique_ptr<IRenderContext> Clone() = 0;
  virtual HBITMAP DetachBitmap() = 0;  // ownership to the caller
  virtual void* GetBits() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual void ClearAlpha(const RECT& rect, int alpha = 0) = 0;
  virtual void RestoreAlpha(const RECT& rect, const RECT& cornerMargins, int alphaKey = 0) = 0;
  virtual bool IsRenderTransparent() const = 0;
  virtual bool SetRenderTransparent(bool transparent) = 0;  // previous value
  virtual int SaveDC() = 0;
  virtual bool RestoreDC() = 0;
  virtual POINT OffsetWindowOrg(int dx, int dy) = 0;  // previous origin
  virtual POINT SetWindowOrg(int x, int y) = 0;       // previous origin
  virtual POINT GetWindowOrg() const = 0;
  virtual void SetClip(const RECT& rect) = 0;
  virtual void SetRoundClip(const RECT& rect, int width, int height) = 0;
  virtual void ClearClip() = 0;
  // While set (not owned), colour fills fill this path instead of their rectangle.
  virtual void SetFillPath(IPath* path) = 0;
  virtual bool BitBlt(int x, int y, int cx, int cy, HDC source, int xSource = 0, int ySource = 0,
                      DWORD rop = SRCCOPY) = 0;
  virtual bool AlphaBlend(int x, int y, int cx, int cy, HDC source, int xSource, int ySource,
                          int cxSource, int cySource, uint8_t alpha = 255) = 0;
  // Nine-grid copy of bitmap: source corners in image pixels, destination
  // corners DPI-scaled; pieces outside paint are skipped.
  virtual void DrawImage(const RECT& paint, HBITMAP bitmap, bool alphaChannel, const RECT& dest,
                         const RECT& source, const RECT& corners, uint8_t fade = 255,
                         bool xTiled = false, bool yTiled = false) = 0;
  // Fills with a colour of the global colour table; an empty name draws nothing.
  virtual void DrawColor(const RECT& rect, const std::wstring& colorName, uint8_t alpha = 255) = 0;
  // Fills with an ARGB colour whose alpha is scaled by alpha / 255.
  virtual void DrawColor(const RECT& rect, uint32_t argb, uint8_t alpha = 255) = 0;
  virtual void DrawLine(IPen* pen, int x1, int y1, int x2, int y2) = 0;
  // A line from (left, top) to (right, bottom).
  virtual void DrawLine(const RECT& line, int width, uint32_t argb) = 0;
  virtual void DrawBezier(IPen* pen, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                          int y4) = 0;
  virtual void DrawRect(const RECT& rect, int width, uint32_t argb) = 0;
  virtual void DrawRoundRect(const RECT& rect, const SIZE& cornerSize, int width,
                             uint32_t argb) = 0;
  // Text in a font of the global font table (empty id: the default font);
  // style takes DT_ bits (text_style notes in render_context_gdiplus.h).
  virtual void DrawText(const RECT& rect, const std::wstring& text, uint32_t argb,
                        const std::wstring& fontId, UINT style, uint8_t fade = 255,
                        bool lineLimit = false) = 0;
  virtual void DrawEllipse(const RECT& rect, int width, uint32_t argb) = 0;
  virtual void FillEllipse(const RECT& rect, uint32_t argb) = 0;
  // The extent of text; width -1 means no width limit.
  virtual RECT MeasureText(const std::wstring& text, const std::wstring& fontId, UINT style,
                           int width = -1) = 0;
  virtual void DrawPath(IPath* path, IPen* pen) = 0;
  virtual void FillPath(IPath* path, IBrush* brush) = 0;
};

// Clips a render context for the length of a scope.
class AutoClip : public virtual nbase::SupportWeakCallback {
 public:
  AutoClip(IRenderContext* render, const RECT& rect, bool clip = true);
  AutoClip(IRenderContext* render, const RECT& rect, int width, int height, bool clip = true);
  ~AutoClip() override;

 private:
  IRenderContext* mRenderContext;
  bool mActive;
};

}  // namespace ui

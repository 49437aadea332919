// The render context: a memory DC with a 32-bit DIB section, drawn into with
// GDI and GDI+.
//
// Text (DrawText, MeasureText) takes DT_ style bits; only DT_CENTER,
// DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_SINGLELINE, DT_NOCLIP and
// DT_END_ELLIPSIS have an effect. Fonts come from the global font table.
#pragma once

#include <functional>

#include "ui/core/gdi_bitmap.h"
#include "ui/core/gdi_clip.h"
#include "ui/core/render_context.h"

namespace ui {

class RenderContext_GdiPlus : public IRenderContext {
 public:
  RenderContext_GdiPlus();
  ~RenderContext_GdiPlus() override;

  HDC GetDC() override { return mDC; }
  bool Resize(int width, int height, bool flipHeight = true) override;
  void Clear() override;
  std::unique_ptr<IRenderContext> Clone() override;
  HBITMAP DetachBitmap() override;
  void* GetBits() override;
  int GetWidth() override;
  int GetHeight() override;
  void ClearAlpha(const RECT& rect, int alpha = 0) override;
  void RestoreAlpha(const RECT& rect, const RECT& cornerMargins, int alphaKey = 0) override;
  bool IsRenderTransparent() const override { return mTransparent; }
  bool SetRenderTransparent(bool transparent) override;
  int SaveDC() override;
  bool RestoreDC() override;
  POINT OffsetWindowOrg(int dx, int dy) override;
  POINT SetWindowOrg(int x, int y) override;
  POINT GetWindowOrg() const override;
  void SetClip(const RECT& rect) override;
  void SetRoundClip(const RECT& rect, int width, int height) override;
  void ClearClip() override;
  void SetFillPath(IPath* path) override { mFillPath = path; }
  bool BitBlt(int x, int y, int cx, int cy, HDC source, int xSource = 0, int ySource = 0,
              DWORD rop = SRCCOPY) override;
  bool AlphaBlend(int x, int y, int cx, int cy, HDC source, int xSource, int ySource,
                  int cxSource, int cySource, uint8_t alpha = 255) override;
  void DrawImage(const RECT& paint, HBITMAP bitmap, bool alphaChannel, const RECT& dest,
                 const RECT& source, const RECT& corners, uint8_t fade = 255, bool xTiled = false,
                 bool yTiled = false) override;
  void DrawColor(const RECT& rect, const std::wstring& colorName, uint8_t alpha = 255) override;
  void DrawColor(const RECT& rect, uint32_t argb, uint8_t alpha = 255) override;
  void DrawLine(IPen* pen, int x1, int y1, int x2, int y2) override;
  void DrawLine(const RECT& line, int width, uint32_t argb) override;
  void DrawBezier(IPen* pen, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                  int y4) override;
  void DrawRect(const RECT& rect, int width, uint32_t argb) override;
  void DrawRoundRect(const RECT& rect, const SIZE& cornerSize, int width, uint32_t argb) override;
  void DrawText(const RECT& rect, const std::wstring& text, uint32_t argb,
                const std::wstring& fontId, UINT style, uint8_t fade = 255,
                bool lineLimit = false) override;
  void DrawEllipse(const RECT& rect, int width, uint32_t argb) override;
  void FillEllipse(const RECT& rect, uint32_t argb) override;
  RECT MeasureText(const std::wstring& text, const std::wstring& fontId, UINT style,
                   int width = -1) override;
  void DrawPath(IPath* path, IPen* pen) override;
  void FillPath(IPath* path, IBrush* brush) override;

  // Sees every piece DrawImage copies (destination, source, and whether it
  // went through AlphaBlend), in order. For tests and diagnostics.
  using ImagePieceObserver =
      std::function<void(const RECT& dest, const RECT& source, bool alphaBlended)>;
  void SetImagePieceObserver(const ImagePieceObserver& observer) { mPieceObserver = observer; }

 private:
  // An opaque fill of rect written into the bitmap; false when the DC's
  // clip or mapping needs GDI+.
  bool FillOpaque(const RECT& rect, uint32_t argb);
  // Whether every pixel of source in the DC's 32-bit DIB is 0 (small pieces
  // only; false when not looked at).
  static bool IsTransparentPiece(HDC imageDC, const RECT& source);
  // Copies one piece of the nine-grid from the DC holding the image.
  void CopyImagePiece(HDC imageDC, const RECT& dest, const RECT& source, bool alphaChannel,
                      uint8_t fade);

  HDC mDC = nullptr;
  int mSavedState = 0;
  HGDIOBJ mOldBitmap = nullptr;
  bool mTransparent = false;
  GdiClip mClip;
  GdiBitmap mBitmap;
  IPath* mFillPath = nullptr;
  ImagePieceObserver mPieceObserver;
};

}  // namespace ui

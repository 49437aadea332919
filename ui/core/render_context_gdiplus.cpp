/*
 * Draws into a memory DC whose bitmap Resize makes and selects, so Resize comes before any
 * drawing. GDI copies pictures and GDI+ draws shapes; each shape call builds its own Graphics on
 * mDC, so smoothing does not carry over to the next call. DrawImage cuts a picture into nine parts
 * and passes them to CopyImagePiece, which picks blending, stretching or nothing. DrawColor tries
 * to write opaque fills straight into the pixels through FillOpaque and turns to GDI+ when that
 * returns false.
 */
#include "ui/core/render_context_gdiplus.h"

#include <algorithm>
#include <vector>

#include "ui/core/brush_gdiplus.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/gdiplus_api.h"
#include "ui/core/global_resources.h"
#include "ui/core/path_gdiplus.h"
#include "ui/core/pen_gdiplus.h"

namespace ui {
namespace {

// A Graphics for one drawing call, anti-aliased when asked.
class CallGraphics : public ScopedGraphics {
 public:
  explicit CallGraphics(HDC dc) { CreateGraphics(dc, this); }
  void SetAntiAlias() { gdip::GdipSetSmoothingMode(get(), Gdiplus::SmoothingModeAntiAlias); }
};

// A pen of one colour and width made for one call.
class CallPen : public ScopedPen {
 public:
  CallPen(uint32_t argb, int width) {
    gdip::GdipCreatePen1(argb, static_cast<Gdiplus::REAL>(width), Gdiplus::UnitWorld, out());
  }
};

Gdiplus::GpPath* NativePath(IPath* path) {
  // The cast is unchecked, so the path must be a Path_Gdiplus; null passes through for the drawing
  // methods to test.
  return path ? static_cast<Path_Gdiplus*>(path)->GetNativePath() : nullptr;
}

Gdiplus::GpBrush* NativeBrush(IBrush* brush) {
  return brush ? static_cast<Brush_Gdiplus*>(brush)->GetNativeBrush() : nullptr;
}

bool Intersects(const RECT& a, const RECT& b) {
  // IntersectRect needs an output rectangle. Rectangles that merely touch give false: 0 to 10 and
  // 10 to 20 share no pixel.
  RECT unused;
  return ::IntersectRect(&unused, &a, &b) != FALSE;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

RenderContext_GdiPlus::RenderContext_GdiPlus() {
  HDC screen = ::GetDC(nullptr);
  mDC = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
}

RenderContext_GdiPlus::~RenderContext_GdiPlus() {
  // GDI does not delete a bitmap that is still selected into a DC, so the DC's first bitmap goes
  // back in.
  if (mOldBitmap) ::SelectObject(mDC, mOldBitmap);
  if (mDC) ::DeleteDC(mDC);
  // mBitmap deletes the DIB section after the DC is gone.
}

// False covers two cases: the size was already right, or the bitmap could not be made. With an
// unchanged size the old pixels stay and flipHeight is not looked at.
bool RenderContext_GdiPlus::Resize(int width, int height, bool flipHeight) {
  if (mBitmap.GetWidth() == width && mBitmap.GetHeight() == height) return false;
  if (mOldBitmap) {
    ::SelectObject(mDC, mOldBitmap);
    mOldBitmap = nullptr;
  }
  const bool made = mBitmap.Init(mDC, width, height, flipHeight);
  if (made) mOldBitmap = ::SelectObject(mDC, mBitmap.GetBitmap());
  return made;
}

void RenderContext_GdiPlus::Clear() { mBitmap.Clear(); }

// Copies pixels alone: the new context starts without a clip or fill path, with window origin 0, 0
// and the transparent flag off.
std::unique_ptr<IRenderContext> RenderContext_GdiPlus::Clone() {
  auto copy = std::make_unique<RenderContext_GdiPlus>();
  copy->Resize(GetWidth(), GetHeight(), true);
  copy->BitBlt(0, 0, GetWidth(), GetHeight(), mDC, 0, 0, SRCCOPY);
  return copy;
}

HBITMAP RenderContext_GdiPlus::DetachBitmap() {
  // mOldBitmap is set just while mBitmap is selected, so null means there is nothing to hand over,
  // as after an earlier DetachBitmap.
  if (!mOldBitmap) return nullptr;
  ::SelectObject(mDC, mOldBitmap);
  mOldBitmap = nullptr;
  return mBitmap.DetachBitmap();
}

// GDI may batch its drawing, so code that touches these pixels directly has to call GdiFlush
// first, as FillOpaque does.
void* RenderContext_GdiPlus::GetBits() { return mBitmap.GetBits(); }
int RenderContext_GdiPlus::GetWidth() { return mBitmap.GetWidth(); }
int RenderContext_GdiPlus::GetHeight() { return mBitmap.GetHeight(); }

void RenderContext_GdiPlus::ClearAlpha(const RECT& rect, int alpha) {
  mBitmap.ClearAlpha(rect, alpha);
}

void RenderContext_GdiPlus::RestoreAlpha(const RECT& rect, const RECT& cornerMargins,
                                         int alphaKey) {
  mBitmap.RestoreAlpha(rect, cornerMargins, alphaKey);
}

// Returns the old value so a caller can put it back. While the flag is set, CopyImagePiece blends
// even an opaque picture that is stretched.
bool RenderContext_GdiPlus::SetRenderTransparent(bool transparent) {
  const bool previous = mTransparent;
  mTransparent = transparent;
  return previous;
}

// The id lets RestoreDC go back to this level, with its clip, window origin and selected objects.
// Another SaveDC overwrites the id.
int RenderContext_GdiPlus::SaveDC() {
  mSavedState = ::SaveDC(mDC);
  return mSavedState;
}

bool RenderContext_GdiPlus::RestoreDC() { return ::RestoreDC(mDC, mSavedState) != FALSE; }

// A larger origin moves drawing left and up: with origin 10 and viewport 0, logical x = 30 lands
// on device x = 20. Passing the result to SetWindowOrg undoes the shift.
POINT RenderContext_GdiPlus::OffsetWindowOrg(int dx, int dy) {
  POINT previous = {0, 0};
  ::GetWindowOrgEx(mDC, &previous);
  ::SetWindowOrgEx(mDC, previous.x + dx, previous.y + dy, nullptr);
  return previous;
}

POINT RenderContext_GdiPlus::SetWindowOrg(int x, int y) {
  POINT previous = {0, 0};
  ::GetWindowOrgEx(mDC, &previous);
  ::SetWindowOrgEx(mDC, x, y, nullptr);
  return previous;
}

POINT RenderContext_GdiPlus::GetWindowOrg() const {
  POINT origin = {0, 0};
  ::GetWindowOrgEx(mDC, &origin);
  return origin;
}

void RenderContext_GdiPlus::SetClip(const RECT& rect) { mClip.CreateClip(mDC, rect); }

void RenderContext_GdiPlus::SetRoundClip(const RECT& rect, int width, int height) {
  mClip.CreateRoundClip(mDC, rect, width, height);
}

void RenderContext_GdiPlus::ClearClip() { mClip.ClearClip(mDC); }

bool RenderContext_GdiPlus::BitBlt(int x, int y, int cx, int cy, HDC source, int xSource,
                                   int ySource, DWORD rop) {
  return ::BitBlt(mDC, x, y, cx, cy, source, xSource, ySource, rop) != FALSE;
}

bool RenderContext_GdiPlus::AlphaBlend(int x, int y, int cx, int cy, HDC source, int xSource,
                                       int ySource, int cxSource, int cySource, uint8_t alpha) {
  // AC_SRC_ALPHA expects premultiplied source colours; alpha then scales every pixel once more,
  // and 255 leaves them as they are.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  return ::AlphaBlend(mDC, x, y, cx, cy, source, xSource, ySource, cxSource, cySource, blend) ==
         TRUE;
}

bool RenderContext_GdiPlus::IsTransparentPiece(HDC imageDC, const RECT& source) {
  constexpr LONG kMaxLookedAt = 4096;
  // A piece of 64 by 64 is still scanned, as 64 * 64 = 4096; anything larger is drawn without a
  // look, which bounds the cost.
  if (Width(source) * Height(source) > kMaxLookedAt) return false;
  DIBSECTION dib = {};
  HGDIOBJ bitmap = ::GetCurrentObject(imageDC, OBJ_BITMAP);
  // GetObjectW fills a whole DIBSECTION just for DIB sections; for other bitmaps it returns a
  // smaller size and there are no pixels to read. False is the cautious answer: the piece is then
  // drawn.
  if (!bitmap || ::GetObjectW(bitmap, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits ||
      dib.dsBm.bmBitsPixel != 32) {
    return false;
  }
  const LONG width = dib.dsBm.bmWidth;
  const LONG height = dib.dsBm.bmHeight;
  // A source reaching outside the bitmap would make the loops below read beyond its memory.
  if (source.left < 0 || source.top < 0 || source.right > width || source.bottom > height) {
    return false;
  }
  const bool topDown = dib.dsBmih.biHeight < 0;
  ::GdiFlush();
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  for (LONG y = source.top; y < source.bottom; ++y) {
    // Bottom-up bitmaps store the lowest line first: with a height of 10, y = 0 is row 9 in
    // memory.
    const LONG row = topDown ? y : height - 1 - y;
    const auto* line =
        reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(row) * dib.dsBm.bmWidthBytes);
    for (LONG x = source.left; x < source.right; ++x) {
      if (line[x] != 0) return false;  // premultiplied: only 0 adds nothing
    }
  }
  return true;
}

void RenderContext_GdiPlus::CopyImagePiece(HDC imageDC, const RECT& dest, const RECT& source,
                                           bool alphaChannel, uint8_t fade) {
  // Empty pieces (a corner thicker than the picture, a negative side) are
  // skipped: GDI would refuse them anyway.
  if (Width(dest) <= 0 || Height(dest) <= 0 || Width(source) <= 0 || Height(source) <= 0) return;
  // StretchBlt is left with one case: an opaque picture at full fade, with the transparent flag
  // off, whose piece changes size. Same-size copies go through AlphaBlend too.
  const bool blend = mTransparent || alphaChannel || fade < 255 ||
                     (Width(dest) == Width(source) && Height(dest) == Height(source));
  // Called ahead of the transparency test, so a piece skipped there is still reported.
  if (mPieceObserver) mPieceObserver(dest, source, blend);
  // Blending nothing but transparent pixels changes nothing: the middle of a
  // window's shadow picture, stretched under the whole window, cost tens of
  // milliseconds a paint. Only small pieces are looked at.
  if (blend && alphaChannel && IsTransparentPiece(imageDC, source)) return;
  if (blend) {
    BLENDFUNCTION function = {AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
    ::AlphaBlend(mDC, dest.left, dest.top, Width(dest), Height(dest), imageDC, source.left,
                 source.top, Width(source), Height(source), function);
  } else {
    ::StretchBlt(mDC, dest.left, dest.top, Width(dest), Height(dest), imageDC, source.left,
                 source.top, Width(source), Height(source), SRCCOPY);
  }
}

// Corners, edges and middle are copied separately, so a frame keeps its corners while the rest
// fills dest. Tiling acts on the middle alone; each edge is one piece. A tiled middle is tested
// against paint as a whole, not tile by tile.
void RenderContext_GdiPlus::DrawImage(const RECT& paint, HBITMAP bitmap, bool alphaChannel,
                                      const RECT& dest, const RECT& source, const RECT& corners,
                                      uint8_t fade, bool xTiled, bool yTiled) {
  if (!bitmap || !Intersects(dest, paint)) return;

  HDC imageDC = ::CreateCompatibleDC(mDC);
  if (!imageDC) return;
  // GDI selects a bitmap into one DC at a time, so it must not be held by another DC during this
  // call.
  HGDIOBJ firstBitmap = ::SelectObject(imageDC, bitmap);
  const int oldStretchMode = ::SetStretchBltMode(mDC, HALFTONE);

  const RECT& D = dest;
  const RECT& S = source;
  const RECT& K = corners;
  // Source corners stay in picture pixels while these scale: at 150 percent, a corner of 4 picture
  // pixels fills 6 on the surface.
  RECT Kd = corners;  // destination side of the corners, DPI-scaled
  DpiScaler::Instance()->ScaleRect(Kd);

  // Middle.
  const RECT Dm = {D.left + Kd.left, D.top + Kd.top, D.right - Kd.right, D.bottom - Kd.bottom};
  const RECT Sm = {S.left + K.left, S.top + K.top, S.right - K.right, S.bottom - K.bottom};
  if (Intersects(Dm, paint)) {
    const int w = Width(Sm);
    const int h = Height(Sm);
    if (!xTiled && !yTiled) {
      CopyImagePiece(imageDC, Dm, Sm, alphaChannel, fade);
    } else if (xTiled && !yTiled) {
      // A source middle of width 0 (corners covering the whole picture) has
      // nothing to tile.
      const int n = w > 0 ? (Width(Dm) + w - 1) / w : 0;
      // The count is rounded up so a remainder gets a tile: a middle 250 wide over a source of 100
      // gives (250 + 99) / 100 = 3 tiles, starting at 0, 100 and 200.
      for (int i = 0; i < n; ++i) {
        const RECT d = {Dm.left + i * w, Dm.top, std::min<LONG>(Dm.left + (i + 1) * w, Dm.right),
                        Dm.bottom};
        // The source narrows with a clipped last tile, to 50 in that example, so the tile is cut
        // off rather than squeezed.
        const RECT s = {Sm.left, Sm.top, Sm.left + Width(d), Sm.bottom};
        CopyImagePiece(imageDC, d, s, alphaChannel, fade);
      }
    } else if (!xTiled && yTiled) {
      const int n = h > 0 ? (Height(Dm) + h - 1) / h : 0;
      for (int j = 0; j < n; ++j) {
        const RECT d = {Dm.left, Dm.top + j * h, Dm.right,
                        std::min<LONG>(Dm.top + (j + 1) * h, Dm.bottom)};
        const RECT s = {Sm.left, Sm.top, Sm.right, Sm.top + Height(d)};
        CopyImagePiece(imageDC, d, s, alphaChannel, fade);
      }
    } else {
      const int rows = h > 0 ? (Height(Dm) + h - 1) / h : 0;
      const int columns = w > 0 ? (Width(Dm) + w - 1) / w : 0;
      // Tiles at the right and bottom are clipped: 250 by 120 over a source of 100 by 50 gives 3
      // columns and 3 rows, the last tile being 50 by 20.
      for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
          const RECT d = {Dm.left + i * w, Dm.top + j * h,
                          std::min<LONG>(Dm.left + (i + 1) * w, Dm.right),
                          std::min<LONG>(Dm.top + (j + 1) * h, Dm.bottom)};
          const RECT s = {Sm.left, Sm.top, Sm.left + Width(d), Sm.top + Height(d)};
          CopyImagePiece(imageDC, d, s, alphaChannel, fade);
        }
      }
    }
  }

  // The eight border pieces: condition, destination, source.
  struct Piece {
    bool draw;
    RECT d;
    RECT s;
  };
  const Piece pieces[] = {
      {K.left > 0 && K.top > 0,
       {D.left, D.top, D.left + Kd.left, D.top + Kd.top},
       {S.left, S.top, S.left + K.left, S.top + K.top}},
      {K.top > 0,
       {D.left + Kd.left, D.top, D.right - Kd.right, D.top + Kd.top},
       {S.left + K.left, S.top, S.right - K.right, S.top + K.top}},
      {K.right > 0 && K.top > 0,
       {D.right - Kd.right, D.top, D.right, D.top + Kd.top},
       {S.right - K.right, S.top, S.right, S.top + K.top}},
      {K.left > 0,
       {D.left, D.top + Kd.top, D.left + Kd.left, D.bottom - Kd.bottom},
       {S.left, S.top + K.top, S.left + K.left, S.bottom - K.bottom}},
      {K.right > 0,
       {D.right - Kd.right, D.top + Kd.top, D.right, D.bottom - Kd.bottom},
       {S.right - K.right, S.top + K.top, S.right, S.bottom - K.bottom}},
      {K.left > 0 && K.bottom > 0,
       {D.left, D.bottom - Kd.bottom, D.left + Kd.left, D.bottom},
       {S.left, S.bottom - K.bottom, S.left + K.left, S.bottom}},
      {K.bottom > 0,
       {D.left + Kd.left, D.bottom - Kd.bottom, D.right - Kd.right, D.bottom},
       {S.left + K.left, S.bottom - K.bottom, S.right - K.right, S.bottom}},
      {K.right > 0 && K.bottom > 0,
       {D.right - Kd.right, D.bottom - Kd.bottom, D.right, D.bottom},
       {S.right - K.right, S.bottom - K.bottom, S.right, S.bottom}},
  };
  for (const Piece& piece : pieces) {
    if (piece.draw && Intersects(piece.d, paint))
      CopyImagePiece(imageDC, piece.d, piece.s, alphaChannel, fade);
  }

  ::SetStretchBltMode(mDC, oldStretchMode);
  ::SelectObject(imageDC, firstBitmap);
  ::DeleteDC(imageDC);
}

void RenderContext_GdiPlus::DrawColor(const RECT& rect, const std::wstring& colorName,
                                      uint8_t alpha) {
  if (colorName.empty()) return;
  // A missing name is entered with 0 and logged by the colour table; 0 is
  // transparent and changes nothing visible.
  const uint32_t argb = GlobalResources::GetColorByName(colorName);
  DrawColor(rect, argb, alpha);
}

void RenderContext_GdiPlus::DrawColor(const RECT& rect, uint32_t argb, uint8_t alpha) {
  if (alpha < 255) {
    // Scales the colour's own alpha, rounding down: 0x80FF0000 with alpha 128 gives 128 * 128 /
    // 255 = 64, so 0x40FF0000.
    const uint32_t a = static_cast<uint32_t>((argb >> 24) * (alpha / 255.0));
    argb = (a << 24) | (argb & 0x00FFFFFF);
  }
  // Only a fully opaque result can skip blending. FillOpaque returns false before it changes a
  // pixel, so falling through to GDI+ does not paint twice.
  if ((argb >> 24) == 0xFF && !mFillPath && FillOpaque(rect, argb)) return;
  CallGraphics graphics(mDC);
  if (!graphics) return;
  Brush_Gdiplus brush(argb);
  // A path set with SetFillPath replaces rect, which is then ignored. The context holds a plain
  // pointer, so the path must outlive its use here.
  if (mFillPath) {
    FillPath(mFillPath, &brush);
    return;
  }
  gdip::GdipFillRectangle(graphics.get(), brush.GetNativeBrush(),
                          static_cast<Gdiplus::REAL>(rect.left),
                          static_cast<Gdiplus::REAL>(rect.top),
                          static_cast<Gdiplus::REAL>(Width(rect)),
                          static_cast<Gdiplus::REAL>(Height(rect)));
}

bool RenderContext_GdiPlus::FillOpaque(const RECT& rect, uint32_t argb) {
  // An opaque colour replaces the pixels under it whatever they were, so a
  // fill under a plain offset mapping is written straight into the bitmap,
  // one clip rectangle after the other: a window's backgrounds went through
  // GDI+'s per-pixel blending at tens of milliseconds a paint. A scaled or
  // transformed mapping is left to GDI+.
  if (!mBitmap.GetBits() || ::GetMapMode(mDC) != MM_TEXT ||
      ::GetGraphicsMode(mDC) != GM_COMPATIBLE) {
    return false;
  }
  // Clip regions and bitmap pixels use device coordinates, so rect is moved there first: left 30
  // with viewport 5 and window origin 20 becomes 15.
  POINT viewport = {0, 0};
  POINT origin = {0, 0};
  ::GetViewportOrgEx(mDC, &viewport);
  ::GetWindowOrgEx(mDC, &origin);
  RECT device = rect;
  ::OffsetRect(&device, viewport.x - origin.x, viewport.y - origin.y);
  HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
  if (!clip) return false;
  ::GdiFlush();  // GDI's queued drawing lands before the pixels change
  const int hasClip = ::GetClipRgn(mDC, clip);
  // GetClipRgn gives 0 when no clip is set, so the whole rectangle is filled, and -1 on failure,
  // which is left to GDI+.
  if (hasClip <= 0) {
    ::DeleteObject(clip);
    if (hasClip < 0) return false;
    mBitmap.FillPixels(device, argb);
    return true;
  }
  // The clip's rectangles (a round clip is a few dozen), each filled where
  // it meets the fill.
  const DWORD bytes = ::GetRegionData(clip, 0, nullptr);
  std::vector<uint8_t> data(bytes >= sizeof(RGNDATAHEADER) ? bytes : 0);
  const bool read = !data.empty() &&
                    ::GetRegionData(clip, bytes, reinterpret_cast<RGNDATA*>(data.data())) == bytes;
  ::DeleteObject(clip);
  if (!read) return false;
  const auto* region = reinterpret_cast<const RGNDATA*>(data.data());
  const DWORD count = region->rdh.nCount;
  if (sizeof(RGNDATAHEADER) + static_cast<size_t>(count) * sizeof(RECT) > data.size()) return false;
  const RECT* parts = reinterpret_cast<const RECT*>(region->Buffer);
  // A clip without rectangles fills nothing yet returns true: the whole fill was clipped away, so
  // GDI+ has nothing to add.
  for (DWORD i = 0; i < count; ++i) {
    RECT part;
    if (::IntersectRect(&part, &device, &parts[i])) mBitmap.FillPixels(part, argb);
  }
  return true;
}

void RenderContext_GdiPlus::DrawLine(IPen* pen, int x1, int y1, int x2, int y2) {
  CallGraphics graphics(mDC);
  if (!graphics || !NativePen(pen)) return;
  graphics.SetAntiAlias();
  gdip::GdipDrawLineI(graphics.get(), NativePen(pen), x1, y1, x2, y2);
}

void RenderContext_GdiPlus::DrawLine(const RECT& line, int width, uint32_t argb) {
  CallGraphics graphics(mDC);
  CallPen pen(argb, width);
  if (!graphics || !pen.get()) return;
  gdip::GdipDrawLineI(graphics.get(), pen.get(), line.left, line.top, line.right, line.bottom);
}

void RenderContext_GdiPlus::DrawBezier(IPen* pen, int x1, int y1, int x2, int y2, int x3, int y3,
                                       int x4, int y4) {
  CallGraphics graphics(mDC);
  if (!graphics || !NativePen(pen)) return;
  graphics.SetAntiAlias();
  gdip::GdipDrawBezierI(graphics.get(), NativePen(pen), x1, y1, x2, y2, x3, y3, x4, y4);
}

// The far edges fall on rect.right and rect.bottom themselves: for 0 to 10 and a pen of 1, the
// outline runs through columns 0 and 10.
void RenderContext_GdiPlus::DrawRect(const RECT& rect, int width, uint32_t argb) {
  CallGraphics graphics(mDC);
  CallPen pen(argb, width);
  if (!graphics || !pen.get()) return;
  gdip::GdipDrawRectangleI(graphics.get(), pen.get(), rect.left, rect.top, Width(rect),
                           Height(rect));
}

// cornerSize is the full size of each corner's ellipse, not its radius. With cx = 10 on a
// rectangle from 0 to 100, the top left arc ends at x = 5, the line runs from 10 to 90 and the
// next arc starts at 95; GDI+ joins the segments of a figure with straight lines, which fills
// those gaps.
void RenderContext_GdiPlus::DrawRoundRect(const RECT& r, const SIZE& cornerSize, int width,
                                          uint32_t argb) {
  CallGraphics graphics(mDC);
  CallPen pen(argb, width);
  if (!graphics || !pen.get()) return;
  graphics.SetAntiAlias();
  Path_Gdiplus path;
  const int cx = cornerSize.cx;
  const int cy = cornerSize.cy;
  path.AddArc(r.left, r.top, cx, cy, 180, 90);
  path.AddLine(r.left + cx, r.top, r.right - cx, r.top);
  path.AddArc(r.right - cx, r.top, cx, cy, 270, 90);
  path.AddLine(r.right, r.top + cy, r.right, r.bottom - cy);
  path.AddArc(r.right - cx, r.bottom - cy, cx, cy, 0, 90);
  path.AddLine(r.right - cx, r.bottom, r.left + cx, r.bottom);
  path.AddArc(r.left, r.bottom - cy, cx, cy, 90, 90);
  path.AddLine(r.left, r.bottom - cy, r.left, r.top + cy);
  // Joins the last line, which ends at top + cy, to the first arc's start at top + cy / 2.
  path.CloseFigure();
  gdip::GdipDrawPath(graphics.get(), pen.get(), path.GetNativePath());
}

void RenderContext_GdiPlus::DrawEllipse(const RECT& rect, int width, uint32_t argb) {
  CallGraphics graphics(mDC);
  CallPen pen(argb, width);
  if (!graphics || !pen.get()) return;
  graphics.SetAntiAlias();
  gdip::GdipDrawEllipseI(graphics.get(), pen.get(), rect.left, rect.top, Width(rect),
                         Height(rect));
}

void RenderContext_GdiPlus::FillEllipse(const RECT& rect, uint32_t argb) {
  CallGraphics graphics(mDC);
  if (!graphics) return;
  graphics.SetAntiAlias();
  Brush_Gdiplus brush(argb);
  gdip::GdipFillEllipseI(graphics.get(), brush.GetNativeBrush(), rect.left, rect.top, Width(rect),
                         Height(rect));
}

void RenderContext_GdiPlus::DrawPath(IPath* path, IPen* pen) {
  CallGraphics graphics(mDC);
  if (!graphics || !NativePath(path) || !NativePen(pen)) return;
  graphics.SetAntiAlias();
  gdip::GdipDrawPath(graphics.get(), NativePen(pen), NativePath(path));
}

// DrawColor also comes through here when a fill path is set, so those fills get smooth edges,
// unlike its plain rectangles.
void RenderContext_GdiPlus::FillPath(IPath* path, IBrush* brush) {
  CallGraphics graphics(mDC);
  if (!graphics || !NativePath(path) || !NativeBrush(brush)) return;
  graphics.SetAntiAlias();
  gdip::GdipFillPath(graphics.get(), NativeBrush(brush), NativePath(path));
}

}  // namespace ui

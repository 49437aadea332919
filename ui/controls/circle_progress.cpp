// The ring is drawn with GDI+ directly: arcs, a gradient pen and a rotated
// image have no counterpart in the render context.
#include "ui/controls/circle_progress.h"

#include <algorithm>

#include "ui/core/attribute_util.h"
#include "ui/core/gdiplus_api.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context.h"

namespace ui {

namespace {

using ScopedLineBrush =
    ScopedGdiplus<Gdiplus::GpLineGradient, Gdiplus::GpBrush, gdip::GdipDeleteBrush>;

// GDI+ measures angles clockwise from the positive x axis, so 270 degrees is twelve o'clock. Both
// arcs start there.
constexpr Gdiplus::REAL kTopAngle = 270.0f;

// The indicator resource decoded by GDI+. The stream owns its memory block
// and GDI+ keeps the stream as long as the image lives, so the block is freed
// only after the image.
Gdiplus::GpImage* LoadIndicatorResource() {
  // A null module name means the running executable, so the PNG has to be linked into the program
  // itself and not into a DLL. Each failure below returns null, which the class treats as having
  // no indicator.
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(kIndicatorResourceId), L"PNG");
  if (!resource) return nullptr;
  const DWORD size = ::SizeofResource(module, resource);
  HGLOBAL loaded = ::LoadResource(module, resource);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data || size == 0) return nullptr;

  // CreateStreamOnHGlobal needs a movable block from GlobalAlloc. The locked resource is read-only
  // module memory, hence the copy.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  void* copy = ::GlobalLock(block);
  if (!copy) {
    ::GlobalFree(block);
    return nullptr;
  }
  memcpy(copy, data, size);
  ::GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE passes the block to the stream, whose last release frees it. Only when no stream was made
  // is the block still ours to free.
  if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    ::GlobalFree(block);
    return nullptr;
  }
  Gdiplus::GpBitmap* bitmap = nullptr;
  const Gdiplus::GpStatus status = gdip::GdipCreateBitmapFromStream(stream, &bitmap);
  // This drops our own reference only. A bitmap that was created holds the stream further; after a
  // failed decode the stream and its block go here.
  stream->Release();
  if (status != Gdiplus::Ok) return nullptr;
  return bitmap;
}

}  // namespace

// The image comes from the flat GDI+ API and must go back through it; a plain delete would bypass
// GDI+.
void CircleProgress::ImageDeleter::operator()(Gdiplus::GpImage* image) const {
  if (image) gdip::GdipDisposeImage(image);
}

CircleProgress::CircleProgress() = default;

CircleProgress::~CircleProgress() = default;

void CircleProgress::SetCircular(bool circular) {
  mCircular = circular;
  Invalidate();
}

// The early return matters because a real change turns the image by a half from where it stands. A
// clockwise image has 1 quarter turn; switching gives 1 + 2 = 3, the same as an image loaded for
// the other direction. Turning it on a repeated value would leave it facing the wrong way.
void CircleProgress::SetClockwise(bool clockwise) {
  if (clockwise == mClockwise) return;
  mClockwise = clockwise;
  // The loaded image follows the direction; the next paint shows it.
  if (mIndicator) RotateIndicator(2);
}

void CircleProgress::SetCircleWidth(int width) {
  mCircleWidth = width;
  Invalidate();
}

void CircleProgress::SetBackgroundColor(const std::wstring& colorName) {
  mBackgroundColor = GlobalResources::GetColorByName(colorName);
  Invalidate();
}

void CircleProgress::SetForegroundColor(const std::wstring& colorName) {
  mForegroundColor = GlobalResources::GetColorByName(colorName);
  Invalidate();
}

// A name that resolves to 0 switches the gradient off, because PaintArcs takes 0 as a plain
// foreground pen.
void CircleProgress::SetGradientColor(const std::wstring& colorName) {
  mGradientColor = GlobalResources::GetColorByName(colorName);
  Invalidate();
}

// The names handled here, bgcolor among them, do not reach Progress; only the others are passed
// on.
void CircleProgress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"circular") {
    SetCircular(IsTrueAttribute(value));
  } else if (name == L"circlewidth") {
    SetCircleWidth(ParseIntAttribute(value));
  } else if (name == L"clockwise") {
    SetClockwise(IsTrueAttribute(value));
  } else if (name == L"bgcolor") {
    SetBackgroundColor(TrimColorValue(value));
  } else if (name == L"fgcolor") {
    SetForegroundColor(TrimColorValue(value));
  } else if (name == L"gradientcolor") {
    SetGradientColor(TrimColorValue(value));
  } else {
    Progress::SetAttribute(name, value);
  }
}

// The pixels are turned in place, so turns add up: 3 turns plus 2 leave the count at 5 % 4 = 1. An
// odd number of turns swaps the image's width and height.
void CircleProgress::RotateIndicator(int quarterTurns) {
  quarterTurns %= 4;
  if (!mIndicator || quarterTurns == 0) return;
  // Rotate-flip types 1, 2 and 3 turn by 90, 180 and 270 degrees clockwise.
  gdip::GdipImageRotateFlip(mIndicator.get(), static_cast<Gdiplus::RotateFlipType>(quarterTurns));
  mIndicatorTurns = (mIndicatorTurns + quarterTurns) % 4;
}

void CircleProgress::SetIndicator(const std::wstring& name) {
  if (name == mIndicatorName) return;
  mIndicatorName = name;
  // The old image and its count go before loading, so a failed load leaves no indicator, and
  // RotateIndicator below counts from zero.
  mIndicator.reset();
  mIndicatorTurns = 0;
  // The resource is fixed: the name only tells whether the caller changed it.
  mIndicator.reset(LoadIndicatorResource());
  if (!mIndicator) return;
  ++mIndicatorLoads;
  RotateIndicator(mClockwise ? 1 : 3);
  Invalidate();
}

// Read from the image as it is now turned, so the sides can be swapped against those of the
// resource.
SIZE CircleProgress::GetIndicatorSize() const {
  SIZE size = {0, 0};
  if (!mIndicator) return size;
  UINT width = 0;
  UINT height = 0;
  gdip::GdipGetImageWidth(mIndicator.get(), &width);
  gdip::GdipGetImageHeight(mIndicator.get(), &height);
  size.cx = static_cast<LONG>(width);
  size.cy = static_cast<LONG>(height);
  return size;
}

void CircleProgress::ClearImageCache() {
  Progress::ClearImageCache();
  mIndicator.reset();
  // The count describes the loaded image, so it goes back to zero together with it.
  mIndicatorTurns = 0;
}

// The ring is the largest centred circle in the control. A 100 x 60 control at the origin with
// circle width 10 and no indicator has centre (50, 30) and diameter 60; the inset of 5 gives arcX
// 26, arcY 6 and arcSize 48.
CircleProgress::RingGeometry CircleProgress::GetRingGeometry() const {
  RingGeometry ring;
  const RECT& rect = mItemRect;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  ring.centerX = rect.left + width / 2;
  ring.centerY = rect.top + height / 2;
  ring.diameter = std::min(width, height);
  const int x0 = ring.centerX - ring.diameter / 2;
  const int y0 = ring.centerY - ring.diameter / 2;
  // GDI+ centres a stroke on its path, so half the pen width keeps the ring inside the square. An
  // indicator is centred on the path too and needs half its own width instead.
  const float inset = mIndicator ? GetIndicatorSize().cx / 2.0f : mCircleWidth / 2.0f;
  ring.arcX = x0 + inset + 1;
  ring.arcY = y0 + inset + 1;
  // Zero or negative when the indicator fills the ring: 60 pixels wide in a diameter of 60 gives
  // 60 - 60 - 2 = -2. PaintRing tests for this before drawing arcs.
  ring.arcSize = ring.diameter - 2 * inset - 2;
  // The same range repair as the bar's fill, so an empty range draws a full
  // arc instead of dividing by zero.
  const int min = mMin;
  const int max = mMax > mMin ? mMax : mMin + 1;
  const double value = std::clamp(mValue, static_cast<double>(min), static_cast<double>(max));
  // With a range of 0 to 100, a value of 25 sweeps 90 degrees clockwise to three o'clock, or -90
  // to nine o'clock.
  ring.sweep = static_cast<float>((value - min) * (mClockwise ? 360.0 : -360.0) / (max - min));
  return ring;
}

void CircleProgress::PaintStatusImage(IRenderContext* render) {
  Progress::PaintStatusImage(render);
  if (!mCircular) return;
  PaintRing(render);
}

void CircleProgress::PaintArcs(Gdiplus::GpGraphics* graphics, const RingGeometry& ring) const {
  const Gdiplus::REAL penWidth = static_cast<Gdiplus::REAL>(mCircleWidth);
  ScopedPen background;
  gdip::GdipCreatePen1(mBackgroundColor, penWidth, Gdiplus::UnitWorld, background.out());
  if (background) {
    gdip::GdipDrawArc(graphics, background.get(), ring.arcX, ring.arcY, ring.arcSize,
                      ring.arcSize, kTopAngle, 360.0f);
  }

  ScopedPen foreground;
  ScopedLineBrush gradient;
  if (mGradientColor == 0) {
    gdip::GdipCreatePen1(mForegroundColor, penWidth, Gdiplus::UnitWorld, foreground.out());
  } else {
    // The gradient spans the ring's whole square from top to bottom, so a point's colour depends
    // on its height in the control, not on its distance along the arc.
    const Gdiplus::RectF outer(static_cast<Gdiplus::REAL>(ring.centerX - ring.diameter / 2),
                               static_cast<Gdiplus::REAL>(ring.centerY - ring.diameter / 2),
                               static_cast<Gdiplus::REAL>(ring.diameter),
                               static_cast<Gdiplus::REAL>(ring.diameter));
    gdip::GdipCreateLineBrushFromRect(&outer, mForegroundColor, mGradientColor,
                                      Gdiplus::LinearGradientModeVertical, Gdiplus::WrapModeTile,
                                      gradient.out());
    if (gradient) {
      // Factors are the share of the gradient colour at each fraction of the height. It reaches
      // 40% within the top fifth, moves only to 60% over the middle three fifths, and changes
      // quickly again at the bottom.
      const Gdiplus::REAL factors[] = {0.0f, 0.4f, 0.6f, 1.0f};
      const Gdiplus::REAL positions[] = {0.0f, 0.2f, 0.8f, 1.0f};
      gdip::GdipSetLineBlend(gradient.get(), factors, positions, 4);
      gdip::GdipCreatePen2(gradient.get(), penWidth, Gdiplus::UnitWorld, foreground.out());
    }
  }
  if (foreground && ring.sweep != 0) {
    gdip::GdipDrawArc(graphics, foreground.get(), ring.arcX, ring.arcY, ring.arcSize,
                      ring.arcSize, kTopAngle, ring.sweep);
  }
}

// The arcs must be drawn before the indicator, since the world transform set for the image stays
// on this graphics object and would turn them as well.
void CircleProgress::PaintRing(IRenderContext* render) {
  ScopedGraphics graphics;
  CreateGraphics(render->GetDC(), &graphics);
  if (!graphics) return;
  gdip::GdipSetSmoothingMode(graphics.get(), Gdiplus::SmoothingModeAntiAlias);

  const RingGeometry ring = GetRingGeometry();
  // An indicator as large as the control (the skin's busy ring) leaves no
  // room for the arcs: it is then the whole ring, turning with the value.
  if (ring.arcSize > 0) PaintArcs(graphics.get(), ring);
  if (!mIndicator) return;

  const SIZE size = GetIndicatorSize();
  const Gdiplus::REAL cx = static_cast<Gdiplus::REAL>(ring.centerX);
  const Gdiplus::REAL cy = static_cast<Gdiplus::REAL>(ring.centerY);
  // Turn about the centre by the sweep, so the image rides on the arc's end.
  gdip::GdipTranslateWorldTransform(graphics.get(), -cx, -cy, Gdiplus::MatrixOrderAppend);
  // Append order applies the three steps as written: centre to the origin, rotate, move back.
  // Prepending would reverse them and swing the image about the wrong point.
  gdip::GdipRotateWorldTransform(graphics.get(), ring.sweep, Gdiplus::MatrixOrderAppend);
  gdip::GdipTranslateWorldTransform(graphics.get(), cx, cy, Gdiplus::MatrixOrderAppend);
  // The untransformed place is twelve o'clock, centred on the top of the arc. A 20 x 20 image in a
  // 100 x 100 control at the origin has arcY 11 and is drawn at (40, 1); a sweep of 90 then
  // carries it to three o'clock.
  gdip::GdipDrawImageRectI(graphics.get(), mIndicator.get(), ring.centerX - size.cx / 2,
                           static_cast<INT>(ring.arcY) - size.cy / 2, size.cx, size.cy);
}

}  // namespace ui

/*
 * Wraps a GDI+ brush that is either a solid colour or a tiled bitmap texture. The constructors
 * create the native handle, the destructor deletes it, and drawing code gets it through
 * GetNativeBrush.
 */
#include "ui/core/brush_gdiplus.h"

#include "ui/core/gdiplus_api.h"

namespace ui {

Brush_Gdiplus::Brush_Gdiplus(uint32_t argb) : mColor(argb) {
  Track(gdip::GdipCreateSolidFill(argb, &mSolid));
}

Brush_Gdiplus::Brush_Gdiplus(HBITMAP bitmap) {
  Gdiplus::GpBitmap* image = nullptr;
  if (Track(gdip::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image)) != Gdiplus::Ok) return;
  Track(gdip::GdipCreateTexture(image, Gdiplus::WrapModeTile, &mTexture));
  // The texture holds its own copy of the pixels.
  gdip::GdipDisposeImage(image);
}

Brush_Gdiplus::~Brush_Gdiplus() {
  if (mTexture) gdip::GdipDeleteBrush(mTexture);
  if (mSolid) gdip::GdipDeleteBrush(mSolid);
}

// Duplicates the native handles, so each brush deletes its own and either may be destroyed first.
// If a native clone fails, Track is called on this brush, not on the copy, and the copy is still
// returned.
std::unique_ptr<IBrush> Brush_Gdiplus::Clone() {
  std::unique_ptr<Brush_Gdiplus> copy(new Brush_Gdiplus());
  copy->mColor = mColor;
  if (mSolid) {
    Gdiplus::GpBrush* clone = nullptr;
    if (Track(gdip::GdipCloneBrush(mSolid, &clone)) == Gdiplus::Ok)
      copy->mSolid = static_cast<Gdiplus::GpSolidFill*>(clone);
  }
  if (mTexture) {
    Gdiplus::GpBrush* clone = nullptr;
    if (Track(gdip::GdipCloneBrush(mTexture, &clone)) == Gdiplus::Ok)
      copy->mTexture = static_cast<Gdiplus::GpTexture*>(clone);
  }
  return copy;
}

uint32_t Brush_Gdiplus::GetColor() { return mColor; }

IBitmap* Brush_Gdiplus::GetBitmap() { return mBitmap.get(); }

Gdiplus::GpBrush* Brush_Gdiplus::GetNativeBrush() const {
  // The solid fill wins; a constructor creates at most one of the two.
  if (mSolid) return mSolid;
  return mTexture;
}

}  // namespace ui

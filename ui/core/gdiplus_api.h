// The one include of GDI+ for the render back end. Only the render objects,
// the render context, text drawing, image loading and start-up include it;
// everything else draws through render_context.h and render_objects.h.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

namespace ui {
namespace gdip = Gdiplus::DllExports;

// Owns one GDI+ object for a scope; Delete is the flat-API function that
// frees it (taking the object or its base class).
template <typename T, typename Base, Gdiplus::GpStatus(WINGDIPAPI* Delete)(Base*)>
class ScopedGdiplus {
 public:
  ScopedGdiplus() = default;
  explicit ScopedGdiplus(T* object) : mObject(object) {}
  ~ScopedGdiplus() {
    if (mObject) Delete(mObject);
  }
  ScopedGdiplus(const ScopedGdiplus&) = delete;
  ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;

  T* get() const { return mObject; }
  T** out() { return &mObject; }  // for a Gdip*Create* output argument
  explicit operator bool() const { return mObject != nullptr; }

 private:
  T* mObject = nullptr;
};

using ScopedGraphics =
    ScopedGdiplus<Gdiplus::GpGraphics, Gdiplus::GpGraphics, gdip::GdipDeleteGraphics>;
using ScopedPen = ScopedGdiplus<Gdiplus::GpPen, Gdiplus::GpPen, gdip::GdipDeletePen>;
using ScopedSolidBrush =
    ScopedGdiplus<Gdiplus::GpSolidFill, Gdiplus::GpBrush, gdip::GdipDeleteBrush>;
using ScopedStringFormat =
    ScopedGdiplus<Gdiplus::GpStringFormat, Gdiplus::GpStringFormat, gdip::GdipDeleteStringFormat>;
using ScopedBitmap = ScopedGdiplus<Gdiplus::GpBitmap, Gdiplus::GpImage, gdip::GdipDisposeImage>;

// A Graphics on a DC (none for a null DC or when GDI+ refuses).
inline void CreateGraphics(HDC dc, ScopedGraphics* graphics) {
  if (dc) gdip::GdipCreateFromHDC(dc, graphics->out());
}

}  // namespace ui

// The GDI+ brush behind ui::IBrush: a solid fill or a tiled texture.
#pragma once

#include "ui/core/render_context.h"
#include "ui/core/gdiplus_status.h"
#include "ui/core/render_objects.h"

namespace Gdiplus {
class GpBrush;
class GpSolidFill;
class GpTexture;
}  // namespace Gdiplus

namespace ui {

class Brush_Gdiplus : public IBrush, public GdiplusStatus {
 public:
  explicit Brush_Gdiplus(uint32_t argb);  // solid
  explicit Brush_Gdiplus(HBITMAP bitmap);  // texture, WrapModeTile, own copy of the pixels
  ~Brush_Gdiplus() override;

  std::unique_ptr<IBrush> Clone() override;
  uint32_t GetColor() override;
  IBitmap* GetBitmap() override;

  // The brush to fill with: the solid one when there is one, else the texture.
  Gdiplus::GpBrush* GetNativeBrush() const;

 private:
  Brush_Gdiplus() = default;

  uint32_t mColor = 0;
  std::unique_ptr<IBitmap> mBitmap;  // never set in this library
  Gdiplus::GpSolidFill* mSolid = nullptr;
  Gdiplus::GpTexture* mTexture = nullptr;
};

}  // namespace ui

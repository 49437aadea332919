/*
 * Chooses the concrete class behind each drawing interface; RenderContext_GdiPlus casts the paths
 * and brushes it is given back to Path_Gdiplus and Brush_Gdiplus, so the two have to change
 * together.
 */
#include "ui/core/render_factory.h"

#include "ui/core/brush_gdiplus.h"
#include "ui/core/gdi_bitmap.h"
#include "ui/core/matrix_gdiplus.h"
#include "ui/core/path_gdiplus.h"
#include "ui/core/pen_gdiplus.h"
#include "ui/core/render_context_gdiplus.h"

namespace ui {

std::unique_ptr<IPen> RenderFactory_GdiPlus::CreatePen(uint32_t argb, int width) {
  return std::make_unique<Pen_GdiPlus>(argb, width);
}

std::unique_ptr<IBrush> RenderFactory_GdiPlus::CreateBrush(HBITMAP bitmap) {
  return std::make_unique<Brush_Gdiplus>(bitmap);
}

std::unique_ptr<IBrush> RenderFactory_GdiPlus::CreateBrush(uint32_t argb) {
  return std::make_unique<Brush_Gdiplus>(argb);
}

std::unique_ptr<IMatrix> RenderFactory_GdiPlus::CreateMatrix() {
  return std::make_unique<Matrix_Gdiplus>();
}

std::unique_ptr<IPath> RenderFactory_GdiPlus::CreatePath() {
  return std::make_unique<Path_Gdiplus>();
}

std::unique_ptr<IBitmap> RenderFactory_GdiPlus::CreateBitmap() {
  return std::make_unique<GdiBitmap>();
}

// The new context has a memory DC but no DIB section yet; the caller gives it a size with Resize
// before drawing.
std::unique_ptr<IRenderContext> RenderFactory_GdiPlus::CreateRenderContext() {
  return std::make_unique<RenderContext_GdiPlus>();
}

}  // namespace ui

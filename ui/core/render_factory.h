// Makes the render contexts and drawing objects of the UI library.
//
// The process has one factory (ui::GlobalResources::GetRenderFactory), made
// at start-up and deleted before GDI+ shuts down. Every result is a new
// object owned by the caller. The order of the virtual operations is fixed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ui/core/render_context.h"
#include "ui/core/render_objects.h"

namespace ui {

class IRenderFactory {
 public:
  virtual ~IRenderFactory() = default;
  virtual std::unique_ptr<IPen> CreatePen(uint32_t argb, int width = 1) = 0;
  // A texture brush tiling a copy of the bitmap's pixels.
  virtual std::unique_ptr<IBrush> CreateBrush(HBITMAP bitmap) = 0;
  virtual std::unique_ptr<IBrush> CreateBrush(uint32_t argb) = 0;
  virtual std::unique_ptr<IMatrix> CreateMatrix() = 0;
  virtual std::unique_ptr<IPath> CreatePath() = 0;
  virtual std::unique_ptr<IBitmap> CreateBitmap() = 0;
  virtual std::unique_ptr<IRenderContext> CreateRenderContext() = 0;
};

class RenderFactory_GdiPlus : public IRenderFactory {
 public:
  std::unique_ptr<IPen> CreatePen(uint32_t argb, int width = 1) override;
  std::unique_ptr<IBrush> CreateBrush(HBITMAP bitmap) override;
  std::unique_ptr<IBrush> CreateBrush(uint32_t argb) override;
  std::unique_ptr<IMatrix> CreateMatrix() override;
  std::unique_ptr<IPath> CreatePath() override;
  std::unique_ptr<IBitmap> CreateBitmap() override;
  std::unique_ptr<IRenderContext> CreateRenderContext() override;
};

}  // namespace ui

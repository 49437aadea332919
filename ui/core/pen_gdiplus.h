// The GDI+ pen behind ui::IPen.
#pragma once

#include "ui/core/gdiplus_status.h"
#include "ui/core/render_objects.h"

namespace Gdiplus {
class GpPen;
}

namespace ui {

// Owns one native pen, deleted with this object. Setters change it in place, so later strokes with
// the same pen use the new values.
class Pen_GdiPlus : public IPen, public GdiplusStatus {
 public:
  Pen_GdiPlus(uint32_t argb, int width = 1);
  ~Pen_GdiPlus() override;

  std::unique_ptr<IPen> Clone() override;
  void SetWidth(int width) override;
  int GetWidth() override;
  void SetColor(uint32_t argb) override;
  uint32_t GetColor() override;
  void SetStartCap(LineCap cap) override;
  void SetEndCap(LineCap cap) override;
  void SetDashCap(DashCap cap) override;
  LineCap GetStartCap() override;
  LineCap GetEndCap() override;
  DashCap GetDashCap() override;
  void SetLineJoin(LineJoin join) override;
  LineJoin GetLineJoin() override;
  void SetDashStyle(DashStyle style) override;
  DashStyle GetDashStyle() override;

  Gdiplus::GpPen* GetNativePen() const { return mPen; }

 private:
  // Adopts a pen that already exists, as Clone needs; argb must be that pen's colour, since
  // nothing here compares the two.
  Pen_GdiPlus(Gdiplus::GpPen* pen, uint32_t argb) : mColor(argb), mPen(pen) {}

  uint32_t mColor;
  Gdiplus::GpPen* mPen = nullptr;
};

// The GDI+ pen behind a pen of this factory; none for none.
inline Gdiplus::GpPen* NativePen(IPen* pen) {
  // The cast is unchecked, so pen must be a Pen_GdiPlus; null passes through for callers such as
  // Path_Gdiplus::GetBounds.
  return pen ? static_cast<Pen_GdiPlus*>(pen)->GetNativePen() : nullptr;
}

}  // namespace ui

/*
 * Wraps a GDI+ pen, forwarding widths, caps, joins and dash styles to the native object and its
 * status to Track. The colour is the exception: it is also kept in mColor, which answers GetColor
 * without asking GDI+. Enumerations cross by plain casts, so their numbers must agree with the
 * GDI+ ones.
 */
#include "ui/core/pen_gdiplus.h"

#include "ui/core/gdiplus_api.h"

namespace ui {

Pen_GdiPlus::Pen_GdiPlus(uint32_t argb, int width) : mColor(argb) {
  // In world units the stroke width follows the world transform: width 2 under a scale of 3 draws
  // 6 wide.
  Track(gdip::GdipCreatePen1(argb, static_cast<Gdiplus::REAL>(width), Gdiplus::UnitWorld, &mPen));
}

Pen_GdiPlus::~Pen_GdiPlus() {
  if (mPen) gdip::GdipDeletePen(mPen);
}

std::unique_ptr<IPen> Pen_GdiPlus::Clone() {
  Gdiplus::GpPen* copy = nullptr;
  if (mPen) Track(gdip::GdipClonePen(mPen, &copy));
  // The colour is passed along because this constructor does not read it from the copied pen.
  return std::unique_ptr<IPen>(new Pen_GdiPlus(copy, mColor));
}

void Pen_GdiPlus::SetWidth(int width) {
  Track(gdip::GdipSetPenWidth(mPen, static_cast<Gdiplus::REAL>(width)));
}

int Pen_GdiPlus::GetWidth() {
  Gdiplus::REAL width = 0;
  Track(gdip::GdipGetPenWidth(mPen, &width));
  // The cast drops a fraction, but widths set through this class are whole numbers.
  return static_cast<int>(width);
}

void Pen_GdiPlus::SetColor(uint32_t argb) {
  mColor = argb;
  Track(gdip::GdipSetPenColor(mPen, argb));
}

uint32_t Pen_GdiPlus::GetColor() { return mColor; }

void Pen_GdiPlus::SetStartCap(LineCap cap) {
  Track(gdip::GdipSetPenStartCap(mPen, static_cast<Gdiplus::GpLineCap>(cap)));
}

void Pen_GdiPlus::SetEndCap(LineCap cap) {
  Track(gdip::GdipSetPenEndCap(mPen, static_cast<Gdiplus::GpLineCap>(cap)));
}

void Pen_GdiPlus::SetDashCap(DashCap cap) {
  // The digits belong to the name of the GDI+ export.
  Track(gdip::GdipSetPenDashCap197819(mPen, static_cast<Gdiplus::GpDashCap>(cap)));
}

LineCap Pen_GdiPlus::GetStartCap() {
  // The answer when the call fails and leaves cap untouched.
  Gdiplus::GpLineCap cap = Gdiplus::LineCapFlat;
  Track(gdip::GdipGetPenStartCap(mPen, &cap));
  return static_cast<LineCap>(cap);
}

LineCap Pen_GdiPlus::GetEndCap() {
  Gdiplus::GpLineCap cap = Gdiplus::LineCapFlat;
  Track(gdip::GdipGetPenEndCap(mPen, &cap));
  return static_cast<LineCap>(cap);
}

DashCap Pen_GdiPlus::GetDashCap() {
  Gdiplus::GpDashCap cap = Gdiplus::DashCapFlat;
  Track(gdip::GdipGetPenDashCap197819(mPen, &cap));
  return static_cast<DashCap>(cap);
}

void Pen_GdiPlus::SetLineJoin(LineJoin join) {
  Track(gdip::GdipSetPenLineJoin(mPen, static_cast<Gdiplus::GpLineJoin>(join)));
}

LineJoin Pen_GdiPlus::GetLineJoin() {
  Gdiplus::GpLineJoin join = Gdiplus::LineJoinMiter;
  Track(gdip::GdipGetPenLineJoin(mPen, &join));
  return static_cast<LineJoin>(join);
}

void Pen_GdiPlus::SetDashStyle(DashStyle style) {
  Track(gdip::GdipSetPenDashStyle(mPen, static_cast<Gdiplus::GpDashStyle>(style)));
}

DashStyle Pen_GdiPlus::GetDashStyle() {
  Gdiplus::GpDashStyle style = Gdiplus::DashStyleSolid;
  Track(gdip::GdipGetPenDashStyle(mPen, &style));
  return static_cast<DashStyle>(style);
}

}  // namespace ui

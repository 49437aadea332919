// Drawing objects of the UI library: pens, brushes, matrices and paths.
//
// Controls draw through these interfaces and never touch GDI+ themselves; the
// only implementations wrap one GDI+ object each (pen_gdiplus.h and friends)
// and are made by the render factory (render_factory.h). The order of the
// virtual operations is fixed: implementations elsewhere append after it.
// UI thread only; valid between GdiplusStartup and GdiplusShutdown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/weak_callback.h"

namespace ui {

class IBitmap;

// Enumerations passed to GDI+ unchanged: the values are GDI+'s own.
enum class LineCap : int {
  kFlat = 0,
  kSquare = 1,
  kRound = 2,
  kTriangle = 3,
  kNoAnchor = 0x10,
  kSquareAnchor = 0x11,
  kRoundAnchor = 0x12,
  kDiamondAnchor = 0x13,
  kArrowAnchor = 0x14,
  kCustom = 0xff,
};

enum class DashCap : int { kFlat = 0, kRound = 2, kTriangle = 3 };

enum class LineJoin : int { kMiter = 0, kBevel = 1, kRound = 2, kMiterClipped = 3 };

enum class DashStyle : int {
  kSolid = 0,
  kDash = 1,
  kDot = 2,
  kDashDot = 3,
  kDashDotDot = 4,
  kCustom = 5,
};

enum class FillMode : int { kAlternate = 0, kWinding = 1 };

// A pen of one ARGB colour and an integer width (world units).
class IPen : public virtual nbase::SupportWeakCallback {
 public:
  ~IPen() override = default;
  virtual std::unique_ptr<IPen> Clone() = 0;
  virtual void SetWidth(int width) = 0;
  virtual int GetWidth() = 0;  // truncated
  virtual void SetColor(uint32_t argb) = 0;
  virtual uint32_t GetColor() = 0;
  virtual void SetStartCap(LineCap cap) = 0;
  virtual void SetEndCap(LineCap cap) = 0;
  virtual void SetDashCap(DashCap cap) = 0;
  virtual LineCap GetStartCap() = 0;
  virtual LineCap GetEndCap() = 0;
  virtual DashCap GetDashCap() = 0;
  virtual void SetLineJoin(LineJoin join) = 0;
  virtual LineJoin GetLineJoin() = 0;
  virtual void SetDashStyle(DashStyle style) = 0;
  virtual DashStyle GetDashStyle() = 0;
};

// A fill: a solid colour, or a tiled texture made from a bitmap.
class IBrush : public virtual nbase::SupportWeakCallback {
 public:
  ~IBrush() override = default;
  virtual std::unique_ptr<IBrush> Clone() = 0;
  virtual uint32_t GetColor() = 0;
  virtual IBitmap* GetBitmap() = 0;  // always null in this library
};

// A 2-D transform. Every operation is prepended to the current transform.
class IMatrix : public virtual nbase::SupportWeakCallback {
 public:
  ~IMatrix() override = default;
  virtual void Translate(int dx, int dy) = 0;
  virtual void Scale(int sx, int sy) = 0;
  virtual void Rotate(float angle) = 0;                        // degrees
  virtual void RotateAt(float angle, const POINT& centre) = 0;  // degrees
};

// A figure made of lines, curves and shapes (fill mode Alternate when made).
class IPath : public virtual nbase::SupportWeakCallback {
 public:
  ~IPath() override = default;
  virtual std::unique_ptr<IPath> Clone() = 0;
  virtual void Reset() = 0;
  virtual void SetFillMode(FillMode mode) = 0;
  virtual FillMode GetFillMode() = 0;
  virtual void StartFigure() = 0;
  virtual void CloseFigure() = 0;
  virtual void AddLine(int x1, int y1, int x2, int y2) = 0;
  virtual void AddLines(const POINT* points, int count) = 0;
  virtual void AddBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) = 0;
  virtual void AddCurve(const POINT* points, int count) = 0;
  virtual void AddRect(const RECT& rect) = 0;
  virtual void AddRect(int left, int top, int right, int bottom) = 0;
  virtual void AddEllipse(const RECT& rect) = 0;
  virtual void AddEllipse(int left, int top, int right, int bottom) = 0;
  virtual void AddArc(int x, int y, int width, int height, float startAngle, float sweepAngle) = 0;
  virtual void AddPie(int x, int y, int width, int height, float startAngle, float sweepAngle) = 0;
  virtual void AddPolygon(const POINT* points, int count) = 0;
  // (x, y, x + width, y + height) of the figure, widened by the pen when given.
  virtual RECT GetBounds(IPen* pen) = 0;
  virtual bool IsContainsPoint(int x, int y) = 0;
  virtual bool IsStrokeContainsPoint(int x, int y, IPen* pen) = 0;
  virtual void Transform(IMatrix* matrix) = 0;  // nothing for null
};

}  // namespace ui

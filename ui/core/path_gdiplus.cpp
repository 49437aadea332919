/*
 * Builds, changes and queries a GDI+ path through the flat API, passing call results to Track.
 * Rectangles and ellipses arrive as edges and are turned into origin and size, and GetBounds turns
 * them back. Point arrays are first copied into GDI+ points. Pens and matrices are unwrapped to
 * their native handles by unchecked casts, so they must be objects of the GDI+ classes.
 */
#include "ui/core/path_gdiplus.h"

#include <vector>

#include "ui/core/gdiplus_api.h"
#include "ui/core/matrix_gdiplus.h"
#include "ui/core/pen_gdiplus.h"

namespace ui {
namespace {

// GDI+ integer points of a POINT array; a count below 1 gives none.
std::vector<Gdiplus::GpPoint> ToGdiplusPoints(const POINT* points, int count) {
  std::vector<Gdiplus::GpPoint> result;
  if (!points || count < 1) return result;
  result.reserve(count);
  for (int i = 0; i < count; ++i) result.emplace_back(points[i].x, points[i].y);
  return result;
}

}  // namespace

// With the alternate mode, a point enclosed by two overlapping figures lies outside the filled
// area.
Path_Gdiplus::Path_Gdiplus() { Track(gdip::GdipCreatePath(Gdiplus::FillModeAlternate, &mPath)); }

Path_Gdiplus::~Path_Gdiplus() {
  if (mPath) gdip::GdipDeletePath(mPath);
}

std::unique_ptr<IPath> Path_Gdiplus::Clone() {
  // Stays null when there is no path to copy; the caller still gets a wrapper object, holding a
  // null path. The status of the copy is tracked here, not in the clone.
  Gdiplus::GpPath* copy = nullptr;
  if (mPath) Track(gdip::GdipClonePath(mPath, &copy));
  return std::unique_ptr<IPath>(new Path_Gdiplus(copy));
}

void Path_Gdiplus::Reset() { Track(gdip::GdipResetPath(mPath)); }

void Path_Gdiplus::SetFillMode(FillMode mode) {
  // The cast carries the number over unchanged, so the values of FillMode must agree with those of
  // GDI+.
  Track(gdip::GdipSetPathFillMode(mPath, static_cast<Gdiplus::GpFillMode>(mode)));
}

FillMode Path_Gdiplus::GetFillMode() {
  Gdiplus::GpFillMode mode = Gdiplus::FillModeAlternate;
  Track(gdip::GdipGetPathFillMode(mPath, &mode));
  return static_cast<FillMode>(mode);
}

void Path_Gdiplus::StartFigure() { Track(gdip::GdipStartPathFigure(mPath)); }

void Path_Gdiplus::CloseFigure() { Track(gdip::GdipClosePathFigure(mPath)); }

void Path_Gdiplus::AddLine(int x1, int y1, int x2, int y2) {
  Track(gdip::GdipAddPathLineI(mPath, x1, y1, x2, y2));
}

void Path_Gdiplus::AddLines(const POINT* points, int count) {
  std::vector<Gdiplus::GpPoint> p = ToGdiplusPoints(points, count);
  // A null array or a count below 1 leaves p empty, so GDI+ is given a count of 0.
  Track(gdip::GdipAddPathLine2I(mPath, p.data(), static_cast<INT>(p.size())));
}

void Path_Gdiplus::AddBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Track(gdip::GdipAddPathBezierI(mPath, x1, y1, x2, y2, x3, y3, x4, y4));
}

void Path_Gdiplus::AddCurve(const POINT* points, int count) {
  std::vector<Gdiplus::GpPoint> p = ToGdiplusPoints(points, count);
  // The curve is a cardinal spline passing through the given points, unlike AddBezier, whose two
  // middle points only pull the curve towards them.
  Track(gdip::GdipAddPathCurveI(mPath, p.data(), static_cast<INT>(p.size())));
}

void Path_Gdiplus::AddRect(const RECT& rect) {
  AddRect(rect.left, rect.top, rect.right, rect.bottom);
}

void Path_Gdiplus::AddRect(int left, int top, int right, int bottom) {
  // GDI+ wants a size, not the far edges: left 10 and right 30 become x 10 and width 20.
  Track(gdip::GdipAddPathRectangleI(mPath, left, top, right - left, bottom - top));
}

void Path_Gdiplus::AddEllipse(const RECT& rect) {
  AddEllipse(rect.left, rect.top, rect.right, rect.bottom);
}

void Path_Gdiplus::AddEllipse(int left, int top, int right, int bottom) {
  Track(gdip::GdipAddPathEllipseI(mPath, left, top, right - left, bottom - top));
}

void Path_Gdiplus::AddArc(int x, int y, int width, int height, float startAngle,
                          float sweepAngle) {
  // Here the arguments are already origin and size of the ellipse's bounding rectangle; angles are
  // in degrees, clockwise from the x axis.
  Track(gdip::GdipAddPathArcI(mPath, x, y, width, height, startAngle, sweepAngle));
}

void Path_Gdiplus::AddPie(int x, int y, int width, int height, float startAngle,
                          float sweepAngle) {
  Track(gdip::GdipAddPathPieI(mPath, x, y, width, height, startAngle, sweepAngle));
}

void Path_Gdiplus::AddPolygon(const POINT* points, int count) {
  std::vector<Gdiplus::GpPoint> p = ToGdiplusPoints(points, count);
  Track(gdip::GdipAddPathPolygonI(mPath, p.data(), static_cast<INT>(p.size())));
}

RECT Path_Gdiplus::GetBounds(IPen* pen) {
  Gdiplus::GpRect bounds(0, 0, 0, 0);
  // A pen widens the bounds by its stroke; without one they are those of the bare outline.
  Track(gdip::GdipGetPathWorldBoundsI(mPath, &bounds, nullptr, NativePen(pen)));
  return RECT{bounds.X, bounds.Y, bounds.X + bounds.Width, bounds.Y + bounds.Height};
}

bool Path_Gdiplus::IsContainsPoint(int x, int y) {
  // Starts as FALSE so that a failed call reads as a miss.
  BOOL visible = FALSE;
  Track(gdip::GdipIsVisiblePathPointI(mPath, x, y, nullptr, &visible));
  return visible == TRUE;
}

bool Path_Gdiplus::IsStrokeContainsPoint(int x, int y, IPen* pen) {
  BOOL visible = FALSE;
  Track(gdip::GdipIsOutlineVisiblePathPointI(mPath, x, y, NativePen(pen), nullptr, &visible));
  return visible == TRUE;
}

void Path_Gdiplus::Transform(IMatrix* matrix) {
  if (!matrix) return;
  // Changes the stored points themselves, so repeated calls add up; Clone first to keep the
  // untransformed shape.
  Track(gdip::GdipTransformPath(mPath, static_cast<Matrix_Gdiplus*>(matrix)->GetNativeMatrix()));
}

}  // namespace ui

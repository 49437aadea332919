// The GDI+ path behind ui::IPath (fill mode Alternate when made).
#pragma once

#include "ui/core/gdiplus_status.h"
#include "ui/core/render_objects.h"

namespace Gdiplus {
class GpPath;
}

namespace ui {

// Owns one native path that the Add calls extend until Reset empties it. The queries take the path
// as it stands at that moment.
class Path_Gdiplus : public IPath, public GdiplusStatus {
 public:
  Path_Gdiplus();
  ~Path_Gdiplus() override;

  std::unique_ptr<IPath> Clone() override;
  void Reset() override;
  void SetFillMode(FillMode mode) override;
  FillMode GetFillMode() override;
  // Begins a new figure without closing the current one, so the next segment is not joined to the
  // last; CloseFigure instead draws the line back to the figure's start.
  void StartFigure() override;
  void CloseFigure() override;
  void AddLine(int x1, int y1, int x2, int y2) override;
  void AddLines(const POINT* points, int count) override;
  void AddBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
  void AddCurve(const POINT* points, int count) override;
  void AddRect(const RECT& rect) override;
  void AddRect(int left, int top, int right, int bottom) override;
  void AddEllipse(const RECT& rect) override;
  void AddEllipse(int left, int top, int right, int bottom) override;
  void AddArc(int x, int y, int width, int height, float startAngle, float sweepAngle) override;
  void AddPie(int x, int y, int width, int height, float startAngle, float sweepAngle) override;
  void AddPolygon(const POINT* points, int count) override;
  RECT GetBounds(IPen* pen) override;
  bool IsContainsPoint(int x, int y) override;
  bool IsStrokeContainsPoint(int x, int y, IPen* pen) override;
  void Transform(IMatrix* matrix) override;

  // Lent only: the handle is deleted with this object.
  Gdiplus::GpPath* GetNativePath() const { return mPath; }

 private:
  // Takes ownership of path, which may be null, and creates no path of its own; Clone uses it.
  explicit Path_Gdiplus(Gdiplus::GpPath* path) : mPath(path) {}

  Gdiplus::GpPath* mPath = nullptr;
};

}  // namespace ui

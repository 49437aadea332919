// The GDI+ matrix behind ui::IMatrix.
#pragma once

#include "ui/core/gdiplus_status.h"
#include "ui/core/render_objects.h"

namespace Gdiplus {
class GpMatrix;
}

namespace ui {

// Public inheritance from GdiplusStatus provides Track, through which the transform calls pass
// their GDI+ status.
class Matrix_Gdiplus : public IMatrix, public GdiplusStatus {
 public:
  Matrix_Gdiplus();  // identity
  ~Matrix_Gdiplus() override;

  void Translate(int dx, int dy) override;
  void Scale(int sx, int sy) override;
  void Rotate(float angle) override;
  void RotateAt(float angle, const POINT& centre) override;

  Gdiplus::GpMatrix* GetNativeMatrix() const { return mMatrix; }

 private:

  // Created by the constructor and deleted by the destructor; GetNativeMatrix lends it without
  // giving up ownership.
  Gdiplus::GpMatrix* mMatrix = nullptr;
};

}  // namespace ui

// The GDI+ matrix behind ui::IMatrix.
#pragma once

#include "ui/core/render_objects.h"

namespace Gdiplus {
class GpMatrix;
}

namespace ui {

class Matrix_Gdiplus : public IMatrix {
 public:
  Matrix_Gdiplus();  // identity
  ~Matrix_Gdiplus() override;

  void Translate(int dx, int dy) override;
  void Scale(int sx, int sy) override;
  void Rotate(float angle) override;
  void RotateAt(float angle, const POINT& centre) override;

  Gdiplus::GpMatrix* GetNativeMatrix() const { return mMatrix; }
  int GetLastStatus() const { return mLastStatus; }

 private:
  int Track(int status);

  Gdiplus::GpMatrix* mMatrix = nullptr;
  int mLastStatus = 0;
};

}  // namespace ui

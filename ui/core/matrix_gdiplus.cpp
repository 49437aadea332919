#include "ui/core/matrix_gdiplus.h"

#include "ui/core/gdiplus_api.h"

namespace ui {

Matrix_Gdiplus::Matrix_Gdiplus() { Track(gdip::GdipCreateMatrix(&mMatrix)); }

Matrix_Gdiplus::~Matrix_Gdiplus() {
  if (mMatrix) gdip::GdipDeleteMatrix(mMatrix);
}

void Matrix_Gdiplus::Translate(int dx, int dy) {
  Track(gdip::GdipTranslateMatrix(mMatrix, static_cast<Gdiplus::REAL>(dx),
                                  static_cast<Gdiplus::REAL>(dy), Gdiplus::MatrixOrderPrepend));
}

void Matrix_Gdiplus::Scale(int sx, int sy) {
  Track(gdip::GdipScaleMatrix(mMatrix, static_cast<Gdiplus::REAL>(sx),
                              static_cast<Gdiplus::REAL>(sy), Gdiplus::MatrixOrderPrepend));
}

void Matrix_Gdiplus::Rotate(float angle) {
  Track(gdip::GdipRotateMatrix(mMatrix, angle, Gdiplus::MatrixOrderPrepend));
}

void Matrix_Gdiplus::RotateAt(float angle, const POINT& centre) {
  // Prepended in this order, the point is moved to the origin, rotated and
  // moved back: a rotation about the centre.
  Translate(centre.x, centre.y);
  Rotate(angle);
  Translate(-centre.x, -centre.y);
}

}  // namespace ui

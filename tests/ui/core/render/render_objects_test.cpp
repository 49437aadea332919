/*
 * Checks the drawing objects made by the GDI+ factory: pens, paths, matrices, brushes, and an
 * empty bitmap and context. Pens are read back through their getters, paths and matrices through
 * bounds and hit tests, and brushes by filling a context and reading its pixels. Clones are
 * checked after the original has been changed, or are used in its place, to show that they stand
 * on their own.
 */
#include <gtest/gtest.h>

#include "tests/ui/core/render/render_test_support.h"
#include "ui/core/render_factory.h"

namespace ui {
namespace {

using test::AlphaOf;
using test::MakeContext;
using test::PixelAt;

// Shared by the tests below. Each object it creates belongs to the unique_ptr that receives it, so
// nothing drawn or changed in one test carries over to the next.
RenderFactory_GdiPlus g_factory;

TEST(RenderPen, WidthColourAndStylesRoundTrip) {
  std::unique_ptr<IPen> pen = g_factory.CreatePen(0xFF102030, 1);
  EXPECT_EQ(pen->GetColor(), 0xFF102030u);
  EXPECT_EQ(pen->GetWidth(), 1);
  pen->SetWidth(3);
  EXPECT_EQ(pen->GetWidth(), 3);
  pen->SetColor(0x80FFFFFF);
  EXPECT_EQ(pen->GetColor(), 0x80FFFFFFu);

  pen->SetStartCap(LineCap::kRound);
  pen->SetEndCap(LineCap::kTriangle);
  pen->SetDashCap(DashCap::kRound);
  pen->SetLineJoin(LineJoin::kBevel);
  pen->SetDashStyle(DashStyle::kDot);
  EXPECT_EQ(pen->GetStartCap(), LineCap::kRound);
  EXPECT_EQ(pen->GetEndCap(), LineCap::kTriangle);
  EXPECT_EQ(pen->GetDashCap(), DashCap::kRound);
  EXPECT_EQ(pen->GetLineJoin(), LineJoin::kBevel);
  EXPECT_EQ(pen->GetDashStyle(), DashStyle::kDot);

  std::unique_ptr<IPen> copy = pen->Clone();
  EXPECT_EQ(copy->GetColor(), 0x80FFFFFFu);
  EXPECT_EQ(copy->GetWidth(), 3);
  EXPECT_EQ(copy->GetDashStyle(), DashStyle::kDot);
  copy->SetWidth(7);
  EXPECT_EQ(pen->GetWidth(), 3) << "a clone is a separate pen";
}

TEST(RenderPath, RectangleBoundsInBothForms) {
  std::unique_ptr<IPath> path = g_factory.CreatePath();
  // The four numbers are edges, not a position and size: 30 and 60 come back as right and bottom.
  path->AddRect(10, 20, 30, 60);
  RECT bounds = path->GetBounds(nullptr);
  EXPECT_EQ(bounds.left, 10);
  EXPECT_EQ(bounds.top, 20);
  EXPECT_EQ(bounds.right, 30);
  EXPECT_EQ(bounds.bottom, 60);

  std::unique_ptr<IPath> same = g_factory.CreatePath();
  same->AddRect(RECT{10, 20, 30, 60});
  const RECT other = same->GetBounds(nullptr);
  EXPECT_TRUE(::EqualRect(&bounds, &other));

  EXPECT_TRUE(path->IsContainsPoint(20, 40));
  EXPECT_FALSE(path->IsContainsPoint(5, 40));
  std::unique_ptr<IPen> pen = g_factory.CreatePen(0xFF000000, 4);
  // A pen of width 4 is centred on the outline, so the left edge covers x from 8 to 12. The point
  // x = 20 is inside the rectangle but far from any edge.
  EXPECT_TRUE(path->IsStrokeContainsPoint(10, 40, pen.get()));
  EXPECT_FALSE(path->IsStrokeContainsPoint(20, 40, pen.get()));
}

TEST(RenderPath, FillModeResetAndClone) {
  std::unique_ptr<IPath> path = g_factory.CreatePath();
  EXPECT_EQ(path->GetFillMode(), FillMode::kAlternate);
  path->SetFillMode(FillMode::kWinding);
  EXPECT_EQ(path->GetFillMode(), FillMode::kWinding);

  const POINT triangle[] = {{0, 0}, {40, 0}, {0, 40}};
  path->AddPolygon(triangle, 3);
  std::unique_ptr<IPath> copy = path->Clone();
  // Resetting the original after cloning shows that the copy holds its own points.
  path->Reset();
  EXPECT_FALSE(path->IsContainsPoint(5, 5));
  EXPECT_TRUE(copy->IsContainsPoint(5, 5));
  // The long side is the line x + y = 40. (35,35) lies within the bounding box but beyond that
  // line, so a test of the bounds alone would wrongly accept it.
  EXPECT_FALSE(copy->IsContainsPoint(35, 35));

  // No points: nothing is added, nothing breaks.
  copy->AddLines(nullptr, 0);
  // A valid array with a count of 0 must be ignored just like the null pointer above.
  copy->AddCurve(triangle, 0);
  EXPECT_TRUE(copy->IsContainsPoint(5, 5));
}

TEST(RenderMatrix, RotateAtTurnsAboutTheCentre) {
  std::unique_ptr<IPath> path = g_factory.CreatePath();
  path->AddRect(20, 10, 30, 12);  // its corner (20, 10) goes to (10, 20)
  std::unique_ptr<IMatrix> matrix = g_factory.CreateMatrix();
  // With y pointing down, a quarter turn about (10,10) takes (x, y) to (20 - y, x). The opposite
  // corner (30,12) goes to (8,30), which gives the bounds 8 to 10 and 20 to 30.
  matrix->RotateAt(90, POINT{10, 10});
  path->Transform(matrix.get());
  const RECT bounds = path->GetBounds(nullptr);
  EXPECT_NEAR(bounds.left, 8, 1);
  EXPECT_NEAR(bounds.top, 20, 1);
  EXPECT_NEAR(bounds.right, 10, 1);
  EXPECT_NEAR(bounds.bottom, 30, 1);
}

TEST(RenderMatrix, TranslateScaleAndNullTransform) {
  std::unique_ptr<IPath> path = g_factory.CreatePath();
  path->AddRect(0, 0, 10, 10);
  // A null matrix leaves the path as it is.
  path->Transform(nullptr);
  RECT bounds = path->GetBounds(nullptr);
  EXPECT_EQ(bounds.right, 10);

  std::unique_ptr<IMatrix> matrix = g_factory.CreateMatrix();
  matrix->Translate(5, 7);
  matrix->Scale(2, 3);  // prepended: scaled first, then moved
  path->Transform(matrix.get());
  bounds = path->GetBounds(nullptr);
  EXPECT_EQ(bounds.left, 5);
  EXPECT_EQ(bounds.top, 7);
  // 10 * 2 + 5 = 25, and below 10 * 3 + 7 = 37. Moving before scaling would give (10 + 5) * 2 = 30
  // instead.
  EXPECT_EQ(bounds.right, 25);
  EXPECT_EQ(bounds.bottom, 37);
}

TEST(RenderBrush, SolidAndTextureBrushesFill) {
  std::unique_ptr<IBrush> solid = g_factory.CreateBrush(0xFF00FF00u);
  EXPECT_EQ(solid->GetColor(), 0xFF00FF00u);
  EXPECT_EQ(solid->GetBitmap(), nullptr);
  std::unique_ptr<IBrush> clone = solid->Clone();
  EXPECT_EQ(clone->GetColor(), 0xFF00FF00u);

  auto render = MakeContext(20, 20);
  std::unique_ptr<IPath> path = g_factory.CreatePath();
  path->AddRect(0, 0, 10, 20);
  // Filling with the clone, not the original, shows that a copied brush really paints.
  render->FillPath(path.get(), clone.get());
  EXPECT_EQ(PixelAt(render.get(), 5, 5) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 5, 5)), 255u);
  EXPECT_EQ(PixelAt(render.get(), 15, 5), 0u);

  // A 2x2 blue tile repeated over the right half.
  auto tile = test::MakeBitmap(2, 2, 0xFF0000FF);
  std::unique_ptr<IBrush> texture = g_factory.CreateBrush(tile->bitmap);
  tile.reset();  // the brush keeps its own copy of the pixels
  std::unique_ptr<IPath> right = g_factory.CreatePath();
  right->AddRect(10, 0, 20, 20);
  render->FillPath(right.get(), texture.get());
  EXPECT_EQ(PixelAt(render.get(), 15, 15) & 0xFFFFFF, 0x0000FFu);
  // The left half must still be green, so the second fill stayed within its own path.
  EXPECT_EQ(PixelAt(render.get(), 5, 15) & 0xFFFFFF, 0x00FF00u);
}

TEST(RenderFactory, MakesEveryObject) {
  EXPECT_NE(g_factory.CreateMatrix(), nullptr);
  std::unique_ptr<IBitmap> bitmap = g_factory.CreateBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetBitmap(), nullptr) << "an empty bitmap until Init";
  std::unique_ptr<IRenderContext> render = g_factory.CreateRenderContext();
  ASSERT_NE(render, nullptr);
  // A context from the factory has no size of its own yet; the first Resize creates its bitmap and
  // returns true.
  EXPECT_TRUE(render->Resize(4, 4));
  EXPECT_EQ(render->GetWidth(), 4);
}

}  // namespace
}  // namespace ui

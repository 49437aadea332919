/*
 * Paints into small GDI+ render contexts and reads single pixels back to pin down fills, clips,
 * alpha handling, blits, shapes and nine-grid images. Most tests make a fresh context, draw with
 * plain colours and check points on both sides of an expected edge. The nine-grid tests also
 * install an observer that records the rectangles and copy mode of each image piece, so the
 * geometry is checked apart from the pixels. Their fixture sets the shared DPI scaler before each
 * test and resets it afterwards, because it outlives the test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/core/render/render_test_support.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context_gdiplus.h"
#include "ui/core/render_factory.h"

namespace ui {
namespace {

using test::AlphaOf;
using test::BlueOf;
using test::CountPainted;
using test::GreenOf;
using test::MakeBitmap;
using test::MakeContext;
using test::PixelAt;
using test::RedOf;

// The last two arguments are edges, not a size: Rect(2, 2, 5, 5) is 3 pixels wide, and a fill
// leaves column 5 alone.
RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

// Resize reports whether it made a new bitmap. False therefore has two meanings here: an empty
// size, or a size that is already in place and keeps its pixels.
TEST(RenderContext, ResizeKeepsPixelsForTheSameSizeAndClearsForANewOne) {
  RenderContext_GdiPlus render;
  EXPECT_EQ(render.GetBits(), nullptr);
  EXPECT_FALSE(render.Resize(0, 10)) << "no bitmap for an empty size";
  EXPECT_TRUE(render.Resize(16, 8));
  EXPECT_EQ(render.GetWidth(), 16);
  EXPECT_EQ(render.GetHeight(), 8);
  EXPECT_EQ(CountPainted(&render, Rect(0, 0, 16, 8)), 0);

  render.DrawColor(Rect(0, 0, 16, 8), 0xFF112233u);
  EXPECT_FALSE(render.Resize(16, 8));
  EXPECT_EQ(PixelAt(&render, 3, 3), 0xFF112233u);

  EXPECT_TRUE(render.Resize(20, 8));
  EXPECT_EQ(CountPainted(&render, Rect(0, 0, 20, 8)), 0);

  // The resize left the surface empty, so it has to be painted again before Clear has something to
  // remove.
  render.DrawColor(Rect(0, 0, 20, 8), 0xFF112233u);
  render.Clear();
  EXPECT_EQ(CountPainted(&render, Rect(0, 0, 20, 8)), 0);
}

TEST(RenderContext, CloneCopiesAndDetachHandsTheBitmapOver) {
  auto render = MakeContext(10, 10);
  render->DrawColor(Rect(2, 2, 5, 5), 0xFFABCDEFu);
  std::unique_ptr<IRenderContext> copy = render->Clone();
  EXPECT_EQ(copy->GetWidth(), 10);
  EXPECT_EQ(PixelAt(copy.get(), 3, 3), 0xFFABCDEFu);
  EXPECT_EQ(PixelAt(copy.get(), 7, 7), 0u);

  // Detaching passes ownership to the caller, who must delete the bitmap. The context is left
  // without bits, and a second detach gives null until Resize makes a new bitmap.
  HBITMAP detached = render->DetachBitmap();
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(render->GetBits(), nullptr);
  EXPECT_EQ(render->DetachBitmap(), nullptr);
  BITMAP info = {};
  ASSERT_TRUE(::GetObjectW(detached, sizeof(info), &info));
  EXPECT_EQ(info.bmWidth, 10);
  ::DeleteObject(detached);
  EXPECT_TRUE(render->Resize(10, 10)) << "usable again after a resize";
}

TEST(RenderContextColour, TranslucentFillsScaleTheAlpha) {
  // Colour alpha 128 at fill alpha 128 gives 64 in the pixel; colour channels
  // stay (premultiplied in the DIB).
  auto render = MakeContext(8, 8);
  // The two alphas multiply: 128 * 128 / 255 is about 64. Full red premultiplied by that alpha is
  // also about 64, hence the same expected value for both channels.
  render->DrawColor(Rect(0, 0, 8, 8), 0x80FF0000u, 128);
  const uint32_t pixel = PixelAt(render.get(), 4, 4);
  EXPECT_NEAR(AlphaOf(pixel), 64, 1);
  EXPECT_NEAR(RedOf(pixel), 64, 2);
  EXPECT_EQ(GreenOf(pixel), 0u);
  EXPECT_EQ(BlueOf(pixel), 0u);

  // Opaque over translucent: opaque wins.
  render->DrawColor(Rect(0, 0, 4, 8), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(render.get(), 1, 1), 0xFF0000FFu);

  // Colour alpha 0 changes nothing visible.
  render->DrawColor(Rect(0, 0, 8, 8), 0x00FFFFFFu);
  EXPECT_EQ(PixelAt(render.get(), 1, 1), 0xFF0000FFu);
}

TEST(RenderContextColour, OpaqueFillsFollowTheOriginTheClipAndTheRowOrder) {
  // Logical (0,0) at device (5,2), clipped to logical (1,1)-(4,4).
  auto render = MakeContext(20, 10);
  // A window origin of (-5, -2) adds 5 and 2 to logical coordinates. The clip (1,1)-(4,4) becomes
  // device (6,3)-(9,6), which is 3 x 3 = 9 pixels, with (6,3) the first and (8,5) the last.
  render->OffsetWindowOrg(-5, -2);
  render->SetClip(Rect(1, 1, 4, 4));
  render->DrawColor(Rect(0, 0, 8, 8), 0xFF123456u);
  EXPECT_EQ(PixelAt(render.get(), 6, 3), 0xFF123456u);
  EXPECT_EQ(PixelAt(render.get(), 8, 5), 0xFF123456u);
  EXPECT_EQ(CountPainted(render.get(), Rect(0, 0, 20, 10)), 9);
  // All clipped away: nothing.
  render->ClearClip();
  render->SetClip(Rect(30, 30, 40, 40));
  render->DrawColor(Rect(0, 0, 8, 8), 0xFF00FF00u);
  // Still the 9 pixels of the first fill; a fill that escaped the clip would raise the count.
  EXPECT_EQ(CountPainted(render.get(), Rect(0, 0, 20, 10)), 9);

  // A bottom-up bitmap: the top row is the last one in memory.
  RenderContext_GdiPlus bottomUp;
  ASSERT_TRUE(bottomUp.Resize(4, 3, false));
  bottomUp.DrawColor(Rect(0, 0, 4, 1), 0xFF0000FFu);
  // GetPixel addresses the row by its coordinate, whatever the order in memory, so the filled top
  // row is found at y = 0 and the bottom row at y = 2 stays black.
  EXPECT_EQ(::GetPixel(bottomUp.GetDC(), 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(bottomUp.GetDC(), 1, 2), RGB(0, 0, 0));
}

TEST(RenderContextColour, NamedColoursComeFromTheColourTable) {
  // The table is reached through static calls and is not tied to one context, so a name used only
  // for this test avoids touching colours that others look up.
  GlobalResources::AddColor(L"test_green", 0xFF00FF00u);
  auto render = MakeContext(6, 6);
  render->DrawColor(Rect(0, 0, 3, 6), L"test_green");
  render->DrawColor(Rect(3, 0, 6, 6), L"no_such_colour");  // entered with 0: nothing
  render->DrawColor(Rect(3, 0, 6, 6), std::wstring());    // nothing
  EXPECT_EQ(PixelAt(render.get(), 1, 1), 0xFF00FF00u);
  // Neither the unknown name nor the empty one may paint the right half, so it keeps the zero of a
  // fresh bitmap.
  EXPECT_EQ(PixelAt(render.get(), 4, 1), 0u);
  EXPECT_EQ(GlobalResources::GetColorByName(L"no_such_colour"), 0u);
}

TEST(RenderContextColour, FillPathReplacesTheRectangle) {
  RenderFactory_GdiPlus factory;
  std::unique_ptr<IPath> circle = factory.CreatePath();
  circle->AddEllipse(0, 0, 20, 20);
  auto render = MakeContext(20, 20);
  // With a path set, DrawColor fills the path instead of its rectangle. The circle has radius 10
  // about (10,10), and the corner is about 14 away from that centre.
  render->SetFillPath(circle.get());
  render->DrawColor(Rect(0, 0, 20, 20), 0xFFFF0000u);
  // The context was given a raw pointer, so it is taken back while the path is still alive.
  render->SetFillPath(nullptr);
  EXPECT_EQ(PixelAt(render.get(), 10, 10), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(render.get(), 0, 0), 0u) << "the corner lies outside the circle";
}

TEST(RenderContextClip, RectangleAndRoundClipsNestAndUnwind) {
  auto render = MakeContext(40, 40);
  render->SetClip(Rect(10, 10, 30, 30));
  render->DrawColor(Rect(0, 0, 40, 40), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(render.get(), 5, 5), 0u);
  EXPECT_EQ(PixelAt(render.get(), 10, 10), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(render.get(), 29, 29), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(render.get(), 30, 30), 0u);

  // A round clip narrows the current one: its corners are cut off.
  render->SetRoundClip(Rect(0, 0, 20, 20), 12, 12);
  render->DrawColor(Rect(0, 0, 40, 40), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(render.get(), 15, 15), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(render.get(), 25, 25), 0xFFFF0000u) << "outside the round clip";
  EXPECT_EQ(PixelAt(render.get(), 5, 5), 0u) << "outside the first clip";
  // Each ClearClip undoes one SetClip or SetRoundClip, the latest first. Pixel (25,10) lies in the
  // first clip but outside the round one, so painting it shows that only the round clip has gone.
  render->ClearClip();
  render->DrawColor(Rect(25, 10, 26, 11), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 25, 10), 0xFF00FF00u) << "back to the first clip";
  render->ClearClip();
  // This square lies outside the first clip, so it can be painted only once both levels are
  // undone.
  render->DrawColor(Rect(0, 0, 2, 2), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 1, 1), 0xFF00FF00u) << "no clip left";
}

TEST(RenderContextClip, RoundClipCutsCorners) {
  auto render = MakeContext(40, 40);
  {
    // The clip lasts as long as this object, hence the inner block. Its corners are rounded by 20,
    // so the first and last pixels on the diagonal stay empty while the middles of the top and
    // left sides are filled.
    AutoClip clip(render.get(), Rect(0, 0, 39, 39), 20, 20);
    render->DrawColor(Rect(0, 0, 40, 40), 0xFFFFFFFFu);
  }
  EXPECT_EQ(PixelAt(render.get(), 0, 0), 0u);
  EXPECT_EQ(PixelAt(render.get(), 38, 38), 0u);
  EXPECT_EQ(PixelAt(render.get(), 20, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(render.get(), 0, 20), 0xFFFFFFFFu);
  // The AutoClip is gone: the whole surface is reachable again.
  render->DrawColor(Rect(0, 0, 2, 2), 0xFF000000u);
  EXPECT_EQ(PixelAt(render.get(), 0, 0), 0xFF000000u);
}

TEST(RenderContextClip, ClipsFollowTheWindowOrigin) {
  auto render = MakeContext(40, 40);
  const POINT previous = render->OffsetWindowOrg(-10, -10);  // logical (0,0) at device (10,10)
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(render->GetWindowOrg().x, -10);
  // Clips are given in logical units: (0,0)-(5,5) lands on device (10,10)-(15,15). The fill covers
  // the whole 40 x 40 surface, so the clip alone decides that (12,12) is painted and that (16,16)
  // and (5,5) are not.
  render->SetClip(Rect(0, 0, 5, 5));
  render->DrawColor(Rect(-10, -10, 30, 30), 0xFFFF0000u);
  render->ClearClip();
  render->SetWindowOrg(0, 0);
  EXPECT_EQ(PixelAt(render.get(), 12, 12), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(render.get(), 16, 16), 0u);
  EXPECT_EQ(PixelAt(render.get(), 5, 5), 0u);
}

TEST(RenderContextClip, SaveAndRestoreShareTheStackWithClips) {
  auto render = MakeContext(20, 20);
  render->SaveDC();
  // Clip and save levels have to nest: the clip set after SaveDC is cleared before RestoreDC. If
  // the two calls took each other's level, the 5 x 5 clip could survive and (15,15) would stay
  // empty.
  render->SetClip(Rect(0, 0, 5, 5));
  render->ClearClip();
  EXPECT_TRUE(render->RestoreDC());
  render->DrawColor(Rect(0, 0, 20, 20), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(render.get(), 15, 15), 0xFF0000FFu);
}

TEST(RenderContextAlpha, ClearAndRestoreAlpha) {
  auto render = MakeContext(20, 20);
  render->DrawColor(Rect(0, 0, 20, 20), 0xFF336699u);
  // The part inside the bitmap is (0,0)-(10,10), so (9,9) is the last cleared pixel and (10,10)
  // keeps its colour.
  render->ClearAlpha(Rect(-5, -5, 10, 10));  // clipped to the bitmap
  EXPECT_EQ(PixelAt(render.get(), 0, 0), 0u);
  EXPECT_EQ(PixelAt(render.get(), 9, 9), 0u);
  EXPECT_EQ(PixelAt(render.get(), 10, 10), 0xFF336699u);

  // GDI drawing leaves alpha 0; restoring makes the area opaque except the
  // corner squares of the margins.
  render->ClearAlpha(Rect(0, 0, 20, 20), 0x40);
  // Margins of 6 on a 20-pixel side leave out columns and rows 0 to 5 and 14 to 19 where they
  // cross. Pixel (5,5) is the inner end of the top-left square, (14,5) belongs to the top-right
  // one, and (6,0) is the first restored pixel of the top row.
  render->RestoreAlpha(Rect(0, 0, 20, 20), Rect(6, 6, 6, 6));
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 0, 0)), 0x40u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 5, 5)), 0x40u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 14, 5)), 0x40u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 19, 19)), 0x40u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 6, 0)), 255u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 0, 6)), 255u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 10, 10)), 255u);
  EXPECT_EQ(PixelAt(render.get(), 10, 10) & 0xFFFFFF, 0x404040u) << "colour bytes untouched";

  // A key turns pixels of that alpha transparent instead.
  render->ClearAlpha(Rect(0, 0, 20, 20), 0x40);
  // Only the top row gets the key value 0x20. The rows below keep 0x40, so one call shows both
  // outcomes: the key becomes 0 and the other alpha becomes 255.
  render->ClearAlpha(Rect(0, 0, 20, 1), 0x20);
  render->RestoreAlpha(Rect(0, 0, 20, 20), Rect(0, 0, 0, 0), 0x20);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 3, 0)), 0u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 3, 1)), 255u);
}

TEST(RenderContextBlit, BitBltAndAlphaBlendCopyBetweenContexts) {
  auto source = MakeContext(10, 10);
  source->DrawColor(Rect(0, 0, 10, 10), 0xFFFF0000u);
  auto target = MakeContext(10, 10);
  target->DrawColor(Rect(0, 0, 10, 10), 0xFF0000FFu);
  EXPECT_TRUE(target->BitBlt(0, 0, 5, 10, source->GetDC()));
  EXPECT_EQ(PixelAt(target.get(), 2, 2), 0xFFFF0000u);
  // The 10 x 10 source is squeezed into the right half at alpha 128. Red contributes 255 * 128 /
  // 255 = 128, and the blue underneath keeps the remaining 127.
  EXPECT_TRUE(target->AlphaBlend(5, 0, 5, 10, source->GetDC(), 0, 0, 10, 10, 128));
  const uint32_t mixed = PixelAt(target.get(), 7, 7);
  EXPECT_NEAR(RedOf(mixed), 128, 2);
  EXPECT_NEAR(BlueOf(mixed), 127, 2);
}

TEST(RenderContextShapes, BordersPerSideAndRound) {
  auto render = MakeContext(40, 40);
  // Per-side borders as the control painting draws them: lines of width 1 and 3.
  render->DrawLine(Rect(0, 0, 40, 0), 1, 0xFFFF0000u);   // top
  render->DrawLine(Rect(38, 0, 38, 40), 3, 0xFF00FF00u); // right, 3 wide around x=38
  EXPECT_EQ(RedOf(PixelAt(render.get(), 20, 0)), 255u);
  EXPECT_EQ(AlphaOf(PixelAt(render.get(), 20, 1)), 0u);
  EXPECT_EQ(PixelAt(render.get(), 38, 20), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 37, 20), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 39, 20), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 35, 20), 0u);

  auto box = MakeContext(40, 40);
  // An outline reaches the right and bottom coordinates themselves: column 35 is painted here,
  // whereas a fill of the same rectangle would stop at 34.
  box->DrawRect(Rect(5, 5, 35, 35), 1, 0xFF0000FFu);
  EXPECT_NE(AlphaOf(PixelAt(box.get(), 20, 5)), 0u);
  EXPECT_NE(AlphaOf(PixelAt(box.get(), 5, 20)), 0u);
  EXPECT_NE(AlphaOf(PixelAt(box.get(), 35, 20)), 0u);
  EXPECT_EQ(PixelAt(box.get(), 20, 20), 0u);

  // A round rectangle leaves its corner point empty and draws its sides.
  auto round = MakeContext(40, 40);
  round->DrawRoundRect(Rect(2, 2, 37, 37), SIZE{16, 16}, 2, 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(round.get(), 2, 2), 0u);
  EXPECT_NE(AlphaOf(PixelAt(round.get(), 20, 2)), 0u);
  EXPECT_NE(AlphaOf(PixelAt(round.get(), 2, 20)), 0u);
  EXPECT_NE(AlphaOf(PixelAt(round.get(), 37, 20)), 0u);
  EXPECT_NE(AlphaOf(PixelAt(round.get(), 20, 37)), 0u);
  EXPECT_EQ(PixelAt(round.get(), 20, 20), 0u);
  // The radius puts the curve inside this 8 x 8 square. Without the count, a shape whose corners
  // were missing altogether would pass the empty-corner check.
  EXPECT_GT(CountPainted(round.get(), Rect(2, 2, 10, 10)), 0) << "the arc passes the corner area";
}

TEST(RenderContextShapes, EllipsesBeziersAndPenPaths) {
  RenderFactory_GdiPlus factory;
  auto render = MakeContext(40, 40);
  render->FillEllipse(Rect(0, 0, 20, 20), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 10, 10), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 0, 0), 0u);
  render->DrawEllipse(Rect(20, 20, 40, 40), 1, 0xFF0000FFu);
  EXPECT_EQ(PixelAt(render.get(), 30, 30), 0u);
  // The centre is empty, so these pixels belong to the outline alone. The bound is a loose minimum
  // because the exact count depends on how the curve is rasterised.
  EXPECT_GT(CountPainted(render.get(), Rect(20, 20, 40, 40)), 20);

  std::unique_ptr<IPen> pen = factory.CreatePen(0xFFFF0000u, 2);
  auto lines = MakeContext(40, 40);
  // The curve runs from (0,20) to (39,20), with (10,0) and (30,40) as control points. It crosses
  // almost every column, so more than 30 painted pixels is a low bar.
  lines->DrawBezier(pen.get(), 0, 20, 10, 0, 30, 40, 39, 20);
  EXPECT_GT(CountPainted(lines.get(), Rect(0, 0, 40, 40)), 30);
  std::unique_ptr<IPath> path = factory.CreatePath();
  path->AddLine(0, 5, 39, 5);
  auto pathed = MakeContext(40, 40);
  pathed->DrawPath(path.get(), pen.get());
  EXPECT_NE(AlphaOf(PixelAt(pathed.get(), 20, 5)), 0u);
  EXPECT_EQ(PixelAt(pathed.get(), 20, 20), 0u);
  pathed->DrawLine(nullptr, 0, 20, 10, 30);  // no pen: nothing
  // (5,25) is the midpoint of the line from (0,20) to (10,30), where a drawn line would show.
  EXPECT_EQ(PixelAt(pathed.get(), 5, 25), 0u);
}

// Nine-grid ----------------------------------------------------------------

struct Piece {
  // The piece's full target area. It is not cut to the paint rectangle, which only decides whether
  // the piece is copied.
  RECT dest;
  RECT source;
  // True for a copy with AlphaBlend, false for one with StretchBlt.
  bool blended;
};

// Gives each nine-grid test a 100 x 50 context and a list of the pieces DrawImage copied, in
// copying order. Tests that draw more than once clear mPieces in between, or the old pieces would
// be counted again.
class NineGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With adaptation off, corner sizes reach the destination unscaled, which the expected
    // rectangles rely on.
    DpiScaler::Instance()->SetAdaptDpi(false);
    mRender.Resize(100, 50);
    mRender.SetImagePieceObserver([this](const RECT& d, const RECT& s, bool blended) {
      mPieces.push_back(Piece{d, s, blended});
    });
  }
  void TearDown() override {
    DpiScaler::Instance()->SetAdaptDpi(false);
    DpiScaler::Instance()->SetScale(100);
  }

  // A 40 x 30 picture whose nine areas for corners (5, 6, 7, 8) each have
  // their own opaque colour.
  static std::unique_ptr<test::TestBitmap> NineColourPicture() {
    auto picture = MakeBitmap(40, 30, 0);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // The right and bottom limits come from the picture size less the corners: 40 - 7 = 33 and
        // 30 - 8 = 22.
        const int column = x < 5 ? 0 : (x < 33 ? 1 : 2);
        const int row = y < 6 ? 0 : (y < 22 ? 1 : 2);
        picture->pixels[y * 40 + x] = 0xFF000000u | kAreaColours[row * 3 + column];
      }
    }
    return picture;
  }
  // Row by row from the top left. No two areas share a value, so a piece copied from the wrong
  // area shows up in the pixels.
  static constexpr uint32_t kAreaColours[9] = {0x100000, 0x200000, 0x300000, 0x400000, 0x500000,
                                               0x600000, 0x700000, 0x800000, 0x900000};

  // Compares both rectangles and prints the actual edges on failure, since EqualRect itself yields
  // only true or false.
  static void ExpectPiece(const Piece& piece, const RECT& dest, const RECT& source) {
    EXPECT_TRUE(::EqualRect(&piece.dest, &dest))
        << "dest " << piece.dest.left << "," << piece.dest.top << "," << piece.dest.right << ","
        << piece.dest.bottom;
    EXPECT_TRUE(::EqualRect(&piece.source, &source))
        << "source " << piece.source.left << "," << piece.source.top << ","
        << piece.source.right << "," << piece.source.bottom;
  }

  RenderContext_GdiPlus mRender;
  std::vector<Piece> mPieces;
};

// Before C++17 a static constexpr member needs this definition as soon as something binds a
// reference to it, as EXPECT_EQ does with its arguments.
constexpr uint32_t NineGridTest::kAreaColours[9];

// The arguments of DrawImage are the paint rectangle, bitmap, alpha flag, destination, source and
// corners, then optionally fade and tiling across and down. The middle comes first, followed by
// the borders row by row. Its target is (5, 6) to (100 - 7, 50 - 8) = (93, 42).
TEST_F(NineGridTest, CopiesTheMiddleThenTheEightBordersInOrder) {
  auto picture = NineColourPicture();
  mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(5, 6, 7, 8));
  ASSERT_EQ(mPieces.size(), 9u);
  const RECT expected[9][2] = {
      {{5, 6, 93, 42}, {5, 6, 33, 22}},   {{0, 0, 5, 6}, {0, 0, 5, 6}},
      {{5, 0, 93, 6}, {5, 0, 33, 6}},     {{93, 0, 100, 6}, {33, 0, 40, 6}},
      {{0, 6, 5, 42}, {0, 6, 5, 22}},     {{93, 6, 100, 42}, {33, 6, 40, 22}},
      {{0, 42, 5, 50}, {0, 22, 5, 30}},   {{5, 42, 93, 50}, {5, 22, 33, 30}},
      {{93, 42, 100, 50}, {33, 22, 40, 30}},
  };
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ExpectPiece(mPieces[i], expected[i][0], expected[i][1]);
  }
  // The corners are copied 1:1 (AlphaBlend), the stretched pieces with StretchBlt.
  EXPECT_TRUE(mPieces[1].blended);
  // The middle grows from 28 x 16 to 88 x 36 and the top edge from 28 to 88 wide, so neither can
  // be a 1:1 copy.
  EXPECT_FALSE(mPieces[0].blended);
  EXPECT_FALSE(mPieces[2].blended);

  // And the pixels: each area of the target holds its source area's colour.
  // (Stretched pieces go through GDI, which leaves alpha undefined: the
  // window restores it after painting, so only the colour is compared.)
  const POINT samples[9] = {{1, 1},  {50, 2},  {97, 2},  {1, 20}, {50, 25},
                            {97, 20}, {1, 47}, {50, 47}, {97, 47}};
  EXPECT_EQ(PixelAt(&mRender, 1, 1), 0xFF100000u) << "a 1:1 corner keeps its alpha";
  // Samples follow the row-by-row order of kAreaColours, not the order of mPieces, where the
  // middle comes first.
  const int areaOfSample[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PixelAt(&mRender, samples[i].x, samples[i].y) & 0xFFFFFF,
              kAreaColours[areaOfSample[i]]);
  }
}

TEST_F(NineGridTest, ZeroSidesSkipTheirPiecesAndNegativeSidesOnlyMoveTheMiddle) {
  auto picture = NineColourPicture();
  mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, true, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(0, 6, 0, 8));
  // Zero left and right sides also remove the four corners, whose width would be zero.
  ASSERT_EQ(mPieces.size(), 3u);  // middle, top, bottom
  ExpectPiece(mPieces[0], Rect(0, 6, 100, 42), Rect(0, 6, 40, 22));
  ExpectPiece(mPieces[1], Rect(0, 0, 100, 6), Rect(0, 0, 40, 6));
  ExpectPiece(mPieces[2], Rect(0, 42, 100, 50), Rect(0, 22, 40, 30));
  EXPECT_TRUE(mPieces[0].blended) << "an image with alpha always blends";

  mPieces.clear();
  mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(-4, 0, 0, 0));
  ASSERT_EQ(mPieces.size(), 1u);
  // A left side of -4 creates no border piece, but the middle starts at -4 in both the target and
  // the source.
  ExpectPiece(mPieces[0], Rect(-4, 0, 100, 50), Rect(-4, 0, 40, 30));
}

TEST_F(NineGridTest, OnlyPiecesMeetingThePaintRectangleAreCopied) {
  auto picture = NineColourPicture();
  mRender.DrawImage(Rect(0, 0, 4, 4), picture->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(5, 6, 7, 8));
  // The 4 x 4 paint area lies wholly within the 5 x 6 top-left corner, so the other eight pieces
  // are skipped. The corner is still reported at full size.
  ASSERT_EQ(mPieces.size(), 1u);
  ExpectPiece(mPieces[0], Rect(0, 0, 5, 6), Rect(0, 0, 5, 6));

  mPieces.clear();
  mRender.DrawImage(Rect(200, 200, 300, 300), picture->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(5, 6, 7, 8));
  EXPECT_TRUE(mPieces.empty());
  mRender.DrawImage(Rect(0, 0, 100, 50), nullptr, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(5, 6, 7, 8));
  EXPECT_TRUE(mPieces.empty());
}

TEST_F(NineGridTest, TilesTheMiddleAcrossAndDown) {
  auto tile = MakeBitmap(40, 30, 0xFF00FF00u);
  for (int y = 0; y < 30; ++y) tile->pixels[y * 40 + 0] = 0xFFFF0000u;  // red first column
  mRender.DrawImage(Rect(0, 0, 100, 50), tile->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(0, 0, 0, 0), 255, true, false);
  // Tiles of 40 across 100 pixels give 40 + 40 + 20. The last one is cut in the source as well, so
  // it is not squeezed. Without tiling down, each tile is stretched from 30 to 50 high.
  ASSERT_EQ(mPieces.size(), 3u);
  ExpectPiece(mPieces[0], Rect(0, 0, 40, 50), Rect(0, 0, 40, 30));
  ExpectPiece(mPieces[1], Rect(40, 0, 80, 50), Rect(0, 0, 40, 30));
  ExpectPiece(mPieces[2], Rect(80, 0, 100, 50), Rect(0, 0, 20, 30));
  // Stretched down the height by GDI: colours only (see above).
  EXPECT_EQ(PixelAt(&mRender, 40, 10) & 0xFFFFFF, 0xFF0000u) << "each tile starts red";
  EXPECT_EQ(PixelAt(&mRender, 80, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(&mRender, 99, 10) & 0xFFFFFF, 0x00FF00u);

  mPieces.clear();
  mRender.DrawImage(Rect(0, 0, 100, 50), tile->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(0, 0, 0, 0), 255, true, true);
  // Three columns by two rows, of heights 30 and 20. Index 3 therefore starts the second row, and
  // index 5 is the corner tile cut to 20 x 20.
  ASSERT_EQ(mPieces.size(), 6u);  // rows top to bottom, columns left to right
  ExpectPiece(mPieces[2], Rect(80, 0, 100, 30), Rect(0, 0, 20, 30));
  ExpectPiece(mPieces[3], Rect(0, 30, 40, 50), Rect(0, 0, 40, 20));
  ExpectPiece(mPieces[5], Rect(80, 30, 100, 50), Rect(0, 0, 20, 20));

  mPieces.clear();
  mRender.DrawImage(Rect(0, 0, 100, 50), tile->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(0, 0, 0, 0), 255, false, true);
  // Tiling down only gives one column stretched from 40 to 100 wide, in rows of 30 and 20.
  ASSERT_EQ(mPieces.size(), 2u);
  ExpectPiece(mPieces[1], Rect(0, 30, 100, 50), Rect(0, 0, 40, 20));
}

TEST_F(NineGridTest, TilingAMiddleOfWidthZeroDrawsOnlyTheBorders) {
  auto picture = NineColourPicture();
  // Corners 20 + 20 cover the whole 40-pixel width: no source middle to tile.
  mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(20, 0, 20, 0), 255, true, true);
  // The target still has a middle 60 pixels wide, but a tile width of zero could never advance
  // across it. Only the left and right strips are copied, and (50,25) stays empty.
  ASSERT_EQ(mPieces.size(), 2u);
  ExpectPiece(mPieces[0], Rect(0, 0, 20, 50), Rect(0, 0, 20, 30));
  ExpectPiece(mPieces[1], Rect(80, 0, 100, 50), Rect(20, 0, 40, 30));
  EXPECT_EQ(PixelAt(&mRender, 50, 25), 0u);
}

// StretchBlt is used only when the picture has no alpha flag, is not faded, is scaled, and the
// context is not transparent. Any one of the other conditions switches to AlphaBlend.
TEST_F(NineGridTest, CopyModeFollowsAlphaFadeAndScale) {
  auto picture = MakeBitmap(10, 10, 0xFF0000FFu);
  const RECT none = Rect(0, 0, 0, 0);
  struct Case {
    bool alphaChannel;
    uint8_t fade;
    bool transparent;
    RECT dest;
    bool blended;
  } cases[] = {
      {false, 255, false, Rect(0, 0, 10, 10), true},   // own size
      {false, 255, false, Rect(0, 0, 20, 20), false},  // scaled
      {true, 255, false, Rect(0, 0, 20, 20), true},
      {false, 128, false, Rect(0, 0, 20, 20), true},
      {false, 255, true, Rect(0, 0, 20, 20), true},
  };
  for (const Case& c : cases) {
    mPieces.clear();
    mRender.SetRenderTransparent(c.transparent);
    mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, c.alphaChannel, c.dest,
                      Rect(0, 0, 10, 10), none, c.fade);
    ASSERT_EQ(mPieces.size(), 1u);
    EXPECT_EQ(mPieces[0].blended, c.blended);
  }
  // The last case left the flag on; the call is expected to return true while switching it off.
  EXPECT_TRUE(mRender.SetRenderTransparent(false));
  EXPECT_FALSE(mRender.IsRenderTransparent());

  // A faded copy blends into what is there.
  mRender.Clear();
  // On the cleared surface only the faded picture contributes, so alpha and blue both come to 255
  // * 128 / 255 = 128.
  mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, false, Rect(0, 0, 10, 10),
                    Rect(0, 0, 10, 10), none, 128);
  EXPECT_NEAR(AlphaOf(PixelAt(&mRender, 5, 5)), 128, 1);
  EXPECT_NEAR(BlueOf(PixelAt(&mRender, 5, 5)), 128, 1);
}

TEST_F(NineGridTest, DestinationCornersFollowTheDpiScale) {
  DpiScaler::Instance()->SetAdaptDpi(true);
  // At 80 percent a corner of 10 becomes 8 in the target, so the middle spans 8 to 92 and 8 to 42.
  // The source is measured in picture pixels and keeps 10, giving 10 to 30 and 10 to 20.
  DpiScaler::Instance()->SetScale(80);
  auto picture = NineColourPicture();
  mRender.DrawImage(Rect(0, 0, 100, 50), picture->bitmap, false, Rect(0, 0, 100, 50),
                    Rect(0, 0, 40, 30), Rect(10, 10, 10, 10));
  ASSERT_FALSE(mPieces.empty());
  // Scaled destination corners (8), unscaled source corners (10).
  ExpectPiece(mPieces[0], Rect(8, 8, 92, 42), Rect(10, 10, 30, 20));
  ExpectPiece(mPieces[1], Rect(0, 0, 8, 8), Rect(0, 0, 10, 10));
}

}  // namespace
}  // namespace ui

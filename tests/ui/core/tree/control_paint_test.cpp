// Pixels of controls painted into a DIB render context.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/core/tree/manual_clock.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"
#include "ui/core/render_factory.h"

namespace ui {
namespace {

// Channels sit in the byte order of the 32-bit bitmap: blue, green, red, alpha. They are ints
// rather than bytes so that failure messages print numbers and not characters.
struct Pixel {
  int b, g, r, a;
};

// gtest builds a new fixture for each test, so each one paints into its own 100 x 100 context and
// nothing drawn by one test reaches the next.
class ControlPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Colours are written 0xAARRGGBB, so the half red below has alpha 0x80. They are registered
    // globally by name, and the same three values are entered again before every test.
    GlobalResources::AddColor(L"paint_test_red", 0xFFFF0000);
    GlobalResources::AddColor(L"paint_test_blue", 0xFF0000FF);
    GlobalResources::AddColor(L"paint_test_half_red", 0x80FF0000);
    mRender = GlobalResources::GetRenderFactory()->CreateRenderContext();
    // A fatal failure in SetUp makes gtest skip the test body, so no test reads pixels from a
    // context without a bitmap.
    ASSERT_TRUE(mRender->Resize(100, 100));
  }

  Pixel At(int x, int y) {
    const auto* bits = static_cast<const uint8_t*>(mRender->GetBits());
    // Rows follow each other without padding, four bytes a pixel, row 0 at the top. At(40, 40) in
    // the 100 wide context reads from byte (40 * 100 + 40) * 4 = 16160. The coordinates are not
    // checked, so they must lie inside the context.
    const uint8_t* p = bits + (y * mRender->GetWidth() + x) * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
  }

  // A box filling the context with a child at (20, 20, 60, 60).
  void BuildTree(Box& box, Control*& child) {
    box.SetAttribute(L"bkcolor", L"paint_test_red");
    child = new Control();
    child->SetAttribute(L"width", L"40");
    child->SetAttribute(L"height", L"40");
    // The left and top margins of 20 put the 40 x 40 child at 20 to 60 on both axes. Points such
    // as (10, 10) therefore show the box alone, and (40, 40) shows the child.
    child->SetAttribute(L"margin", L"20,20,0,0");
    child->SetAttribute(L"bkcolor", L"paint_test_blue");
    box.Add(child);
    // Placing the box lays out its children, so this comes after the child has its attributes and
    // has been added.
    box.SetPos(RECT{0, 0, 100, 100});
  }

  std::unique_ptr<IRenderContext> mRender;
};

// A difference of up to 2 per channel is accepted, since blending may round 127.5 either way. The
// text in where tells apart several checks in one test.
void ExpectNear(const Pixel& expected, const Pixel& actual, const char* where) {
  EXPECT_LE(std::abs(expected.b - actual.b), 2) << where << " blue " << actual.b;
  EXPECT_LE(std::abs(expected.g - actual.g), 2) << where << " green " << actual.g;
  EXPECT_LE(std::abs(expected.r - actual.r), 2) << where << " red " << actual.r;
  EXPECT_LE(std::abs(expected.a - actual.a), 2) << where << " alpha " << actual.a;
}

TEST_F(ControlPaintTest, OpaqueTreePaintsChildrenOverTheBox) {
  Box box;
  Control* child = nullptr;
  BuildTree(box, child);
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  ExpectNear(Pixel{0, 0, 255, 255}, At(10, 10), "box");
  ExpectNear(Pixel{255, 0, 0, 255}, At(40, 40), "child");
}

TEST_F(ControlPaintTest, TranslucentControlFadesWithItsChildren) {
  Box box;
  Control* child = nullptr;
  BuildTree(box, child);
  box.SetAlpha(128);
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  // Premultiplied: half of each colour, half opaque. The child is part of the
  // faded copy, so no full-strength blue shows through and no red lies over it.
  ExpectNear(Pixel{0, 0, 128, 128}, At(10, 10), "box");
  // Red must be 0 here. If the box and the child were faded one after the other, the red of the
  // box would shine through the half-transparent blue.
  ExpectNear(Pixel{128, 0, 0, 128}, At(40, 40), "child");
  // The translucent path keeps no off-screen copy between paints: a change
  // shows at once.
  child->SetAttribute(L"bkcolor", L"paint_test_red");
  // Without this the second paint would blend over the first: alpha would come to about 128 + 128
  // * 127 / 255 = 192 instead of 128, and some blue would remain.
  mRender->Clear();
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  ExpectNear(Pixel{0, 0, 128, 128}, At(40, 40), "child, second paint");
}

TEST_F(ControlPaintTest, PartialPaintOfATranslucentControlBlendsOnlyTheVisiblePart) {
  Box box;
  Control* child = nullptr;
  BuildTree(box, child);
  box.SetAlpha(128);
  // The rectangle ends at x = 30 and so cuts through the child, which spans 20 to 60. The points
  // below lie on the box, on the painted strip of the child, and on the part of the child that
  // must stay untouched.
  box.AlphaPaint(mRender.get(), RECT{0, 0, 30, 100});
  ExpectNear(Pixel{0, 0, 128, 128}, At(10, 50), "painted part");
  ExpectNear(Pixel{128, 0, 0, 128}, At(25, 40), "painted child part");
  ExpectNear(Pixel{0, 0, 0, 0}, At(50, 50), "outside the paint rectangle");
}

TEST_F(ControlPaintTest, AlphaZeroDrawsNothingChildrenIncluded) {
  Box box;
  Control* child = nullptr;
  BuildTree(box, child);
  // Here the alpha goes through the attribute parser, while the tests above call SetAlpha
  // directly.
  box.SetAttribute(L"alpha", L"0");
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  ExpectNear(Pixel{0, 0, 0, 0}, At(10, 10), "box");
  ExpectNear(Pixel{0, 0, 0, 0}, At(40, 40), "child");
}

TEST_F(ControlPaintTest, TranslucentColourFillsTheWholeControlOnPartialPaint) {
  Control translucent;
  translucent.SetAttribute(L"bkcolor", L"paint_test_half_red");
  translucent.SetPos(RECT{0, 0, 100, 50});
  Control opaque;
  opaque.SetAttribute(L"bkcolor", L"paint_test_red");
  opaque.SetPos(RECT{0, 50, 100, 100});
  // The strip covers the left 40 columns of both controls, which are stacked as the upper and
  // lower halves of the context. Column 80 is thus inside each control but outside the strip.
  const RECT part = {0, 0, 40, 100};
  translucent.AlphaPaint(mRender.get(), part);
  opaque.AlphaPaint(mRender.get(), part);
  // Checks just that something was drawn there. The exact blend is not what this test is about.
  EXPECT_GT(At(80, 25).a, 0) << "translucent colour outside the repainted part";
  EXPECT_EQ(255, At(20, 75).a);
  EXPECT_EQ(0, At(80, 75).a) << "opaque colour outside the repainted part";
}

TEST_F(ControlPaintTest, CachedControlRedrawsItsCopyOnlyWhenInvalidated) {
  Box box;
  Control* child = nullptr;
  BuildTree(box, child);
  box.SetAttribute(L"cache", L"true");
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  // Painting fills the copy and clears the dirty flag, which is what lets the next paint reuse it.
  EXPECT_FALSE(box.IsCacheDirty());
  ExpectNear(Pixel{0, 0, 255, 255}, At(10, 10), "box");
  ExpectNear(Pixel{255, 0, 0, 255}, At(40, 40), "child");

  // A colour change without invalidation is not seen: the copy is reused.
  box.SetAttribute(L"bkcolor", L"paint_test_blue");
  // Drops any dirty mark the new colour may have left, so the next paint has to come from the old
  // copy.
  box.SetCacheDirty(false);
  // Wipes the first paint. Otherwise the red found at (10, 10) could be left over from it and
  // prove nothing about the copy.
  mRender->Clear();
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  ExpectNear(Pixel{0, 0, 255, 255}, At(10, 10), "box from the copy");

  box.Invalidate();
  EXPECT_TRUE(box.IsCacheDirty());
  // No Clear is needed first, as the redrawn box is opaque and covers the old red.
  box.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  ExpectNear(Pixel{255, 0, 0, 255}, At(10, 10), "box redrawn");
}

TEST_F(ControlPaintTest, CornerRadiusLeavesTheCornersUnpainted) {
  Control control;
  control.SetAttribute(L"bkcolor", L"paint_test_red");
  control.SetAttribute(L"rectangeround", L"8");
  control.SetPos(RECT{0, 0, 40, 20});
  control.AlphaPaint(mRender.get(), RECT{0, 0, 100, 100});
  EXPECT_EQ(0, At(0, 0).a);
  // Right and bottom edges are exclusive, so (39, 19) is the last pixel inside the 40 x 20 control
  // and its outermost corner.
  EXPECT_EQ(0, At(39, 19).a);
  ExpectNear(Pixel{0, 0, 255, 255}, At(20, 10), "middle");
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A three-frame picture with 100 ms frames, entered in the image cache.
std::shared_ptr<ImageInfo> MakeAnimatedImage(const std::wstring& path) {
  auto image = std::make_shared<ImageInfo>();
  image->mWidth = 1;
  image->mHeight = 1;
  image->mPath = path;
  for (int i = 0; i < 3; ++i) {
    // The shift moves 0x40 from blue to green to red, giving 0xFF000040, 0xFF004000 and
    // 0xFF400000, so the three frames differ.
    const uint32_t pixel = 0xFF000000u | (0x40u << (8 * i));
    image->mFrames.push_back(::CreateBitmap(1, 1, 1, 32, &pixel));
  }
  // Delays are in hundredths of a second, as in GIF files: 10 becomes the 100 ms timer interval
  // the test expects.
  image->mFrameDelays = {10, 10, 10};
  return GlobalResources::CacheImage(image);
}

TEST_F(ControlPaintTest, AnimatedBackgroundPlaysItsCountAndStopsOnTheLastFrame) {
  // The clock is shared by all tests, so timers left by an earlier one must go before the live
  // intervals are compared.
  test::TestClock().Reset();
  const std::wstring path = L"Z:\\tree_test\\animated.gif";
  std::shared_ptr<ImageInfo> image = MakeAnimatedImage(path);
  Control control;
  control.SetPos(RECT{0, 0, 10, 10});
  control.SetBkImage(L"file='" + path + L"' playcount='2'");
  int stops = 0;
  control.AddImagePlayStopHandler([&](EventArgs* args) {
    EXPECT_EQ(&control, args->mSender);
    ++stops;
    return true;
  });

  // The first draw starts the playback instead of drawing.
  control.AlphaPaint(mRender.get(), RECT{0, 0, 10, 10});
  EXPECT_EQ(std::vector<int>{100}, test::TestClock().LiveIntervals());
  EXPECT_EQ(0, control.GetGifFrameIndex(-1));

  std::vector<int> frames;
  // Frame 0 is already current, so five ticks finish both cycles: 1 2 0 1 2. The three further
  // ticks show that the index then stays at 2.
  for (int tick = 0; tick < 8; ++tick) {
    test::TestClock().RunTimers();
    frames.push_back(control.GetGifFrameIndex(-1));
  }
  // Two cycles (0 1 2 0 1 2), then it rests on the last frame.
  EXPECT_EQ((std::vector<int>{1, 2, 0, 1, 2, 2, 2, 2}), frames);
  EXPECT_EQ(1, stops);
  // A timer counts as live while its weak flag has not expired, so an empty list means the control
  // has let go of its playback timer.
  EXPECT_TRUE(test::TestClock().LiveIntervals().empty());
  EXPECT_FALSE(control.IsImageAutoPlay());
  // The cache is global, so the entry is taken out again. The checks above are non-fatal, so this
  // line is reached even when one of them fails.
  GlobalResources::UncacheImage(path);
}

}  // namespace
}  // namespace ui

// The shadow box around a window's content: its size from the content's,
// its padding, the content's corners, the maximised state, and that it
// repaints itself only when a repaint reaches into the shadow.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/core/tree/tree_test_support.h"
#include "tests/ui/core/window/window_test_support.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_factory.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

// SIZE is a plain struct without a comparison of its own.
bool SameSize(SIZE a, SIZE b) {
  return a.cx == b.cx && a.cy == b.cy;
}

// The default padding is 6 on each side, so 360 by 200 becomes 372 by 212. At 150 percent the
// height is 300 + 2 x 9 = 318. Automatic and stretched sizes are markers, not lengths, and must
// pass through without padding.
TEST(WindowShadow, TheBoxGrowsAFixedContentByThePadding) {
  const struct {
    int scale;
    int width, height;                  // of the content, as written
    int boxWidth, boxHeight;            // expected
  } cases[] = {
      {100, 360, 200, 372, 212},
      {150, 360, 200, 558, 318},  // 540 + 2 x 9
      {100, kSizeAuto, kSizeStretch, kSizeAuto, kSizeStretch},
      {100, 0, kSizeAuto, 0, kSizeAuto},  // a zero width stays zero
  };
  for (const auto& c : cases) {
    // Set before the shadow and the content are made, because their sizes are scaled by it.
    ScopedDpiScale scale(c.scale);
    WindowShadow shadow;
    auto* content = new VBox();
    content->SetFixedWidth(c.width);
    content->SetFixedHeight(c.height);
    std::unique_ptr<Box> owner(shadow.Attach(content));  // owns the content
    Box* box = owner.get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, shadow.GetShadowBox());
    EXPECT_EQ(box->GetFixedWidth(), c.boxWidth) << c.scale << " " << c.width;
    EXPECT_EQ(box->GetFixedHeight(), c.boxHeight) << c.scale << " " << c.height;
    EXPECT_EQ(box->GetLayout()->GetPadding(), shadow.GetPadding());
    EXPECT_EQ(box->GetCount(), 1);
    EXPECT_EQ(box->GetBkImage(), std::wstring(WindowShadow::kDefaultImage));
  }
}

// The content can live on the stack here, since no box is made that would own it.
TEST(WindowShadow, ANotAttachedShadowHandsBackTheContent) {
  WindowShadow shadow;
  shadow.SetAttached(false);
  VBox content;
  EXPECT_EQ(shadow.Attach(&content), &content);
  EXPECT_EQ(shadow.GetShadowBox(), nullptr);
  EXPECT_TRUE(SameSize(content.GetBorderRound(), SIZE{0, 0}));
  shadow.MaximizedOrRestored(true);
  // Maximising changes nothing when there is no shadow box to collapse.
  EXPECT_EQ(shadow.GetPadding(), (RECT{6, 6, 6, 6}));
  EXPECT_EQ(shadow.Attach(nullptr), nullptr);
}

// A maximised window fills the screen, so neither a shadow margin nor round corners may remain.
// Restoring has to bring back the values from before.
TEST(WindowShadow, MaximisingCollapsesThePaddingAndTheCorners) {
  WindowShadow shadow;
  auto* content = new VBox();
  std::unique_ptr<Box> box(shadow.Attach(content));
  // Attaching with the default picture rounds the content's corners to fit it.
  EXPECT_TRUE(SameSize(content->GetBorderRound(), SIZE{3, 3}));

  shadow.MaximizedOrRestored(true);
  EXPECT_EQ(shadow.GetPadding(), (RECT{0, 0, 0, 0}));
  EXPECT_EQ(box->GetLayout()->GetPadding(), (RECT{0, 0, 0, 0}));
  EXPECT_TRUE(SameSize(content->GetBorderRound(), SIZE{0, 0}));

  shadow.MaximizedOrRestored(false);
  EXPECT_EQ(shadow.GetPadding(), (RECT{6, 6, 6, 6}));
  EXPECT_EQ(box->GetLayout()->GetPadding(), (RECT{6, 6, 6, 6}));
  EXPECT_TRUE(SameSize(content->GetBorderRound(), SIZE{3, 3}));
}

// The corner size of 3 belongs to the default picture. With another picture the content's corners
// are left alone on attaching, maximising and restoring alike.
TEST(WindowShadow, AShadowPictureOfTheLayoutsOwnLeavesTheCornersAlone) {
  WindowShadow shadow;
  shadow.SetImageAttribute(L"file='my_shadow.png' corner='8,8,8,8'");
  EXPECT_FALSE(shadow.IsDefaultImage());
  auto* content = new VBox();
  std::unique_ptr<Box> box(shadow.Attach(content));
  EXPECT_EQ(box->GetBkImage(), L"file='my_shadow.png' corner='8,8,8,8'");
  EXPECT_TRUE(SameSize(content->GetBorderRound(), SIZE{0, 0}));
  shadow.MaximizedOrRestored(true);
  EXPECT_TRUE(SameSize(content->GetBorderRound(), SIZE{0, 0}));
  shadow.MaximizedOrRestored(false);
  EXPECT_TRUE(SameSize(content->GetBorderRound(), SIZE{0, 0}));
}

TEST(WindowShadow, PaddingAsWrittenIsScaledAndKeptForRestoring) {
  ScopedDpiScale scale(125);
  WindowShadow shadow;
  EXPECT_EQ(shadow.GetPadding(), (RECT{8, 8, 8, 8}));  // 7.5 rounds up
  // Takes unscaled values and keeps them next to the scaled ones: at 125 percent 4 becomes 5 and
  // 12 becomes 15.
  shadow.SetPadding(RECT{4, 0, 4, 12});
  EXPECT_EQ(shadow.GetUnscaledPadding(), (RECT{4, 0, 4, 12}));
  EXPECT_EQ(shadow.GetPadding(), (RECT{5, 0, 5, 15}));
  // The saved copy follows the new padding, so a later restore does not fall back to the default.
  EXPECT_EQ(shadow.GetSavedPadding(), (RECT{5, 0, 5, 15}));
}

TEST(WindowShadow, TheBoxRepaintsItselfOnlyForRepaintsReachingTheShadow) {
  GlobalResources::AddColor(L"shadow_test_red", 0xFFFF0000);
  ShadowBox box;
  box.GetLayout()->SetPadding(RECT{6, 6, 6, 6}, false);
  box.SetBkColor(L"shadow_test_red");
  box.SetPos(RECT{0, 0, 40, 40});
  std::unique_ptr<IRenderContext> render = GlobalResources::GetRenderFactory()->CreateRenderContext();
  ASSERT_TRUE(render->Resize(40, 40));

  // With a padding of 6 the content covers 6 to 34 in both directions, and this rectangle stays
  // within it.
  box.Paint(render.get(), RECT{10, 10, 30, 30});  // inside the content
  // Alpha 0 means that nothing was drawn: the shadow box left its background out.
  EXPECT_EQ(PixelAt(render.get(), 20, 20).a, 0);
  // The left edge, 4, is less than 6. The background is then painted across the content area too,
  // which is why the pixel in the middle turns red.
  box.Paint(render.get(), RECT{4, 10, 30, 30});  // reaches the left shadow
  EXPECT_EQ(PixelAt(render.get(), 20, 20).a, 255);
  EXPECT_EQ(PixelAt(render.get(), 20, 20).r, 255);
}

// The size message is sent by hand, so the window reacts as if maximised without really changing
// its size.
TEST(WindowShadow, TheWindowCollapsesItsShadowWhileMaximised) {
  TestWindow window;
  ASSERT_NE(window.CreateAt(RECT{0, 0, 200, 150}, true), nullptr);
  Box* root = window.GetShadow().Attach(new VBox());
  window.SetRootControl(root);
  EXPECT_EQ(window.GetShadowPadding(), (RECT{6, 6, 6, 6}));
  ::SendMessageW(window.GetHWND(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(200, 150));
  EXPECT_EQ(window.GetShadowPadding(), (RECT{0, 0, 0, 0}));
  EXPECT_EQ(root->GetLayout()->GetPadding(), (RECT{0, 0, 0, 0}));
  ::SendMessageW(window.GetHWND(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 150));
  EXPECT_EQ(window.GetShadowPadding(), (RECT{6, 6, 6, 6}));
  // Without a shadow the window reports none.
  window.GetShadow().SetAttached(false);
  // The window reports zero because no shadow is attached, although the shadow object keeps its
  // own padding.
  EXPECT_EQ(window.GetShadowPadding(), (RECT{0, 0, 0, 0}));
}

TEST(WindowShadow, TheWindowForgetsAShadowBoxThatIsDeleted) {
  TestWindow window;
  ASSERT_NE(window.CreateAt(RECT{0, 0, 200, 150}, true), nullptr);
  // The flag expires together with the box, so its deletion can be seen without touching a deleted
  // object.
  const std::weak_ptr<nbase::WeakFlag> alive =
      window.GetShadow().Attach(new VBox())->ObtainWeakFlag();
  window.SetRootControl(window.GetShadow().GetShadowBox());
  window.SetRootControl(new VBox());  // the shadow box goes with the old root
  // Messages are handled before the check, so a deletion that is put off until then counts as
  // well.
  PumpMessages();
  ASSERT_TRUE(alive.expired());
  // The pointer must be cleared with the box, or the size message below would reach into freed
  // memory.
  EXPECT_EQ(window.GetShadow().GetShadowBox(), nullptr);
  ::SendMessageW(window.GetHWND(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(200, 150));
  EXPECT_EQ(window.GetShadowPadding(), (RECT{6, 6, 6, 6}));  // nothing to collapse
}

}  // namespace
}  // namespace ui::test

/*
 * Paints state colours and state pictures into small memory contexts and checks single pixels, to
 * pin down which state's look is used and how normal and hot mix during a hover fade. The colour
 * tests pass a fade in directly or let an owning Control supply it. The picture tests check the
 * fade arithmetic and the image map alone, then paint a whole Control from files in a temporary
 * folder. There the number of drawn pieces is checked along with the pixel, since one blended draw
 * and two stacked draws give the same colour.
 */
#include <gtest/gtest.h>

#include "tests/ui/core/render/render_test_support.h"
#include "ui/core/animation_manager.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/render_context_gdiplus.h"

namespace ui {
namespace {

using test::AlphaOf;
using test::BlueOf;
using test::MakeContext;
using test::PixelAt;
using test::RedOf;

class StateColorTest : public ::testing::Test {
 protected:
  // Only normal and hot get a colour, so the other states show their fallback until a test sets
  // them.
  void SetUp() override {
    GlobalResources::AddColor(L"state_white", 0xFFFFFFFFu);
    GlobalResources::AddColor(L"state_blue", 0xFF0000FFu);
    GlobalResources::AddColor(L"state_red", 0xFFFF0000u);
    mColors[kControlStateNormal] = L"state_white";
    mColors[kControlStateHot] = L"state_blue";
  }

  uint32_t Paint(ControlStateType state, const HotFade& fade) {
    // A new context for each call means no earlier paint can show through a translucent one.
    auto render = MakeContext(4, 4);
    mColors.PaintStatusColor(render.get(), RECT{0, 0, 4, 4}, state, fade);
    return PixelAt(render.get(), 1, 1);
  }

  StateColorMap mColors;
};

TEST_F(StateColorTest, HotFadeBlendsHotOverNormal) {
  // Hot alpha 51 (a fifth of the way): white with a fifth of blue over it.
  const uint32_t blended = Paint(kControlStateHot, HotFade{true, 51});
  EXPECT_EQ(AlphaOf(blended), 255u);
  EXPECT_EQ(BlueOf(blended), 255u);
  // Red comes from the white alone: 255 * (255 - 51) / 255 = 204. Blue stays at 255 because both
  // colours have it in full.
  EXPECT_NEAR(RedOf(blended), 204, 2);

  EXPECT_EQ(Paint(kControlStateNormal, HotFade{true, 0}), 0xFFFFFFFFu) << "normal only at 0";
  EXPECT_EQ(Paint(kControlStateNormal, HotFade{true, 255}), 0xFF0000FFu);
  // The blend is only for normal and hot: pushed falls back to hot, fully.
  EXPECT_EQ(Paint(kControlStatePushed, HotFade{true, 51}), 0xFF0000FFu);
}

TEST_F(StateColorTest, StatesFallBackWithoutAFade) {
  const HotFade none;
  EXPECT_EQ(Paint(kControlStateNormal, none), 0xFFFFFFFFu);
  EXPECT_EQ(Paint(kControlStateHot, none), 0xFF0000FFu);
  EXPECT_EQ(Paint(kControlStatePushed, none), 0xFF0000FFu) << "no pushed colour: hot";
  EXPECT_EQ(Paint(kControlStateDisabled, none), 0xFFFFFFFFu) << "no disabled colour: normal";
  mColors[kControlStatePushed] = L"state_red";
  mColors[kControlStateDisabled] = L"state_red";
  EXPECT_EQ(Paint(kControlStatePushed, none), 0xFFFF0000u);
  EXPECT_EQ(Paint(kControlStateDisabled, none), 0xFFFF0000u);
  // An emptied name counts as no colour, so hot now falls back to normal, with or without a fade.
  mColors[kControlStateHot].clear();
  EXPECT_EQ(Paint(kControlStateHot, none), 0xFFFFFFFFu) << "no hot colour: normal";
  EXPECT_EQ(Paint(kControlStateHot, HotFade{true, 128}), 0xFFFFFFFFu)
      << "no blend without a hot colour";
}

TEST_F(StateColorTest, TheOwnersHoverFadeDrivesTheBlend) {
  Control control;
  // The overload without a fade argument takes the fade from this control.
  mColors.SetControl(&control);
  control.SetHotAlpha(51);
  auto render = MakeContext(4, 4);
  mColors.PaintStatusColor(render.get(), RECT{0, 0, 4, 4}, kControlStateHot);
  // The hot alpha of 51 has no effect while the control's hot fade is off; otherwise red would be
  // near 204 here.
  EXPECT_EQ(PixelAt(render.get(), 1, 1), 0xFF0000FFu) << "no hot player: plain hot colour";

  control.GetAnimationManager().SetFadeHot(true);
  control.SetHotAlpha(51);
  // This paints over the blue left by the first paint. The opaque white of the normal state covers
  // it, so red still comes to 204.
  mColors.PaintStatusColor(render.get(), RECT{0, 0, 4, 4}, kControlStateHot);
  EXPECT_NEAR(RedOf(PixelAt(render.get(), 1, 1)), 204, 2);
}

TEST(StateImage, BlendedFadeOfOnePicture) {
  // A fifth of the way from 100 to 255: 100 * 204 / 255 + 255 * 51 / 255 = 80 + 51 = 131. The next
  // two lines check the ends, where one picture's fade counts alone.
  EXPECT_EQ(StateImage::BlendedFade(100, 255, 51), 131);
  EXPECT_EQ(StateImage::BlendedFade(100, 255, 0), 100);
  EXPECT_EQ(StateImage::BlendedFade(100, 255, 255), 255);
}

TEST(StateImage, MapSetsEstimatesAndClears) {
  StateImageMap images;
  images.SetImage(kStateImageBk, kControlStateHot, L"file='hot.png' fade='128'");
  images.SetImage(kStateImageBk, kControlStatePushed, L"pushed.png");
  EXPECT_EQ(images.GetImagePath(kStateImageBk, kControlStateHot), L"file='hot.png' fade='128'");
  // Normal has no image, so the search passes over it and stops at hot, before pushed.
  Image* estimate = images.GetEstimateImage(kStateImageBk);
  ASSERT_NE(estimate, nullptr);
  EXPECT_EQ(estimate->mImageName, L"hot.png") << "first named image from normal on";
  EXPECT_EQ(estimate->mFade, 128);
  // A kind with no image set yields null rather than an empty image, so callers have to check.
  EXPECT_EQ(images.GetEstimateImage(kStateImageFore), nullptr);
  EXPECT_EQ(images.GetImagePath(kStateImageSelectedFore, kControlStateNormal), L"");

  // Fills in a picture and a frame position by hand, so that ClearCache has something to drop
  // without a file being loaded. The estimate pointer is used again after the call, so clearing
  // must keep the Image object itself.
  estimate->mImageInfo = std::make_shared<ImageInfo>();
  estimate->mCurrentFrame = 2;
  images.ClearCache();
  EXPECT_EQ(estimate->mImageInfo, nullptr);
  EXPECT_EQ(estimate->mCurrentFrame, 0);
  EXPECT_EQ(estimate->mImageName, L"hot.png") << "the attribute stays";

  // Setting again replaces the whole attribute.
  images.SetImage(kStateImageBk, kControlStateHot, L"other.png");
  // The new attribute names no fade, so it is back at the full 255 and the earlier 128 is not
  // carried over.
  EXPECT_EQ(images.GetEstimateImage(kStateImageBk)->mFade, 255);
  // Without an owning control nothing can be drawn.
  auto render = MakeContext(4, 4);
  EXPECT_FALSE(images.PaintStatusImage(render.get(), kStateImageBk, kControlStateHot));
}


// A control painting its state images during the hover fade.
class StateImageOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder.WriteFile(L"red.png", test::FixtureBytes(L"OPAQUE_PNG"));
    mFolder.WriteFile(L"other.png", test::FixtureBytes(L"TRANSLUCENT_PNG"));
    mRender.Resize(8, 6);
    // Counts every piece drawn, which tells one blended draw from two stacked ones.
    mRender.SetImagePieceObserver([this](const RECT&, const RECT&, bool) { ++mPieces; });
    mControl.SetPos(RECT{0, 0, 8, 6});
    mControl.GetAnimationManager().SetFadeHot(true);
  }
  std::wstring File(const wchar_t* name) { return L"file='" + mFolder.path() + name + L"'"; }

  // Declared first and so destroyed last: the files are deleted only after the control and the
  // render context are gone.
  test::TempFolder mFolder;
  RenderContext_GdiPlus mRender;
  int mPieces = 0;
  Control mControl;
};

TEST_F(StateImageOwnerTest, HoverFadeBlendsNormalAndHot) {
  // Normal at fade 100, hot at 255, a fifth of the way into the fade. One
  // picture for both is drawn once at the blended fade; two pictures are
  // drawn one over the other. Either way the result is alpha 131 (both
  // fixtures are red where sampled).
  const struct {
    const wchar_t* hotFile;
    int pieces;
  } cases[] = {{L"red.png", 1}, {L"other.png", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces);
    mPieces = 0;
    // The result is translucent, so without clearing, the second case would add to the pixels of
    // the first.
    mRender.Clear();
    mControl.SetStateImage(kControlStateNormal, File(L"red.png") + L" fade='100'");
    mControl.SetStateImage(kControlStateHot, File(c.hotFile));
    mControl.SetState(kControlStateHot);
    mControl.SetHotAlpha(51);
    mControl.AlphaPaint(&mRender, RECT{0, 0, 8, 6});
    EXPECT_EQ(mPieces, c.pieces);
    // With two pictures, hot at 51 lies over normal at 100: 51 + 100 * (255 - 51) / 255 = 131.
    // With one picture, BlendedFade gives the same number. Red equals alpha because the pixels are
    // premultiplied and the sampled colour is pure red.
    EXPECT_NEAR(AlphaOf(PixelAt(&mRender, 3, 3)), 131, 2);
    EXPECT_NEAR(RedOf(PixelAt(&mRender, 3, 3)), 131, 2);
  }
}

TEST_F(StateImageOwnerTest, PushedWithoutAPictureShowsHotAtFullOpacity) {
  mControl.GetAnimationManager().SetFadeHot(false);
  mControl.SetStateImage(kControlStateNormal, File(L"other.png"));
  mControl.SetStateImage(kControlStateHot, File(L"red.png") + L" fade='60'");
  mControl.SetState(kControlStatePushed);
  mControl.AlphaPaint(&mRender, RECT{0, 0, 8, 6});
  // Full alpha shows that hot's own fade of 60 is ignored when it stands in for pushed. The single
  // piece shows that the normal picture is not drawn beneath it.
  EXPECT_EQ(PixelAt(&mRender, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(mPieces, 1);
}

}  // namespace
}  // namespace ui

// The menu row's button-up rule, in a detached row over a stand-in window.
#include "ui/controls/comp/menu_element.h"

#include <gtest/gtest.h>

#include "tests/ui/core/tree/fake_host.h"

namespace roz_comp::test {
namespace {

// The releases at (50, 20) fall inside this rectangle; the one at (150, 20) is past its right edge
// of 100.
constexpr RECT kRowRect = {0, 0, 100, 40};

class MenuElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mRow.SetWindow(&mHost, nullptr, false);
    mRow.SetPos(kRowRect);
    mRow.AddClickHandler([this](ui::EventArgs*) {
      ++mClicks;
      return true;
    });
  }

  // Presses the row, then releases at point with the event type given.
  bool PressAndRelease(ui::EventType releaseType, POINT point) {
    // The handlers are called directly, so no window has to route the events. The result is
    // ButtonUp's own answer, true when the row was activated.
    ui::EventArgs down;
    down.mType = ui::kEventButtonDown;
    mRow.ButtonDown(down);
    ui::EventArgs up;
    up.mType = releaseType;
    up.mMousePoint = point;
    return mRow.ButtonUp(up);
  }

  ui::test::FakeHost mHost;
  CMenuElementUI mRow;
  int mClicks = 0;
};

TEST_F(MenuElementTest, TheRowTakesTheMouseFromItsChildren) {
  EXPECT_FALSE(mRow.IsMouseChildEnabled());
}

TEST_F(MenuElementTest, AMouseReleaseInsideActivatesTheRowAndLeavesItHot) {
  EXPECT_TRUE(PressAndRelease(ui::kEventButtonUp, POINT{50, 20}));
  EXPECT_EQ(mClicks, 1);
  // After a mouse release the cursor is still over the row, so the hover look stays at full alpha.
  EXPECT_EQ(mRow.GetState(), ui::kControlStateHot);
  EXPECT_EQ(mRow.GetHotAlpha(), 255);
}

TEST_F(MenuElementTest, APointerReleaseInsideActivatesTheRowAndLeavesItNormal) {
  EXPECT_TRUE(PressAndRelease(ui::kEventPointerUp, POINT{50, 20}));
  EXPECT_EQ(mClicks, 1);
  // The same point released as a pointer event leaves no hover behind, so the alpha is back at 0.
  EXPECT_EQ(mRow.GetState(), ui::kControlStateNormal);
  EXPECT_EQ(mRow.GetHotAlpha(), 0);
}

TEST_F(MenuElementTest, AReleaseOutsideOrWithoutAPressActivatesNothing) {
  EXPECT_FALSE(PressAndRelease(ui::kEventButtonUp, POINT{150, 20}));
  EXPECT_EQ(mRow.GetState(), ui::kControlStateNormal);

  // The same row gets a second release, this time inside. The earlier press ended with the release
  // outside, so it must not count here.
  ui::EventArgs up;
  up.mType = ui::kEventButtonUp;
  up.mMousePoint = POINT{50, 20};
  EXPECT_FALSE(mRow.ButtonUp(up));  // never pressed
  EXPECT_EQ(mClicks, 0);
  EXPECT_FALSE(mRow.IsSelected());
}

}  // namespace
}  // namespace roz_comp::test

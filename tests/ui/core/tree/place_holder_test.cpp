/*
 * Checks how a control passes size changes, repaints and initialisation on to its ancestors and
 * its window. Small subclasses count calls or report a fixed scroll state, and FakeHost records
 * what reaches the window. Controls are attached by SetWindow, which the tests undo before the
 * host goes out of scope, unless they delete the tree themselves. Since adding, showing and
 * placing controls may already cause layouts or repaints, counters and records are emptied just
 * before the step being measured.
 */
#include <gtest/gtest.h>

#include "tests/ui/core/tree/fake_host.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/box.h"
#include "ui/core/control_kinds.h"
#include "ui/core/vbox.h"

namespace ui {
namespace {

using test::FakeHost;
using test::ScopedDpiScale;

// A box that counts its own re-layouts.
class CountingBox : public Box {
 public:
  // Counts and then runs the real layout, so the tree behaves as it would with a plain Box.
  void ArrangeSelf() override {
    ++mArrangeSelfCount;
    Box::ArrangeSelf();
  }
  int mArrangeSelfCount = 0;
};

// A box standing in for the scrolling box of the controls layer.
class FakeScrollBox : public Box, public ScrollOffsetProvider {
 public:
  bool HasVerticalScrollRange() const override { return mVertical; }
  bool HasHorizontalScrollRange() const override { return mHorizontal; }
  POINT GetContentScrollOffset() const override { return mOffset; }
  // Public so that a test can switch the range off while the offset stays at 30, and see that the
  // offset then no longer applies.
  bool mVertical = true;
  bool mHorizontal = false;
  POINT mOffset = {0, 30};
};

class InitCounter : public Control {
 public:
  // The base version is not called; only the number of calls matters here.
  void DoInit() override { ++mInitCount; }
  int mInitCount = 0;
};

struct FixedWidthCase {
  int scale;
  int value;
  bool needDpiScale;
  int expected;
};

TEST(PlaceHolder, FixedWidthRules) {
  // Positive widths are scaled, 20 at 150 % to 30, unless scaling is turned off. The negative
  // values -1 and -2 are kept unscaled, and anything lower, such as -3, becomes -1.
  const FixedWidthCase cases[] = {
      {100, 20, true, 20}, {150, 20, true, 30},  {150, 20, false, 20}, {125, 20, true, 25},
      {80, 25, true, 20},  {150, -1, true, -1},  {150, -2, true, -2},  {150, -3, true, -1},
      {150, 0, true, 0},
  };
  for (const FixedWidthCase& c : cases) {
    ScopedDpiScale dpi(c.scale);
    Control control;
    control.SetFixedWidth(c.value, true, c.needDpiScale);
    EXPECT_EQ(c.expected, control.GetFixedWidth())
        << "scale " << c.scale << " value " << c.value;
  }
}

TEST(PlaceHolder, MinAndMaxSizes) {
  ScopedDpiScale dpi(150);
  Control control;
  // A minimum below -1 is raised to -1, whereas the maximum of -2 further down is kept as it is.
  control.SetMinWidth(-5);
  EXPECT_EQ(-1, control.GetMinWidth());
  control.SetMinWidth(10);
  EXPECT_EQ(15, control.GetMinWidth());
  control.SetMaxWidth(-1);
  EXPECT_EQ(-1, control.GetMaxWidth());
  control.SetMaxHeight(-2);
  EXPECT_EQ(-2, control.GetMaxHeight());
  control.SetMaxHeight(40);
  EXPECT_EQ(60, control.GetMaxHeight());
}

TEST(PlaceHolder, ArrangeAncestorStopsAtFirstKnownSize) {
  FakeHost host;
  CountingBox* root = new CountingBox();
  root->SetWindow(&host, nullptr, false);
  host.mRoot = root;
  CountingBox* fixedBox = new CountingBox();
  fixedBox->SetFixedWidth(200);
  fixedBox->SetFixedHeight(100);
  CountingBox* grandparent = new CountingBox();
  // One auto side is enough to make a box depend on its content: the grandparent is auto in width,
  // the parent in height.
  grandparent->SetFixedWidth(kSizeAuto);
  CountingBox* parent = new CountingBox();
  parent->SetFixedHeight(kSizeAuto);
  Control* child = new Control();
  root->Add(fixedBox);
  fixedBox->Add(grandparent);
  grandparent->Add(parent);
  parent->Add(child);
  // Adding arranges; measure only what the size change does.
  root->mArrangeSelfCount = fixedBox->mArrangeSelfCount = 0;
  grandparent->mArrangeSelfCount = parent->mArrangeSelfCount = 0;
  // Measuring clears the flags, so finding them set later proves that the width change did it.
  grandparent->EstimateSize(SIZE{500, 500});
  parent->EstimateSize(SIZE{500, 500});
  ASSERT_FALSE(grandparent->IsReEstimateSize());
  ASSERT_FALSE(parent->IsReEstimateSize());

  child->SetFixedWidth(40);

  EXPECT_TRUE(parent->IsReEstimateSize());
  EXPECT_TRUE(grandparent->IsReEstimateSize());
  EXPECT_EQ(0, parent->mArrangeSelfCount);
  EXPECT_EQ(0, grandparent->mArrangeSelfCount);
  // The climb marks both auto-sized boxes and stops at the fixed box, whose own size cannot
  // change. That box alone is laid out again, and the root is not touched.
  EXPECT_EQ(1, fixedBox->mArrangeSelfCount);
  EXPECT_EQ(0, root->mArrangeSelfCount);
  EXPECT_TRUE(fixedBox->IsArrangePending());
  EXPECT_GT(host.mArrangeNeededCount, 0);
  delete root;
}

TEST(PlaceHolder, ArrangeAncestorWithoutWindowArrangesParent) {
  CountingBox parent;
  Control* child = new Control();
  parent.Add(child);
  // Adding the child may have arranged the parent already, so counting starts here.
  parent.mArrangeSelfCount = 0;
  child->SetFixedHeight(30);
  EXPECT_EQ(1, parent.mArrangeSelfCount);

  // Without a parent the control arranges itself.
  CountingBox lonely;
  lonely.mArrangeSelfCount = 0;
  lonely.SetFixedWidth(5);
  EXPECT_EQ(1, lonely.mArrangeSelfCount);
}

TEST(PlaceHolder, HiddenControlsNeitherInvalidateNorArrange) {
  FakeHost host;
  Control control;
  control.SetWindow(&host, nullptr, false);
  control.SetPos(RECT{0, 0, 10, 10});
  host.mInvalidated.clear();
  control.SetVisible(false);
  // Hiding may itself repaint the area the control leaves, and that request is not what is tested.
  host.mInvalidated.clear();
  control.Invalidate();
  control.ArrangeSelf();
  EXPECT_TRUE(host.mInvalidated.empty());

  control.SetVisible(true);
  // The internal flag hides the control on its own, even though SetVisible(true) came just before.
  control.SetInternVisible(false);
  host.mInvalidated.clear();
  control.Invalidate();
  EXPECT_TRUE(host.mInvalidated.empty());
  control.SetWindow(nullptr, nullptr, false);
}

TEST(PlaceHolder, InitRunsOnEveryAttach) {
  FakeHost host;
  VBox first;
  VBox second;
  first.SetWindow(&host, nullptr, false);
  second.SetWindow(&host, nullptr, false);
  // The child is a local variable. With auto-destroy on, Remove would delete an object that was
  // not made with new.
  first.SetAutoDestroy(false);
  InitCounter child;
  first.Add(&child);
  EXPECT_EQ(1, child.mInitCount);
  first.Remove(&child);
  second.SetAutoDestroy(false);
  second.Add(&child);
  // Both boxes share one host, yet attaching to the second runs the initialisation again.
  EXPECT_EQ(2, child.mInitCount);
  second.Remove(&child);
  child.SetWindow(nullptr, nullptr, false);
  first.SetWindow(nullptr, nullptr, false);
  second.SetWindow(nullptr, nullptr, false);
}

TEST(PlaceHolder, InvalidationFollowsTheScrollOffset) {
  FakeHost host;
  FakeScrollBox scroller;
  scroller.SetWindow(&host, nullptr, false);
  Control* flowing = new Control();
  Control* floating = new Control();
  floating->SetFloat(true);
  scroller.Add(flowing);
  scroller.Add(floating);
  // Set after both children are added, so that these rectangles replace whatever the layout gave
  // them.
  flowing->SetPos(RECT{0, 100, 50, 120});
  floating->SetPos(RECT{0, 100, 50, 120});

  host.mInvalidated.clear();
  flowing->Invalidate();
  floating->Invalidate();
  ASSERT_EQ(2u, host.mInvalidated.size());
  // The flowing child moves up by the offset, 100 - 30 = 70 and 120 - 30 = 90, while the floating
  // one keeps its place.
  EXPECT_EQ((RECT{0, 70, 50, 90}), host.mInvalidated[0]);
  EXPECT_EQ((RECT{0, 100, 50, 120}), host.mInvalidated[1]);

  // Without a scroll range there is no offset.
  scroller.mVertical = false;
  EXPECT_EQ(0, flowing->GetScrollOffset().y);
  scroller.RemoveAll();
  scroller.SetWindow(nullptr, nullptr, false);
  // Deletes any children that RemoveAll left in the host's deferred list.
  host.FlushDeferred();
}

TEST(PlaceHolder, ShadowPaddingShiftsGetPos) {
  FakeHost host;
  host.mShadowPadding = RECT{6, 6, 6, 6};
  Control control;
  control.SetWindow(&host, nullptr, false);
  control.SetPos(RECT{10, 20, 50, 60});
  EXPECT_EQ((RECT{10, 20, 50, 60}), control.GetPos(true));
  // Passing false takes the left and top shadow padding off both corners: 10 - 6 = 4 and 50 - 6 =
  // 44, so the size stays 40 x 40.
  EXPECT_EQ((RECT{4, 14, 44, 54}), control.GetPos(false));
  control.SetWindow(nullptr, nullptr, false);
}

}  // namespace
}  // namespace ui

// Virtual list boxes: rows laid out downwards and upwards around the view,
// refreshes as the data changes, and reuse with 10 000 data items.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/virtual_list_box.h"

namespace ui {
namespace {

using test::FakeHost;
using test::Shown;
using test::PressKey;
using test::TestClock;

// Supplies rows and writes the data index into each row's id, so a test can tell which item a
// reused control shows. The created count stays still while controls are reused; the filled count
// grows with each row given new data.
class NumberListProvider : public VirtualListInterface {
 public:
  NumberListProvider(int count, int height) : mCount(count), mHeight(height) {}
  Control* CreateElement() override {
    ++mCreated;
    auto* row = new ListContainerElement();
    row->SetFixedHeight(mHeight);
    return row;
  }
  void FillElement(Control* control, int index) override {
    ++mFilled;
    control->SetDataID(std::to_wstring(index));
  }
  // Read from a field that tests change directly, so the list acts on a new size when Refresh is
  // called.
  int GetElementCount() override { return mCount; }

  int mCount;
  int mHeight;
  int mCreated = 0;
  int mFilled = 0;
};

// A virtual list box of 200 x 300 with rows of 30.
class VirtualListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestClock().Reset();
    mBox = std::make_unique<VirtualListBox>();
    mHost.mRoot = mBox.get();
    mBox->SetWindow(&mHost, nullptr, false);
    mBox->SetAttribute(L"vscrollbar", L"true");
    // The same height as the providers' rows. The box works out its rows from this number.
    mBox->SetElementHeight(30);
  }
  // The box goes first, then the host runs whatever is still deferred while it is alive itself.
  void TearDown() override {
    mBox.reset();
    mHost.FlushDeferred();
  }
  // The provider has to be set before InitElement asks it for rows. The number of controls is the
  // smaller of maxCount and the data count: 12 for 100 items, but 20 for 20 items with room for
  // 50.
  void Start(NumberListProvider* provider, int maxCount) {
    mBox->SetDataProvider(provider);
    mBox->InitElement(maxCount);
    mBox->SetPos(RECT{0, 0, 200, 300});
  }
  void Scroll(int y) { mBox->SetScrollPos(SIZE{0, y}); }
  // Lists the data indexes in child order, from the first control to the last.
  std::vector<int> ShownAll() const {
    std::vector<int> shown;
    for (int k = 0; k < mBox->GetCount(); ++k) shown.push_back(Shown(mBox->GetItemAt(k)));
    return shown;
  }
  // Both ends are included, so Range(20, 31) has twelve values.
  static std::vector<int> Range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) values.push_back(v);
    return values;
  }

  FakeHost mHost;
  std::unique_ptr<VirtualListBox> mBox;
};

TEST_F(VirtualListBoxTest, DownwardAndUpwardRelayouts) {
  NumberListProvider provider(100, 30);
  Start(&provider, 12);
  EXPECT_EQ(mBox->GetCount(), 12);
  EXPECT_EQ(mBox->GetScrollRange().cy, 100 * 30 - 300);
  Scroll(600);
  // The first row in view is 600 / 30 = 20, and twelve controls reach 31. Positions count from the
  // top of the whole list, so row 20 stays at 600 whatever the scroll offset.
  EXPECT_EQ(ShownAll(), Range(20, 31));
  EXPECT_EQ(mBox->GetItemAt(0)->GetPos(), (RECT{0, 600, 200, 630}));

  Scroll(900);
  EXPECT_EQ(ShownAll(), Range(30, 41));
  Scroll(600);  // up: one control waits above the view
  std::vector<int> expected = {19};
  // On the way up one of the twelve controls is spent on row 19 above the view, so the last row
  // shown is 30 instead of 31.
  for (int v : Range(20, 30)) expected.push_back(v);
  EXPECT_EQ(ShownAll(), expected);
  EXPECT_EQ(mBox->GetItemAt(0)->GetPos(), (RECT{0, 570, 200, 600}));
  EXPECT_EQ(mBox->GetItemAt(1)->GetPos(), (RECT{0, 600, 200, 630}));
}

TEST_F(VirtualListBoxTest, SmallScrollsKeepTheControlsWhileTheyCoverTheView) {
  NumberListProvider provider(100, 30);
  Start(&provider, 12);
  Scroll(600);
  const int filled = provider.mFilled;
  Scroll(620);  // the controls still reach 600 + 360 > 620 + 300
  EXPECT_EQ(provider.mFilled, filled);
  // The view ends at 700 + 300 = 1000, past the 960 where the controls end. The new first row is
  // 700 / 30, rounded down to 23.
  Scroll(700);  // now they do not
  EXPECT_GT(provider.mFilled, filled);
  EXPECT_EQ(Shown(mBox->GetItemAt(0)), 23);
}

TEST_F(VirtualListBoxTest, RefreshAfterTheDataShrank) {
  NumberListProvider provider(100, 30);
  Start(&provider, 12);
  // The list learns of the new count at Refresh. Five rows need five controls, and row 4 sits at 4
  // * 30 = 120.
  provider.mCount = 5;
  mBox->Refresh();
  mHost.FlushDeferred();
  EXPECT_EQ(ShownAll(), Range(0, 4));
  EXPECT_EQ(mBox->GetItemAt(4)->GetPos(), (RECT{0, 120, 200, 150})) << "an ordinary list";
  provider.mCount = 40;
  mBox->Refresh();
  // The limit of 12 given to InitElement outlasts the shrink to 5 controls.
  EXPECT_EQ(mBox->GetCount(), 12);
  EXPECT_EQ(Shown(mBox->GetItemAt(1)), 0) << "control 0 waits above the view";
}

TEST_F(VirtualListBoxTest, MoreRoomThanDataMakesAnOrdinaryList) {
  NumberListProvider provider(20, 30);
  Start(&provider, 50);
  EXPECT_EQ(mBox->GetCount(), 20);
  EXPECT_EQ(ShownAll(), Range(0, 19));
  EXPECT_EQ(mBox->GetScrollRange().cy, 20 * 30 - 300);
  Scroll(150);
  EXPECT_EQ(ShownAll(), Range(0, 19)) << "no relayout: every item has its control";
  EXPECT_EQ(mBox->GetItemAt(19)->GetPos(), (RECT{0, 570, 200, 600}));
}

TEST_F(VirtualListBoxTest, TenThousandItemsKeepTwelveControls) {
  NumberListProvider provider(10000, 30);
  Start(&provider, 12);
  const int range = mBox->GetScrollRange().cy;
  ASSERT_EQ(range, 10000 * 30 - 300);
  // Mixes a short step, long jumps both ways, an offset inside a row, the very end and the way
  // back to the top.
  for (int y : {3000, 3050, 150000, 149000, 299000, range, 0}) {
    Scroll(y);
    EXPECT_EQ(mBox->GetCount(), 12);
    // Every row of the view shows its data item.
    for (int k = 0; k < mBox->GetCount(); ++k) {
      Control* control = mBox->GetItemAt(k);
      const RECT pos = control->GetPos();
      // A spare control may wait outside the view, so its content is not checked.
      if (pos.bottom <= y || pos.top >= y + 300) continue;
      EXPECT_EQ(Shown(control), pos.top / 30) << "at " << y;
    }
    // And the rows of the view are covered.
    for (int row = y / 30; row * 30 < y + 300 && row < 10000; ++row) {
      bool covered = false;
      for (int k = 0; k < mBox->GetCount(); ++k) {
        covered = covered || mBox->GetItemAt(k)->GetPos().top == row * 30;
      }
      EXPECT_TRUE(covered) << "row " << row << " at " << y;
    }
  }
  // No scroll made a new row: the first twelve were filled again each time.
  EXPECT_EQ(provider.mCreated, 12);
}

TEST_F(VirtualListBoxTest, KeysAndRemoveAll) {
  NumberListProvider provider(100, 30);
  Start(&provider, 12);
  // The end is 100 * 30 - 300 = 2700, where control 0 shows row 90 and control 9 row 99. The last
  // two controls have no data left to show.
  PressKey(mBox.get(), VK_END);
  EXPECT_EQ(mBox->GetScrollPos().cy, 2700);
  EXPECT_EQ(Shown(mBox->GetItemAt(9)), 99) << "the last row of the view";
  PressKey(mBox.get(), VK_DOWN);
  EXPECT_EQ(mBox->GetScrollPos().cy, 2700);
  PressKey(mBox.get(), VK_HOME);
  EXPECT_EQ(mBox->GetScrollPos().cy, 0);
  // Scrolls away from 0 first, so the bar's 0 below shows that RemoveAll put it back.
  Scroll(900);
  mBox->RemoveAll();
  mHost.FlushDeferred();
  EXPECT_EQ(mBox->GetCount(), 0);
  EXPECT_EQ(mBox->GetVerticalScrollBar()->GetScrollPos(), 0);
}

// With a height of 0 no row number can be worked out from an offset. Layout, scrolling and a
// forced arrangement must all get through this, and the twelve controls are still made.
TEST_F(VirtualListBoxTest, NoRowHeightPlacesNothing) {
  NumberListProvider provider(100, 30);
  mBox->SetElementHeight(0);
  Start(&provider, 12);
  Scroll(100);
  mBox->ReArrangeChild(true);
  EXPECT_EQ(mBox->GetCount(), 12);
}

}  // namespace
}  // namespace ui

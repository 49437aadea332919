// Virtual tile boxes: the number of item controls, their binding to data
// items as the view scrolls, columns and heights, the provider's
// notifications, keys, and reuse with 10 000 data items.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/virtual_tile_box.h"

namespace ui {
namespace {

using test::FakeHost;
using test::Shown;
using test::PressKey;
using test::TestClock;

class NumberTileProvider : public VirtualTileInterface {
 public:
  explicit NumberTileProvider(int count) : mCount(count) {}
  Control* CreateElement() override {
    ++mCreated;
    return new ListContainerElement();
  }
  void FillElement(Control* control, int index) override {
    ++mFilled;
    control->SetDataID(std::to_wstring(index));
  }
  int GetElementCount() override { return mCount; }

  int mCount;
  int mCreated = 0;
  int mFilled = 0;
};

// A virtual tile box, root of a fake window, with a vertical bar.
class VirtualTileBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { TestClock().Reset(); }
  void TearDown() override {
    mBox.reset();
    mHost.FlushDeferred();
  }

  VirtualTileBox* Make(const wchar_t* itemSize, int childMargin, RECT rect) {
    mBox = std::make_unique<VirtualTileBox>();
    mHost.mRoot = mBox.get();
    mBox->SetWindow(&mHost, nullptr, false);
    mBox->SetAttribute(L"vscrollbar", L"true");
    mBox->SetAttribute(L"itemsize", itemSize);
    mBox->SetAttribute(L"childmargin", std::to_wstring(childMargin));
    mRect = rect;
    return mBox.get();
  }
  // Places the box; the second pass is the window's layout after the box
  // asked for one (the content height follows the controls made).
  void Place() {
    mBox->SetPos(mRect);
    mBox->SetPos(mRect);
  }
  // A provider of count items for the box, which is then placed.
  NumberTileProvider& Show(int count) {
    mProvider = std::make_unique<NumberTileProvider>(count);
    mBox->SetDataProvider(mProvider.get());
    Place();
    return *mProvider;
  }
  void Scroll(int y) { mBox->SetScrollPos(SIZE{0, y}); }
  // Every visible control shows the data item of its position.
  void ExpectBound(const char* where) {
    const int top = mBox->GetTopElementIndex();
    for (int k = 0; k < mBox->GetCount(); ++k) {
      Control* control = mBox->GetItemAt(k);
      if (!control->IsVisible()) continue;
      EXPECT_EQ(Shown(control), top + k) << where << ": control " << k;
    }
  }

  FakeHost mHost;
  RECT mRect = {0, 0, 0, 0};
  std::unique_ptr<NumberTileProvider> mProvider;
  std::unique_ptr<VirtualTileBox> mBox;
};

TEST_F(VirtualTileBoxTest, NoDataNoControls) {
  Make(L"100,50", 0, RECT{0, 0, 400, 100});
  NumberTileProvider& provider = Show(5);
  ASSERT_EQ(mBox->GetCount(), 5);
  provider.mCount = 0;
  const int filled = provider.mFilled;
  mBox->Refresh();
  mHost.FlushDeferred();
  EXPECT_EQ(mBox->GetCount(), 0);
  EXPECT_EQ(provider.mFilled, filled) << "no layout";
}

TEST_F(VirtualTileBoxTest, ControlsGrowWithTheDataUpToTheMaximum) {
  Make(L"100,50", 0, RECT{0, 0, 400, 100});
  NumberTileProvider& provider = Show(3);
  EXPECT_EQ(mBox->GetMaxItemCount(), 12) << "(100 / 50 + 1) rows x 4 columns";
  EXPECT_EQ(mBox->GetCount(), 3);
  provider.mCount = 20;
  mBox->Refresh();
  EXPECT_EQ(mBox->GetCount(), 12);
  EXPECT_EQ(provider.mCreated, 12);
  ExpectBound("20 items");
  // The grid: four tiles of 100 x 50 in a row.
  EXPECT_EQ(mBox->GetItemAt(5)->GetPos(), (RECT{100, 50, 200, 100}));
}

TEST_F(VirtualTileBoxTest, ColumnsFromTheWidth) {
  struct Case {
    const wchar_t* itemSize;
    int margin;
    int width;
    const wchar_t* columnsAttribute;  // the tile layout's "columns", or null
    const wchar_t* column;            // the "column" attribute, or null
    int columns;
  };
  const Case cases[] = {
      {L"200,50", 0, 817, L"4", nullptr, 4},
      {L"200,50", 0, 700, L"4", nullptr, 3},
      {L"764,58", 20, 764, nullptr, nullptr, 1},  // 764 / (10 + 764) = 0: one column
      {L"200,50", 0, 817, L"4", L"2", 2},         // fixed: not recomputed
      {L"200,50", 0, 817, L"4", L"0", 4},         // below 1: auto again
      {L"0,50", 0, 817, L"3", nullptr, 3},        // no item width: kept
      {L"0,50", 0, 817, nullptr, nullptr, 1},     // and none at all: one
  };
  for (const Case& c : cases) {
    Make(c.itemSize, c.margin, RECT{0, 0, c.width, 300});
    if (c.columnsAttribute) mBox->SetAttribute(L"columns", c.columnsAttribute);
    if (c.column) mBox->SetAttribute(L"column", c.column);
    Show(30);
    EXPECT_EQ(mBox->GetTileLayout()->GetColumns(), c.columns) << c.itemSize << " in " << c.width;
    mBox.reset();
  }
}

TEST_F(VirtualTileBoxTest, ElementsHeight) {
  Make(L"100,144", 0, RECT{0, 0, 400, 300});
  mBox->SetAttribute(L"column", L"4");
  NumberTileProvider provider(10);
  mBox->SetDataProvider(&provider);
  VirtualTileLayout* layout = mBox->GetTileLayout();
  EXPECT_EQ(layout->GetElementsHeight(0), 144);
  EXPECT_EQ(layout->GetElementsHeight(3), 144);
  EXPECT_EQ(layout->GetElementsHeight(4), 288);
  EXPECT_EQ(layout->GetElementsHeight(10), 576);
  EXPECT_EQ(layout->GetElementsHeight(-1), 576);
  mBox->SetAttribute(L"childmargin", L"10");
  EXPECT_EQ(layout->GetElementsHeight(10), 2 * 10 + 4 * 144);
  mBox->SetAttribute(L"column", L"1");
  EXPECT_EQ(layout->GetElementsHeight(1), 2 * 144);
  provider.mCount = 0;
  EXPECT_EQ(layout->GetElementsHeight(-1), 0);
}

TEST_F(VirtualTileBoxTest, ProviderAloneShowsNothingUntilRefreshOrCountChange) {
  Make(L"100,50", 0, RECT{0, 0, 400, 100});
  Place();
  NumberTileProvider provider(7);
  mBox->SetDataProvider(&provider);
  EXPECT_EQ(mBox->GetCount(), 0);
  provider.EmitCountChanged();
  EXPECT_EQ(mBox->GetCount(), 7);
  ExpectBound("after the count change");
  mBox->RemoveAll();
  mHost.FlushDeferred();
  mBox->Refresh();
  EXPECT_EQ(mBox->GetCount(), 7);
}

TEST_F(VirtualTileBoxTest, KeysScrollToTheEndsAndArrowsDoNothing) {
  Make(L"400,50", 0, RECT{0, 0, 400, 300});
  Show(100);
  const int range = mBox->GetScrollRange().cy;
  ASSERT_EQ(range, 101 * 50 - 300);
  mBox->SelectItem(2, true, false);
  PressKey(mBox->GetItemAt(2), VK_END);  // from a focused item
  EXPECT_EQ(mBox->GetScrollPos().cy, range);
  ExpectBound("at the end");
  PressKey(mBox.get(), VK_HOME);
  EXPECT_EQ(mBox->GetScrollPos().cy, 0);
  const int selection = mBox->GetCurSel();
  PressKey(mBox.get(), VK_DOWN);
  PressKey(mBox.get(), VK_UP);
  EXPECT_EQ(mBox->GetScrollPos().cy, 0);
  EXPECT_EQ(mBox->GetCurSel(), selection);
  EXPECT_FALSE(mBox->IsScrollAnimating());
}

TEST_F(VirtualTileBoxTest, DataChangesRefillOnlyWhollyVisibleItems) {
  Make(L"400,50", 0, RECT{0, 0, 400, 300});
  NumberTileProvider& provider = Show(100);
  Scroll(100);  // items 2 to 7 wholly visible
  EXPECT_TRUE(mBox->IsElementDisplay(2));
  EXPECT_TRUE(mBox->IsElementDisplay(7));
  EXPECT_FALSE(mBox->IsElementDisplay(1));
  EXPECT_FALSE(mBox->IsElementDisplay(8));
  EXPECT_FALSE(mBox->IsElementDisplay(-1));
  int filled = provider.mFilled;
  provider.EmitDataChanged(40, 60);
  EXPECT_EQ(provider.mFilled, filled);
  provider.EmitDataChanged(0, 1);
  EXPECT_EQ(provider.mFilled, filled);
  provider.EmitDataChanged(3, 4);
  EXPECT_EQ(provider.mFilled, filled + 2);
  ExpectBound("after the refill");
}

TEST_F(VirtualTileBoxTest, WithoutAScrollBarTheControlsShowTheFirstItems) {
  Make(L"400,50", 0, RECT{0, 0, 400, 300});
  mBox->SetAttribute(L"vscrollbar", L"false");
  Show(100);
  Scroll(500);
  EXPECT_EQ(mBox->GetScrollPos().cy, 0);
  EXPECT_EQ(mBox->GetTopElementIndex(), 0);
  EXPECT_EQ(Shown(mBox->GetItemAt(0)), 0);
}

TEST_F(VirtualTileBoxTest, TenThousandItemsReuseTheVisibleControls) {
  Make(L"400,30", 0, RECT{0, 0, 400, 300});
  NumberTileProvider& provider = Show(10000);
  EXPECT_EQ(mBox->GetCount(), 11) << "ten visible rows and one more";
  const int range = mBox->GetScrollRange().cy;
  for (int y : {0, 15, 30, 299, 3000, 150000, 150010, 149990, 90, range}) {
    Scroll(y);
    EXPECT_EQ(mBox->GetCount(), 11);
    ExpectBound("scrolled");
    // The view is covered: the first control at or above its top, the last
    // at or below its bottom.
    EXPECT_LE(mBox->GetItemAt(0)->GetPos().top, y) << y;
    EXPECT_GE(mBox->GetItemAt(10)->GetPos().bottom, y + 300) << y;
  }
  EXPECT_EQ(provider.mCreated, 11);
  // At the end the last data item shows.
  bool lastShown = false;
  for (int k = 0; k < mBox->GetCount(); ++k) {
    Control* control = mBox->GetItemAt(k);
    if (control->IsVisible() && Shown(control) == 9999) lastShown = true;
  }
  EXPECT_TRUE(lastShown);
}

TEST_F(VirtualTileBoxTest, SingleColumnWithMarginReachesTheLastItem) {
  // The receiver list's geometry: tiles of 764 x 58, 20 apart, one column.
  Make(L"764,58", 20, RECT{0, 0, 764, 300});
  Show(10);
  ASSERT_EQ(mBox->GetTileLayout()->GetColumns(), 1);
  EXPECT_EQ(mBox->GetCount(), 4);
  // Each row pitch of scrolling moves the view by one item.
  Scroll(78);
  EXPECT_EQ(mBox->GetTopElementIndex(), 1);
  Scroll(mBox->GetScrollRange().cy);
  ExpectBound("at the end");
  EXPECT_EQ(Shown(mBox->GetItemAt(mBox->GetCount() - 1)), 9);
}

TEST_F(VirtualTileBoxTest, SelectionIndexPlusTopIndexIsTheDataItem) {
  Make(L"400,50", 0, RECT{0, 0, 400, 300});
  Show(100);
  Scroll(1000);
  test::EventLog log;
  log.Watch(mBox.get(), kEventSelect);
  mBox->SelectItem(3, false, true);
  ASSERT_EQ(log.Count(kEventSelect, mBox.get()), 1);
  const int dataIndex = static_cast<int>(log.entries.back().wParam) + mBox->GetTopElementIndex();
  EXPECT_EQ(dataIndex, 23);
  EXPECT_EQ(Shown(mBox->GetItemAt(3)), 23);
}

TEST_F(VirtualTileBoxTest, RemoveAllReturnsToTheTop) {
  Make(L"400,50", 0, RECT{0, 0, 400, 300});
  Show(100);
  Scroll(1000);
  mBox->RemoveAll();
  mHost.FlushDeferred();
  EXPECT_EQ(mBox->GetCount(), 0);
  EXPECT_EQ(mBox->GetVerticalScrollBar()->GetScrollPos(), 0);
  mBox->Refresh();
  ExpectBound("refreshed");
  EXPECT_EQ(Shown(mBox->GetItemAt(0)), 0);
}

TEST_F(VirtualTileBoxTest, ProviderGoneBeforeTheBoxAndBoxGoneBeforeTheProvider) {
  Make(L"400,50", 0, RECT{0, 0, 400, 300});
  Show(50);
  ASSERT_GT(mBox->GetCount(), 0);
  mProvider.reset();
  EXPECT_EQ(mBox->GetDataProvider(), nullptr);
  mBox->Refresh();
  mHost.FlushDeferred();
  EXPECT_EQ(mBox->GetCount(), 0);
  Scroll(100);

  NumberTileProvider survivor(50);
  mBox->SetDataProvider(&survivor);
  mBox->Refresh();
  mBox.reset();
  mHost.FlushDeferred();
  survivor.EmitCountChanged();  // the box's notifications are dead
  survivor.EmitDataChanged(0, 10);
  SUCCEED();
}

}  // namespace
}  // namespace ui

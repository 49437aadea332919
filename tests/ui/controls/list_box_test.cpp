// List boxes and rows: selection and its events, keyboard and wheel
// navigation, scrolling the selection into view, row bookkeeping and the
// rows' own events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"
#include "ui/core/vlayout.h"

namespace ui {
namespace {

using test::Deliver;
using test::EventLog;
using test::FakeHost;
using test::PressKey;
using test::TestClock;

// A vertical list of 200 x 300 at the origin, root of a fake window, with
// ten rows of 50 pixels ("row0" to "row9").
class ListBoxTest : public ::testing::Test {
 protected:
  // The log is attached last, after the rows and the layout are in place, so setup leaves no
  // entries in it. Ten rows of 50 make 500 pixels of content in a view of 300, which gives the
  // scroll tests their range of 200.
  void SetUp() override {
    TestClock().Reset();
    mList = std::make_unique<ListBox>(new VLayout());
    mHost.mRoot = mList.get();
    mList->SetWindow(&mHost, nullptr, false);
    mList->SetAttribute(L"vscrollbar", L"true");
    for (int i = 0; i < 10; ++i) mRows.push_back(AddRow(L"row" + std::to_wstring(i)));
    mList->SetPos(RECT{0, 0, 200, 300});
    // The list is watched for select events only, the rows for everything. A count of kEventSelect
    // without a sender therefore covers the list and its rows together.
    mLog.Watch(mList.get(), kEventSelect);
    for (ListContainerElement* row : mRows) mLog.Watch(row, kEventAll);
  }
  // The list must go while the host it points to is still alive. The flush afterwards finishes
  // destruction that was put off to the host and that a test did not flush itself.
  void TearDown() override {
    mList.reset();
    mHost.FlushDeferred();
  }

  // Rows go in through Add, which also sets their index and owner; AddAt would leave both unset.
  // The returned pointer is borrowed, and nothing in the fixture deletes a row directly.
  ListContainerElement* AddRow(const std::wstring& name) {
    auto* row = new ListContainerElement();
    row->SetName(name);
    row->SetFixedHeight(50);
    mList->Add(row);
    return row;
  }
  // The list's own select events as (new, previous) pairs.
  std::vector<std::pair<int, int>> ListSelects() const {
    std::vector<std::pair<int, int>> selects;
    for (const auto& entry : mLog.entries) {
      // Rows send kEventSelect too, so the sender has to be compared as well as the type.
      if (entry.type == kEventSelect && entry.sender == mList.get()) {
        // The casts to int bring a "no row" index back as -1 from the wider message parameters.
        selects.emplace_back(static_cast<int>(entry.wParam), static_cast<int>(entry.lParam));
      }
    }
    return selects;
  }
  int Y() const { return mList->GetScrollPos().cy; }

  // Host and log are declared before the list, so they are destroyed after it and stay valid for
  // as long as it can use them.
  FakeHost mHost;
  EventLog mLog;
  std::unique_ptr<ListBox> mList;
  // Borrowed pointers in the order of creation. They are not updated when the list changes: after
  // a move mRows[8] is still "row8", and after a removal and a flush the entry must not be
  // dereferenced.
  std::vector<ListContainerElement*> mRows;
};

TEST_F(ListBoxTest, RowsKnowTheirListAndIndex) {
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(mRows[i]->GetIndex(), i);
    EXPECT_EQ(mRows[i]->GetOwner(), mList.get());
  }
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_EQ(mRows[0]->GetTextStyle(), kListRowTextStyle);
  EXPECT_FALSE(mRows[0]->IsReceivePointer());
}

TEST_F(ListBoxTest, SelectItemReportsRowAndListEvents) {
  EXPECT_TRUE(mList->SelectItem(2, false, true));
  EXPECT_EQ(mList->GetCurSel(), 2);
  EXPECT_TRUE(mRows[2]->IsSelected());
  EXPECT_EQ(mLog.Count(kEventSelect, mRows[2]), 1);
  // The previous index is -1 because nothing was selected before; the next selection reports {5,
  // 2}.
  EXPECT_EQ(ListSelects(), (std::vector<std::pair<int, int>>{{2, -1}}));
  mLog.entries.clear();
  EXPECT_TRUE(mList->SelectItem(5, false, true));
  EXPECT_FALSE(mRows[2]->IsSelected());
  EXPECT_EQ(mLog.Count(kEventUnselect, mRows[2]), 1);
  EXPECT_EQ(ListSelects(), (std::vector<std::pair<int, int>>{{5, 2}}));
  // Quietly: no events at all.
  mLog.entries.clear();
  // The last argument turns the events off but not the change itself: the selection still goes
  // from 5 to 6. The count without a sender shows that neither the list nor a row reported a
  // select.
  EXPECT_TRUE(mList->SelectItem(6, false, false));
  EXPECT_EQ(mList->GetCurSel(), 6);
  EXPECT_TRUE(ListSelects().empty());
  EXPECT_EQ(mLog.Count(kEventSelect), 0);
}

TEST_F(ListBoxTest, ClearingTheSelection) {
  mList->SelectItem(3, false, true);
  mLog.entries.clear();
  // The call returns false although it does clear the selection, so false does not mean that
  // nothing changed.
  EXPECT_FALSE(mList->SelectItem(-1, false, true));
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_FALSE(mRows[3]->IsSelected());
  EXPECT_EQ(mLog.Count(kEventUnselect, mRows[3]), 1) << "the row reports its unselection";
  EXPECT_TRUE(ListSelects().empty()) << "the list sends no select event";
}

TEST_F(ListBoxTest, HiddenOrDisabledRowsCannotBeSelected) {
  mList->SelectItem(1, false, true);
  mRows[4]->SetVisible(false);
  // A refused selection is not a no-op: row 1 loses its selection even though row 4 cannot take
  // it.
  EXPECT_FALSE(mList->SelectItem(4, false, true));
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_FALSE(mRows[1]->IsSelected());
  mRows[5]->SetEnabled(false);
  EXPECT_FALSE(mList->SelectItem(5, false, true));
  // The valid indexes are 0 to 9, so 10 is the first one past the end.
  EXPECT_FALSE(mList->SelectItem(10, false, true)) << "beyond the rows";
  // A child that is not a row is not selectable either.
  mList->Add(new Control());
  // Index 10 now exists as the eleventh child, so this refusal comes from the kind of child and
  // not from the range.
  EXPECT_FALSE(mList->SelectItem(10, false, true));
  EXPECT_EQ(mList->GetCurSel(), -1);
}

TEST_F(ListBoxTest, KeyboardNavigation) {
  // The two unselectable rows are neighbours, one disabled and one hidden, so a single key press
  // has to step over both kinds: down from 2 to 5 and up from 5 to 2.
  mRows[3]->SetEnabled(false);
  mRows[4]->SetVisible(false);
  struct Step {
    wchar_t key;
    int selection;
  };
  const Step steps[] = {
      {VK_DOWN, 0},  // nothing selected: the first selectable row
      {VK_DOWN, 1}, {VK_DOWN, 2},
      {VK_DOWN, 5},  // over the disabled and the hidden row
      {VK_UP, 2},   {VK_END, 9}, {VK_DOWN, 9},  // the last row stays
      {VK_HOME, 0}, {VK_UP, 0},                 // the first row stays
  };
  int expectedSelects = 0;
  for (const Step& step : steps) {
    PressKey(mList.get(), step.key);
    // Counted for each key press, not for each change. The nine steps must give nine list events,
    // including the two that stay on row 9 and row 0.
    ++expectedSelects;
    EXPECT_EQ(mList->GetCurSel(), step.selection) << "key " << step.key;
    EXPECT_TRUE(mRows[step.selection]->IsSelected());
    EXPECT_EQ(mHost.mFocus, mRows[step.selection]) << "the row takes the focus";
  }
  // Staying on the first or last row still reports the selection again.
  EXPECT_EQ(static_cast<int>(ListSelects().size()), expectedSelects);
}

TEST_F(ListBoxTest, EndOnADisabledLastRowClearsTheSelection) {
  mRows[9]->SetEnabled(false);
  mList->SelectItem(2, false, true);
  // End goes for the last row itself and does not search upwards for a selectable one, unlike the
  // arrow keys, which skip. Row 9 refuses, and the refused selection clears row 2.
  PressKey(mList.get(), VK_END);
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_FALSE(mRows[2]->IsSelected());
}

TEST_F(ListBoxTest, KeysReachTheListFromARow) {
  // Row 0 has to be selected first because Down counts from the current selection, not from the
  // row that received the key.
  mList->SelectItem(0, true, true);
  PressKey(mRows[0], VK_DOWN);  // not a row key: it bubbles to the list
  EXPECT_EQ(mList->GetCurSel(), 1);
}

TEST_F(ListBoxTest, WheelScrollsOrSelects) {
  // -120 is one wheel notch towards the user. Without "scrollselect" it starts a smooth scroll and
  // leaves the selection alone.
  Deliver(mList.get(), kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_TRUE(mList->IsScrollAnimating());
  // Ends the running animation so that the second half starts from a list at rest.
  mList->StopScroll();

  mList->SetAttribute(L"scrollselect", L"true");
  mList->SelectItem(4, false, false);
  Deliver(mList.get(), kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_EQ(mList->GetCurSel(), 5) << "towards the user: the next row";
  Deliver(mList.get(), kEventScrollWheel, static_cast<WPARAM>(120));
  EXPECT_EQ(mList->GetCurSel(), 4);
  // A value other than "true" switches the mode off. It was on before, so the check shows that
  // "yes" is not simply ignored.
  mList->SetAttribute(L"scrollselect", L"yes");
  EXPECT_FALSE(mList->IsScrollSelect());
}

TEST_F(ListBoxTest, SelectionIsScrolledIntoView) {
  // Ten rows of 50 minus the view of 300. The offsets below depend on this number, hence the
  // assertion that stops the test.
  ASSERT_EQ(mList->GetScrollRange().cy, 200);
  mList->SelectItem(7, false, false);  // 350..400: the bottom edge shows
  EXPECT_EQ(Y(), 100);
  // Row 9 ends at 500, so the offset becomes 500 - 300 = 200, the end of the range.
  mList->SelectItem(9, false, false);
  EXPECT_EQ(Y(), 200);
  // At offset 200 the view shows 200..500, and row 8 lies at 400..450, so nothing has to move.
  mList->SelectItem(8, false, false);  // already visible
  EXPECT_EQ(Y(), 200);
  mList->SelectItem(1, false, false);  // 50..100: the top edge shows
  EXPECT_EQ(Y(), 50);
}

TEST_F(ListBoxTest, RemovingRowsKeepsIndexesAndSelection) {
  mList->SelectItem(5, false, true);
  mLog.entries.clear();
  ListContainerElement* removedAbove = mRows[2];
  EXPECT_TRUE(mList->Remove(removedAbove));
  // The removed row is destroyed only here, not inside Remove. From now on mRows[2] is a dangling
  // pointer.
  mHost.FlushDeferred();
  // The same row is still selected; its index dropped from 5 to 4 because a row above it went
  // away.
  EXPECT_EQ(mList->GetCurSel(), 4);
  for (int i = 0; i < mList->GetCount(); ++i) {
    EXPECT_EQ(static_cast<ListContainerElement*>(mList->GetItemAt(i))->GetIndex(), i);
  }
  // mRows[5] is found by its pointer, although it now sits at index 4.
  EXPECT_TRUE(mList->Remove(mRows[5]));  // the selected row
  mHost.FlushDeferred();
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_TRUE(mList->RemoveAt(0));  // by index, bookkeeping included
  mHost.FlushDeferred();
  EXPECT_EQ(static_cast<ListContainerElement*>(mList->GetItemAt(0))->GetIndex(), 0);
  EXPECT_TRUE(ListSelects().empty()) << "removal sends no select event";
  // This control lives on the stack and was never added. Remove has to refuse it without
  // destroying it.
  Control stranger;
  EXPECT_FALSE(mList->Remove(&stranger));

  mList->SelectItem(1, false, false);
  mList->RemoveAll();
  mHost.FlushDeferred();
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_EQ(mList->GetCount(), 0);
}

TEST_F(ListBoxTest, RowAddedAtAnIndexIsNotBookedIn) {
  auto* row = new ListContainerElement();
  mList->AddAt(row, 0);
  // Unlike Add, AddAt leaves the index at -1 and the owner null, so code that relies on either
  // must not expect them from a row inserted this way.
  EXPECT_EQ(row->GetIndex(), -1);
  EXPECT_EQ(row->GetOwner(), nullptr);
}

TEST_F(ListBoxTest, MovingARowRenumbersAndTheSelectionFollows) {
  mList->SelectItem(2, false, false);
  // Row 8 moves up to 1, so rows 1 to 7 each shift down by one. The selected row 2 ends at index
  // 3, and the selection keeps following the row, not the number.
  EXPECT_TRUE(mList->SetItemIndex(mRows[8], 1));
  EXPECT_EQ(mList->GetItemAt(1), mRows[8]);
  EXPECT_EQ(mRows[8]->GetIndex(), 1);
  EXPECT_EQ(mRows[1]->GetIndex(), 2);
  EXPECT_EQ(mRows[2]->GetIndex(), 3);
  EXPECT_EQ(mList->GetCurSel(), 3);
  // Row 2 is already at 3 after the move above; asking for the present place succeeds and changes
  // nothing.
  EXPECT_TRUE(mList->SetItemIndex(mRows[2], 3)) << "unchanged";
  EXPECT_FALSE(mList->SetItemIndex(mRows[2], 10));
  EXPECT_FALSE(mList->SetItemIndex(mRows[2], -1));
  Control stranger;
  EXPECT_FALSE(mList->SetItemIndex(&stranger, 0));
}

TEST_F(ListBoxTest, ScrollItemToTopAndTopItem) {
  EXPECT_TRUE(mList->ScrollItemToTopByName(L"row3"));
  // Row 3 starts at 3 x 50 = 150, inside the range of 200, so it can really reach the top edge.
  EXPECT_EQ(Y(), 150);
  // The top item is the first row whose bottom edge is at or below the top of the view, and
  // touching counts. Row 2 covers 100..150, so at offset 150 it still wins over row 3.
  EXPECT_EQ(mList->GetTopItem(), mRows[2]) << "row 2's bottom touches the top";
  EXPECT_FALSE(mList->ScrollItemToTopByName(L"no such row"));
  mList->SetScrollPos(SIZE{0, 175});
  EXPECT_EQ(mList->GetTopItem(), mRows[3]) << "row 3 still shows its lower half";
  mList->SetScrollPos(SIZE{0, 200});
  EXPECT_EQ(mList->GetTopItem(), mRows[3]) << "now row 3's bottom touches it";
  // Without a range nothing scrolls.
  mList->SetAttribute(L"vscrollbar", L"false");
  EXPECT_FALSE(mList->ScrollItemToTopByName(L"row3"));
}

TEST_F(ListBoxTest, ClickOnARowSelectsIt) {
  const RECT rect = mRows[1]->GetPos();
  // Five pixels inside the row, at (5, 55), so that press and release both land on it.
  const POINT inside = {rect.left + 5, rect.top + 5};
  Deliver(mRows[1], kEventButtonDown, 0, inside);
  Deliver(mRows[1], kEventButtonUp, 0, inside);
  EXPECT_EQ(mList->GetCurSel(), 1);
  EXPECT_EQ(mLog.Count(kEventClick, mRows[1]), 1);
  EXPECT_EQ(ListSelects(), (std::vector<std::pair<int, int>>{{1, -1}}));
}

TEST_F(ListBoxTest, RowEvents) {
  PressKey(mRows[2], VK_SPACE);
  EXPECT_EQ(mList->GetCurSel(), 2);
  PressKey(mRows[2], VK_RETURN);
  EXPECT_EQ(mLog.Count(kEventReturn, mRows[2]), 1);
  // The internal events are the input; the row answers with the public event that the log counts.
  Deliver(mRows[2], kEventInternalDoubleClick);
  EXPECT_EQ(mLog.Count(kEventDoubleClick, mRows[2]), 1);
  Deliver(mRows[4], kEventInternalMenu);
  EXPECT_EQ(mList->GetCurSel(), 4) << "the menu selects the row";
  EXPECT_EQ(mLog.Count(kEventMenu, mRows[4]), 1);

  // Disabled: no return, a menu only when the row uses one.
  mRows[6]->SetEnabled(false);
  PressKey(mRows[6], VK_RETURN);
  Deliver(mRows[6], kEventInternalMenu);
  EXPECT_EQ(mLog.Count(kEventReturn, mRows[6]), 0);
  EXPECT_EQ(mLog.Count(kEventMenu, mRows[6]), 0);
  mRows[6]->SetAttribute(L"menu", L"true");
  Deliver(mRows[6], kEventInternalMenu);
  // With the attribute the disabled row reports its menu but is not selected, so the selection
  // stays on row 4.
  EXPECT_EQ(mLog.Count(kEventMenu, mRows[6]), 1);
  EXPECT_EQ(mList->GetCurSel(), 4);
  // The row's own Selected selects through the list; unselecting does not.
  mRows[7]->Selected(true, true);
  EXPECT_EQ(mList->GetCurSel(), 7);
  // A row cannot drop its own selection this way; the list stays at 7. Clearing goes through the
  // list, as with SelectItem(-1).
  mRows[7]->Selected(false, true);
  EXPECT_EQ(mList->GetCurSel(), 7);
  EXPECT_TRUE(mRows[7]->IsSelected());
}

TEST_F(ListBoxTest, RowWithoutTheMouseHandsItToTheList) {
  mRows[0]->SetAttribute(L"mouse", L"false");
  const POINT inside = {5, 5};
  Deliver(mRows[0], kEventButtonDown, 0, inside);
  EXPECT_EQ(mRows[0]->GetState(), kControlStateNormal) << "the list consumed the press";
  EXPECT_EQ(mList->GetState(), kControlStateNormal);
  Deliver(mRows[0], kEventButtonUp, 0, inside);
  EXPECT_EQ(mList->GetCurSel(), -1);
  // The wheel is passed on as well, and the list answers it with its own smooth scroll.
  Deliver(mRows[0], kEventScrollWheel, static_cast<WPARAM>(static_cast<INT_PTR>(-120)));
  EXPECT_TRUE(mList->IsScrollAnimating());
}

TEST_F(ListBoxTest, ListPressStopsTheSmoothScroll) {
  mList->LineDown(-1, true);
  ASSERT_TRUE(mList->IsScrollAnimating());
  Deliver(mList.get(), kEventButtonDown);
  EXPECT_TRUE(mList->IsScrollAnimating()) << "a plain button-down is consumed";
  // The double-click is not consumed like the plain press: it stops the animation and leaves the
  // list in the pushed state.
  Deliver(mList.get(), kEventInternalDoubleClick);
  EXPECT_FALSE(mList->IsScrollAnimating());
  EXPECT_EQ(mList->GetState(), kControlStatePushed);
}

TEST_F(ListBoxTest, HidingTheSelectedRowClearsTheSelection) {
  mList->SelectItem(3, false, true);
  mLog.entries.clear();
  mRows[3]->SetFadeVisible(false);
  // The clock is not advanced before this check, so here the hiding must take effect within the
  // call.
  EXPECT_FALSE(mRows[3]->IsVisible());
  EXPECT_FALSE(mRows[3]->IsSelected());
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_TRUE(ListSelects().empty()) << "SelectItem(-1) reports no list selection";
  mRows[3]->SetFadeVisible(true);
  EXPECT_TRUE(mRows[3]->IsVisible());
}

TEST_F(ListBoxTest, HandlerThatClearsTheListDuringSelection) {
  mRows[2]->AddSelectHandler([this](EventArgs*) {
    // Without delayed destruction RemoveAll deletes the rows at once, including row 2, whose
    // select event is still being sent. SelectItem must therefore check again after the row's
    // event before it touches the row or reports a selection.
    mList->SetDelayedDestroy(false);
    mList->RemoveAll();
    // The pointers are dead after RemoveAll, so they are dropped with the rows.
    mRows.clear();
    return true;
  });
  mLog.entries.clear();
  EXPECT_FALSE(mList->SelectItem(2, true, true));
  EXPECT_EQ(mList->GetCount(), 0);
  EXPECT_EQ(mList->GetCurSel(), -1);
  EXPECT_TRUE(ListSelects().empty()) << "no selection of a row that is gone";
}

}  // namespace
}  // namespace ui

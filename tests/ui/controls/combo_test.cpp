// Combo boxes: rows in the drop list, the shown text, attributes, where the
// drop-down opens, and the drop-down window itself opening and closing on a
// choice or a loss of focus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/combo.h"
#include "ui/controls/list_container_element.h"
#include "ui/core/vbox.h"

namespace ui {
namespace {

using test::EventLog;

ListContainerElement* MakeRow(const std::wstring& text, int height = 30) {
  auto* row = new ListContainerElement();
  row->SetText(text);
  row->SetFixedHeight(height);
  return row;
}

// Empties the combo; removed rows are the caller's to delete.
std::vector<std::unique_ptr<Control>> TakeAllRows(Combo& combo) {
  std::vector<std::unique_ptr<Control>> rows;
  for (int i = 0; i < combo.GetCount(); ++i) rows.emplace_back(combo.GetListBox()->GetItemAt(i));
  combo.RemoveAll();
  return rows;
}

class ComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestClock().Reset();
    for (const wchar_t* text : {L"A", L"B", L"C"}) mCombo.Add(MakeRow(text));
  }
  Combo mCombo;
};

TEST_F(ComboTest, RowsLiveInTheDropList) {
  EXPECT_EQ(mCombo.GetCount(), 3);
  EXPECT_EQ(mCombo.GetListBox()->GetCount(), 3);
  auto* row = static_cast<ListContainerElement*>(mCombo.GetListBox()->GetItemAt(1));
  EXPECT_TRUE(row->IsReceivePointer());
  EXPECT_EQ(row->GetIndex(), 1);
  EXPECT_EQ(row->GetOwner(), mCombo.GetListBox());
  EXPECT_EQ(mCombo.GetItemAt(0), nullptr) << "the combo itself has no children";
  EXPECT_NE(mCombo.GetListBox()->GetVerticalScrollBar(), nullptr);
}

TEST_F(ComboTest, TextFollowsTheSelection) {
  EXPECT_EQ(mCombo.GetText(), L"");
  EXPECT_TRUE(mCombo.SelectItem(1));
  EXPECT_EQ(mCombo.GetCurSel(), 1);
  EXPECT_EQ(mCombo.GetText(), L"B");
  std::unique_ptr<Control> first(mCombo.GetListBox()->GetItemAt(0));
  EXPECT_TRUE(mCombo.RemoveAt(0));
  EXPECT_EQ(mCombo.GetCurSel(), 0);
  EXPECT_EQ(mCombo.GetText(), L"B");
  std::unique_ptr<Control> second(mCombo.GetListBox()->GetItemAt(0));
  EXPECT_TRUE(mCombo.Remove(second.get()));
  EXPECT_EQ(mCombo.GetCurSel(), -1);
  EXPECT_EQ(mCombo.GetText(), L"");
  mCombo.SelectItem(0);
  TakeAllRows(mCombo);
  EXPECT_EQ(mCombo.GetCount(), 0);
  EXPECT_EQ(mCombo.GetCurSel(), -1);
  EXPECT_EQ(mCombo.GetText(), L"");
}

// A row that counts its deletion.
class CountedRow : public ListContainerElement {
 public:
  explicit CountedRow(int* deleted) : mDeleted(deleted) {}
  ~CountedRow() override { ++*mDeleted; }

 private:
  int* mDeleted;
};

// Rows taken out go back to the caller, who may add them again; the rows
// still in the list go with the combo.
TEST(ComboRows, RemovedRowsStayTheCallersAndTheRestGoWithTheCombo) {
  int deleted = 0;
  std::vector<std::unique_ptr<Control>> taken;
  {
    Combo combo;
    CountedRow* rows[5];
    for (CountedRow*& row : rows) {
      row = new CountedRow(&deleted);
      combo.Add(row);
    }
    ASSERT_TRUE(combo.Remove(rows[0]));
    taken.emplace_back(rows[0]);
    ASSERT_TRUE(combo.RemoveAt(0));  // rows[1]
    taken.emplace_back(rows[1]);
    EXPECT_EQ(deleted, 0);
    // Added again after its removal: a whole row.
    ASSERT_TRUE(combo.Add(taken.back().release()));
    taken.pop_back();
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_TRUE(combo.SelectItem(3));
    EXPECT_EQ(combo.GetListBox()->GetItemAt(3), rows[1]);

    combo.RemoveAll();
    EXPECT_EQ(deleted, 0);
    for (CountedRow* row : {rows[2], rows[3], rows[4], rows[1]}) taken.emplace_back(row);
    ASSERT_TRUE(combo.Add(taken.back().release()));  // rows[1] once more
    taken.pop_back();
  }
  EXPECT_EQ(deleted, 1) << "the combo's own row goes with it";
  taken.clear();
  EXPECT_EQ(deleted, 5);
}

TEST_F(ComboTest, Attributes) {
  EXPECT_EQ(mCombo.GetDropBoxSize().cx, 0);
  EXPECT_EQ(mCombo.GetDropBoxSize().cy, 150);
  mCombo.SetAttribute(L"dropboxsize", L"200,300");
  EXPECT_EQ(mCombo.GetDropBoxSize().cx, 200);
  EXPECT_EQ(mCombo.GetDropBoxSize().cy, 300);
  mCombo.SetAttribute(L"popuptop", L"true");
  EXPECT_TRUE(mCombo.IsPopupTop());
  mCombo.SetAttribute(L"dropbox", L"padding=\"2,3,2,3\" vscrollunit=\"12\"");
  EXPECT_EQ(mCombo.GetListBox()->GetLayout()->GetPadding(), (RECT{2, 3, 2, 3}));
  EXPECT_EQ(mCombo.GetListBox()->GetVerticalScrollUnit(), 12);
  mCombo.SetAttribute(L"vscrollbar", L"false");
  EXPECT_NE(mCombo.GetListBox()->GetVerticalScrollBar(), nullptr) << "always has its bar";
  mCombo.SetAttribute(L"name", L"combo");
  EXPECT_EQ(mCombo.GetName(), L"combo");
  mCombo.SetAttribute(L"dropboxsize", L"120");  // a short value
  EXPECT_EQ(mCombo.GetDropBoxSize().cx, 120);
  EXPECT_EQ(mCombo.GetDropBoxSize().cy, 0);
  test::ScopedDpiScale scale(150);
  mCombo.SetAttribute(L"dropboxsize", L"200,300");
  EXPECT_EQ(mCombo.GetDropBoxSize().cx, 300);
  EXPECT_EQ(mCombo.GetDropBoxSize().cy, 450);
}

TEST_F(ComboTest, DropRectangle) {
  mCombo.SetPos(RECT{10, 20, 110, 44});
  const POINT origin = {100, 100};
  const RECT screen = {0, 0, 1024, 768};
  // Three rows of 30 and the border: 92 pixels, under the combo.
  mCombo.SetAttribute(L"dropboxsize", L"200,300");
  EXPECT_EQ(mCombo.CalcDropRect(origin, screen), (RECT{110, 145, 310, 237}));
  // Past the work area's bottom: above the combo.
  EXPECT_EQ(mCombo.CalcDropRect(origin, RECT{0, 0, 1024, 200}), (RECT{110, 28, 310, 120}));
  mCombo.SetPopupTop(true);
  EXPECT_EQ(mCombo.CalcDropRect(origin, screen), (RECT{110, 28, 310, 120}));
  mCombo.SetPopupTop(false);
  // No width given: the combo's own; more rows than the height: capped.
  mCombo.SetDropBoxSize(SIZE{0, 150}, false);
  for (int i = 0; i < 7; ++i) mCombo.Add(MakeRow(L"more"));
  EXPECT_EQ(mCombo.CalcDropRect(origin, screen), (RECT{110, 145, 210, 295}));
  // Hidden rows take no room.
  TakeAllRows(mCombo);
  mCombo.Add(MakeRow(L"shown"));
  ListContainerElement* hidden = MakeRow(L"hidden");
  mCombo.Add(hidden);
  hidden->SetVisible(false);
  EXPECT_EQ(mCombo.CalcDropRect(origin, screen), (RECT{110, 145, 210, 177}));
}

TEST_F(ComboTest, PaintsTheSelectedRowsText) {
  auto* row = static_cast<ListContainerElement*>(mCombo.GetListBox()->GetItemAt(2));
  row->SetText(test::kBlockGlyph);
  row->SetFont(test::kTestFont);
  row->SetAttribute(L"normaltextcolor", test::kRedName);
  row->SetAttribute(L"textpadding", L"60,0,0,0");
  mCombo.SetPos(RECT{0, 0, 120, 40});
  auto unselected = test::MakeContext(120, 40);
  mCombo.AlphaPaint(unselected.get(), RECT{0, 0, 120, 40});
  EXPECT_EQ(test::CountPainted(unselected.get(), RECT{0, 0, 120, 40}), 0);
  mCombo.SelectItem(2);
  auto selected = test::MakeContext(120, 40);
  mCombo.AlphaPaint(selected.get(), RECT{0, 0, 120, 40});
  EXPECT_GT(test::CountColoured(selected.get(), RECT{58, 0, 120, 40}, test::kRed), 30);
  EXPECT_EQ(test::CountPainted(selected.get(), RECT{0, 0, 57, 40}), 0) << "inside the padding";
}

TEST_F(ComboTest, WithoutAWindowNothingOpens) {
  EventLog log;
  log.Watch(&mCombo, kEventAll);
  mCombo.SetEnabled(false);
  mCombo.Activate();
  EXPECT_EQ(mCombo.GetDropWindow(), nullptr);
  EXPECT_TRUE(log.entries.empty());
}

// A native host window with a combo in it.
class ComboHost : public Window {
 public:
  std::wstring GetWndClassName() const override { return L"VazeduControlsTestComboHost"; }
};

class ComboWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestClock().Reset();
    mHost = std::make_unique<ComboHost>();
    ASSERT_NE(mHost->Create(nullptr, L"combo host", WS_POPUP | WS_VISIBLE, 0, false,
                            RECT{100, 100, 400, 300}),
              nullptr);
    mHost->AttachHwnd(mHost->GetHWND());
    auto* root = new VBox();
    mCombo = new Combo();
    mCombo->SetFixedHeight(30);
    mCombo->SetAttribute(L"dropboxsize", L"200,300");
    root->Add(mCombo);
    mHost->SetRootControl(root);
    root->SetPos(RECT{0, 0, 300, 200});
    for (const wchar_t* text : {L"A", L"B", L"C"}) mCombo->Add(MakeRow(text));
    mLog.Watch(mCombo, kEventAll);
  }
  void TearDown() override {
    if (mHost && mHost->GetHWND()) ::DestroyWindow(mHost->GetHWND());
    mHost.reset();
  }
  // Dispatches messages until the drop-down has gone (at most 10 s).
  bool WaitForClose() {
    const DWORD start = ::GetTickCount();
    while (mCombo->GetDropWindow() && ::GetTickCount() - start < 10000) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      ::Sleep(5);
    }
    return mCombo->GetDropWindow() == nullptr;
  }
  int Count(EventType type) const { return mLog.Count(type, mCombo); }

  EventLog mLog;
  std::unique_ptr<ComboHost> mHost;
  Combo* mCombo = nullptr;
};

TEST_F(ComboWindowTest, ChoosingARowClosesTheDropDownAndSelects) {
  mCombo->Activate();
  CComboWnd* drop = mCombo->GetDropWindow();
  ASSERT_NE(drop, nullptr);
  ASSERT_TRUE(::IsWindow(drop->GetHWND()));
  EXPECT_EQ(Count(kEventClick), 1);
  RECT rect = {};
  ::GetWindowRect(drop->GetHWND(), &rect);
  EXPECT_EQ(rect.right - rect.left, 200);
  EXPECT_EQ(rect.bottom - rect.top, 92);
  EXPECT_EQ(mCombo->GetListBox()->GetWindow(), drop) << "the list moved into the drop-down";
  mCombo->Activate();
  EXPECT_EQ(Count(kEventClick), 1) << "already open";

  mCombo->GetListBox()->SelectItem(2, false, true);
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ(mCombo->GetCurSel(), 2);
  EXPECT_EQ(mCombo->GetText(), L"C");
  ASSERT_EQ(Count(kEventSelect), 1);
  for (const auto& entry : mLog.entries) {
    if (entry.type != kEventSelect) continue;
    EXPECT_EQ(entry.wParam, 2u);
    EXPECT_EQ(entry.lParam, -1);
  }
  EXPECT_EQ(mCombo->GetListBox()->GetWindow(), nullptr) << "the list came back";
  EXPECT_EQ(mCombo->GetListBox()->GetParent(), nullptr);
}

TEST_F(ComboWindowTest, LosingTheFocusKeepsAQuietChoiceWithoutAnEvent) {
  mCombo->Activate();
  CComboWnd* drop = mCombo->GetDropWindow();
  ASSERT_NE(drop, nullptr);
  mCombo->GetListBox()->SelectItem(1, false, false);
  ::PostMessageW(drop->GetHWND(), WM_KILLFOCUS, 0, 0);  // a click elsewhere
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ(mCombo->GetCurSel(), 1);
  EXPECT_EQ(Count(kEventSelect), 0);
  // It opens again afterwards.
  mCombo->Activate();
  ASSERT_NE(mCombo->GetDropWindow(), nullptr);
  ::PostMessageW(mCombo->GetDropWindow()->GetHWND(), WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(WaitForClose());
}

TEST_F(ComboWindowTest, DestroyingTheComboWhileOpenIsSafe) {
  mCombo->Activate();
  ASSERT_NE(mCombo->GetDropWindow(), nullptr);
  const HWND drop = mCombo->GetDropWindow()->GetHWND();
  mHost->GetRootControl()->SetDelayedDestroy(false);
  mHost->GetRootControl()->Remove(mCombo);
  mCombo = nullptr;
  EXPECT_FALSE(::IsWindow(drop));
}

}  // namespace
}  // namespace ui

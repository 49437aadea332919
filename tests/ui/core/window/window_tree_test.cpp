// What a window keeps about its control tree: the name table, lookups,
// option groups, classes, the layout folder, and deferred deletion through
// its private message 0x8001, including controls that remove themselves
// from inside their own handlers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/core/window/window_test_support.h"
#include "ui/core/hbox.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

// Each row builds a fresh handler list and checks both the combined result and how many handlers
// ran. In {1, 0, 1} the second handler returns false, so the third never runs: the result is false
// after 2 runs. An empty entry is skipped and does not count as false, so {-1, 1} gives true after
// 1 run, and an empty list gives true.
TEST(WindowInvokeEventHandlers, RunsInOrderAndStopsAtTheFirstFalse) {
  struct Case {
    std::vector<int> results;  // 1 true, 0 false, -1 an empty entry
    bool expected;
    int expectedRuns;
  } cases[] = {
      {{}, true, 0},
      {{1, 1}, true, 2},
      {{1, 0, 1}, false, 2},
      {{-1, 1}, true, 1},
      {{0}, false, 1},
  };
  for (const Case& c : cases) {
    int runs = 0;
    EventCallbackList handlers;
    for (int result : c.results) {
      if (result < 0) {
        handlers.push_back(EventCallback());
      } else {
        // The result is captured by value because the loop variable is gone when the handler runs;
        // runs is shared by reference, so every handler adds to one count.
        handlers.push_back([&runs, result](EventArgs*) {
          ++runs;
          return result == 1;
        });
      }
    }
    EventArgs args;
    EXPECT_EQ(InvokeEventHandlers(handlers, &args), c.expected);
    EXPECT_EQ(runs, c.expectedRuns);
  }
}

// Either slash counts as a separator, so "msg/" is stored as given and not converted. An empty
// folder stays empty, since a lone backslash would turn a relative path into one from the drive's
// root. One window serves all rows, so each call must also replace the folder before it.
TEST(WindowLayoutFolder, GetsATrailingSeparatorWhenMissing) {
  const struct {
    const wchar_t* given;
    const wchar_t* stored;
  } cases[] = {
      {L"", L""},
      {L"basic", L"basic\\"},
      {L"basic\\", L"basic\\"},
      {L"msg/", L"msg/"},
      {L"skin\\msg", L"skin\\msg\\"},
  };
  Window window;
  for (const auto& c : cases) {
    window.SetLayoutFolder(c.given);
    EXPECT_EQ(window.GetLayoutFolder(), std::wstring(c.stored)) << c.given;
  }
}

// A group exists only while it has members: the first join creates it and the last leave removes
// it, after which the lookup gives null again. Members keep the order they joined in, and a second
// join of the same control is refused with false. The group is looked up anew after each change,
// so no pointer to its vector is held across one.
TEST(WindowOptionGroups, MembersJoinOnceAndEmptyGroupsGo) {
  Window window;
  Control first;
  Control second;
  EXPECT_EQ(window.FindOptionGroup(L"g"), nullptr);
  EXPECT_TRUE(window.JoinOptionGroup(L"g", &first));
  EXPECT_FALSE(window.JoinOptionGroup(L"g", &first));
  EXPECT_TRUE(window.JoinOptionGroup(L"g", &second));
  ASSERT_NE(window.FindOptionGroup(L"g"), nullptr);
  EXPECT_EQ(*window.FindOptionGroup(L"g"), (std::vector<Control*>{&first, &second}));
  window.LeaveOptionGroup(L"g", &first);
  EXPECT_EQ(*window.FindOptionGroup(L"g"), std::vector<Control*>{&second});
  window.LeaveOptionGroup(L"g", &second);
  EXPECT_EQ(window.FindOptionGroup(L"g"), nullptr);
  window.LeaveOptionGroup(L"missing", &second);  // nothing to leave
}

TEST(WindowClasses, TheWindowsOwnClassesReachItsControls) {
  Window window;
  window.AddClass(L"wide", L"width=\"120\"");
  auto* root = new VBox();
  auto* control = new Control();
  root->Add(control);
  // The tree is bound to the window before SetClass runs, because the control finds the window's
  // own classes through the window it belongs to.
  window.SetRootControl(root);
  EXPECT_EQ(window.GetClassAttributes(L"wide"), L"width=\"120\"");
  // An unknown class gives an empty string, not an error.
  EXPECT_EQ(window.GetClassAttributes(L"narrow"), L"");
  control->SetClass(L"wide");
  EXPECT_EQ(control->GetFixedWidth(), 120);
}

// A tree of named probes in a window without a native handle:
// root(VBox "root") { one, row(HBox "row") { two, dup }, dup }.
class WindowNamesTest : public ::testing::Test {
 protected:
  // The whole tree is built first and bound in one call, so the names are registered by the walk
  // over the tree. That walk meets one, Two, the dup inside row and then the dup below root, an
  // order the tests for duplicate names and for the nth control rely on.
  void SetUp() override {
    mRoot = new VBox();
    mRoot->SetName(L"root");
    mOne = new ProbeControl(L"one", &mLog);
    mRow = new HBox();
    mRow->SetName(L"row");
    mTwo = new ProbeControl(L"Two", &mLog);
    mFirstDup = new ProbeControl(L"dup", &mLog);
    mSecondDup = new ProbeControl(L"dup", &mLog);
    mRoot->Add(mOne);
    mRow->Add(mTwo);
    mRow->Add(mFirstDup);
    mRoot->Add(mRow);
    mRoot->Add(mSecondDup);
    ASSERT_TRUE(mWindow.SetRootControl(mRoot));
  }

  // Declared before mWindow and therefore destroyed after it: the probes keep a raw pointer to
  // this log.
  EventLog mLog;
  Window mWindow;
  VBox* mRoot = nullptr;
  ProbeControl* mOne = nullptr;
  HBox* mRow = nullptr;
  ProbeControl* mTwo = nullptr;
  ProbeControl* mFirstDup = nullptr;
  ProbeControl* mSecondDup = nullptr;
};

TEST_F(WindowNamesTest, NamesAreFoundExactlyAndChildrenIgnoringCase) {
  EXPECT_EQ(mWindow.FindControlByName(L"one"), mOne);
  EXPECT_EQ(mWindow.FindControlByName(L"row"), mRow);
  EXPECT_EQ(mWindow.FindControlByName(L"two"), nullptr);  // exact case
  EXPECT_EQ(mWindow.FindControlByName(L"Two"), mTwo);
  // A null start searches from the root. Unlike the name table, this search ignores case, so "TWO"
  // finds the control named "Two".
  EXPECT_EQ(mWindow.FindChildByName(nullptr, L"TWO"), mTwo);
  EXPECT_EQ(mWindow.FindChildByName(mRow, L"two"), mTwo);
  EXPECT_EQ(mWindow.FindChildByName(mRow, L"one"), nullptr);  // not below row
  EXPECT_EQ(mWindow.FindChildByName(nullptr, L""), nullptr);
  EXPECT_EQ(mWindow.FindControlByName(L"missing"), nullptr);
}

// The index starts at 0 and counts only exact matches of the class: one is 0, Two is 1, the dup in
// row is 2 and the dup below root is 3. Index 4 and a negative index both give null. Starting at
// row restarts the count, so there index 1 is the first dup.
TEST_F(WindowNamesTest, TheNthControlOfAClassCountsInVisitingOrder) {
  EXPECT_EQ(mWindow.FindNthControlOfType<ProbeControl>(nullptr, 0), mOne);
  EXPECT_EQ(mWindow.FindNthControlOfType<ProbeControl>(nullptr, 1), mTwo);
  EXPECT_EQ(mWindow.FindNthControlOfType<ProbeControl>(nullptr, 3), mSecondDup);
  EXPECT_EQ(mWindow.FindNthControlOfType<ProbeControl>(nullptr, 4), nullptr);
  EXPECT_EQ(mWindow.FindNthControlOfType<ProbeControl>(nullptr, -1), nullptr);
  EXPECT_EQ(mWindow.FindNthControlOfType<ProbeControl>(mRow, 1), mFirstDup);
  // The class must match exactly: an HBox is no VBox.
  EXPECT_EQ(mWindow.FindNthControlOfType<VBox>(nullptr, 0), mRoot);
  EXPECT_EQ(mWindow.FindNthControlOfType<VBox>(nullptr, 1), nullptr);
  EXPECT_EQ(mWindow.FindNthControlOfType<HBox>(nullptr, 0), mRow);
}

// The table holds one control per name, and the last one registered wins. When a control dies, its
// name may be erased only if the entry points to that very control; otherwise the death of the
// first dup would hide the living second one. Once the second dies too, the name is gone.
TEST_F(WindowNamesTest, ANameTakenTwiceKeepsTheLastAndSurvivesTheOthersDeath) {
  EXPECT_EQ(mWindow.FindControlByName(L"dup"), mSecondDup);
  // The other control of that name dies: the entry still leads to a live one.
  mRow->SetDelayedDestroy(false);
  // With delayed destruction off, Remove deletes the control at once, which this window needs
  // because it has no native handle to receive the deletion message. mFirstDup dangles from here
  // on.
  mRow->Remove(mFirstDup);
  EXPECT_EQ(mWindow.FindControlByName(L"dup"), mSecondDup);
  mRoot->SetDelayedDestroy(false);
  mRoot->Remove(mSecondDup);
  EXPECT_EQ(mWindow.FindControlByName(L"dup"), nullptr);
}

TEST_F(WindowNamesTest, ControlsAddedLaterAreNamedAndForgottenWhenTheyDie) {
  auto* late = new ProbeControl(L"late", &mLog);
  mRow->Add(late);
  EXPECT_EQ(mWindow.FindControlByName(L"late"), late);
  EXPECT_EQ(late->GetWindow(), &mWindow);
  // Focus is a second raw pointer the window keeps to the control, so its death has to clear that
  // as well as the name.
  mWindow.SetFocusControl(late);
  ASSERT_EQ(mWindow.GetFocusControl(), late);
  mRow->SetDelayedDestroy(false);
  mRow->Remove(late);
  EXPECT_EQ(mWindow.FindControlByName(L"late"), nullptr);
  EXPECT_EQ(mWindow.GetFocusControl(), nullptr);
}

// Adopting sets the window and the parent and registers the name, but does not put the control in
// the row's child list. The row therefore does not own it and the test deletes it itself, which
// must still clear the name. A null control is refused with false.
TEST_F(WindowNamesTest, AdoptedControlsJoinTheWindow) {
  auto* adopted = new Control();
  adopted->SetName(L"adopted");
  EXPECT_FALSE(mWindow.AdoptControl(nullptr, mRow));
  EXPECT_TRUE(mWindow.AdoptControl(adopted, mRow));
  EXPECT_EQ(adopted->GetWindow(), &mWindow);
  EXPECT_EQ(adopted->GetParent(), mRow);
  EXPECT_EQ(mWindow.FindControlByName(L"adopted"), adopted);
  delete adopted;  // never added to the row's list
  EXPECT_EQ(mWindow.FindControlByName(L"adopted"), nullptr);
}

TEST(WindowHitTest, FindsTheTopmostVisibleMouseControl) {
  Window window;
  EXPECT_EQ(window.FindControlAt(POINT{1, 1}), nullptr);  // no root yet
  auto* root = new Box();
  auto* under = new Control();
  auto* over = new Control();
  for (Control* c : {under, over}) {
    c->SetFixedWidth(50);
    c->SetFixedHeight(50);
    root->Add(c);
  }
  window.SetRootControl(root);
  // There is no paint to run a layout here, so the root is placed by hand. The box puts both 50 x
  // 50 children over the point (10, 10). A control that is hidden or takes no mouse is passed
  // over, so the hit falls from over to under to root, while x = 150 lies outside the root and
  // finds nothing.
  root->SetPos(RECT{0, 0, 100, 100});
  EXPECT_EQ(window.FindControlAt(POINT{10, 10}), over);  // the later child is on top
  over->SetMouseEnabled(false);
  EXPECT_EQ(window.FindControlAt(POINT{10, 10}), under);
  under->SetVisible(false);
  EXPECT_EQ(window.FindControlAt(POINT{10, 10}), root);
  EXPECT_EQ(window.FindControlAt(POINT{150, 10}), nullptr);
}

// Deferred deletion needs the native window's message queue.
class WindowDeletionTest : public ProbeWindowTest {
 protected:
  static bool PendingMessage(HWND hwnd, UINT message) {
    MSG msg;
    // The message is used as both ends of the filter, so only it matches, and PM_NOREMOVE leaves
    // it queued for the later pump.
    return ::PeekMessageW(&msg, hwnd, message, message, PM_NOREMOVE) != FALSE;
  }
};

TEST_F(WindowDeletionTest, ARemovedControlLivesUntilTheDeletionMessage) {
  // The weak flag expires when the control is destroyed, so the test can ask whether it lives
  // without touching a pointer that may dangle.
  const std::weak_ptr<nbase::WeakFlag> alive = mB->ObtainWeakFlag();
  mRoot->Remove(mB);
  EXPECT_FALSE(alive.expired());
  EXPECT_EQ(mWindow->GetDeferredDeletionCount(), 1u);
  EXPECT_EQ(mB->GetParent(), nullptr);
  EXPECT_TRUE(PendingMessage(mHwnd, kMsgDeferredDeletion));
  ::SendMessageW(mHwnd, kMsgDeferredDeletion, 0, 0);
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(mWindow->GetDeferredDeletionCount(), 0u);
  EXPECT_EQ(mWindow->FindControlByName(L"b"), nullptr);
  PumpMessages();  // the posted message finds an empty list
  EXPECT_EQ(mRoot->GetCount(), 2);
}

// The click handler runs inside the button-up of b (y 60 lies in 40-80). Deleting b there would
// pull the object from under its own running method, so Remove only queues it and the next pump
// destroys it. The pressed control is already cleared after the click, and the focus is gone once
// b is.
TEST_F(WindowDeletionTest, AControlRemovingItselfInItsClickHandlerSurvivesTheClick) {
  const std::weak_ptr<nbase::WeakFlag> alive = mB->ObtainWeakFlag();
  bool clicked = false;
  mB->AddClickHandler([this, &clicked](EventArgs* args) {
    clicked = true;
    mRoot->Remove(args->mSender);
    return true;
  });
  Click(30, 60);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(alive.expired());  // still running its button-up when removed
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  PumpMessages();
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(mWindow->GetFocusControl(), nullptr);
  EXPECT_EQ(mRoot->GetCount(), 2);
  // The window goes on routing to the rest of the tree.
  mLog.clear();
  ::UpdateWindow(mHwnd);
  // The probe a still fills 0-40 after b has left, so y 20 reaches it.
  Click(30, 20);
  EXPECT_EQ(TypesOf(mLog, L"a").back(), kEventClick);
}

// Replacing the root from a click on a (y 20) swaps the tree at once: the new names can be found,
// and a layout and a first paint are pending. The old root and the clicked child below it stay
// alive until the pump, because the handler was called from that child.
TEST_F(WindowDeletionTest, ANewRootFromAHandlerOfTheOldTreeDeletesItLater) {
  const std::weak_ptr<nbase::WeakFlag> oldRootAlive = mRoot->ObtainWeakFlag();
  const std::weak_ptr<nbase::WeakFlag> clickedAlive = mA->ObtainWeakFlag();
  auto* newRoot = new VBox();
  auto* fresh = new ProbeControl(L"fresh", &mLog);
  newRoot->Add(fresh);
  mA->AddClickHandler([this, newRoot](EventArgs*) {
    mWindow->SetRootControl(newRoot);
    return true;
  });
  Click(30, 20);
  EXPECT_EQ(mWindow->GetRootControl(), newRoot);
  EXPECT_FALSE(oldRootAlive.expired());
  EXPECT_FALSE(clickedAlive.expired());
  EXPECT_EQ(mWindow->FindControlByName(L"fresh"), fresh);
  EXPECT_TRUE(mWindow->IsLayoutPending());
  EXPECT_TRUE(mWindow->IsFirstPaintPending());
  PumpMessages();
  EXPECT_TRUE(oldRootAlive.expired());
  EXPECT_TRUE(clickedAlive.expired());
  EXPECT_EQ(mWindow->FindControlByName(L"a"), nullptr);
  EXPECT_EQ(mWindow->FindControlByName(L"fresh"), fresh);
}

// An old root is queued for deletion only if it has really left the tree. It has not when the same
// root is set again, nor when it returns as a child of the new root.
TEST_F(WindowDeletionTest, ARootThatLivesOnInTheNewTreeIsNotDeleted) {
  const std::weak_ptr<nbase::WeakFlag> rootAlive = mRoot->ObtainWeakFlag();
  mWindow->SetRootControl(mRoot);  // the same root again
  // SetUp switched the shadow off; it must be on for Attach to wrap the root in a box of its own.
  mWindow->GetShadow().SetAttached(true);
  Box* wrapped = mWindow->GetShadow().Attach(mRoot);
  ASSERT_NE(wrapped, mRoot);
  mWindow->SetRootControl(wrapped);  // the old root inside the shadow box
  PumpMessages();
  EXPECT_FALSE(rootAlive.expired());
  EXPECT_EQ(mRoot->GetParent(), wrapped);
  EXPECT_EQ(mWindow->FindControlByName(L"a"), mA);
}

TEST_F(WindowDeletionTest, RemoveAllDefersEveryChild) {
  const std::weak_ptr<nbase::WeakFlag> aAlive = mA->ObtainWeakFlag();
  const std::weak_ptr<nbase::WeakFlag> bAlive = mB->ObtainWeakFlag();
  mRoot->RemoveAll();
  EXPECT_EQ(mWindow->GetDeferredDeletionCount(), 3u);
  EXPECT_FALSE(aAlive.expired());
  PumpMessages();
  EXPECT_TRUE(aAlive.expired());
  EXPECT_TRUE(bAlive.expired());
}

// With automatic destruction off, Remove only unlinks b, and the test queues it by hand. Deleting
// b then has to take it out of the queue, bringing the count from 1 to 0, or the pending message
// would delete it a second time.
TEST_F(WindowDeletionTest, ADeferredControlDeletedByItsOwnerIsNotDeletedTwice) {
  mRoot->SetAutoDestroy(false);
  mRoot->Remove(mB);  // only dropped from the list
  mWindow->DeferControlDeletion(mB);
  ASSERT_EQ(mWindow->GetDeferredDeletionCount(), 1u);
  delete mB;  // its owner after all
  EXPECT_EQ(mWindow->GetDeferredDeletionCount(), 0u);
  PumpMessages();
  mRoot->SetAutoDestroy(true);
}

// Deletes itself when its native window is destroyed, as a form does.
class SelfDeletingForm : public TestWindow {
 public:
  // The base runs first because it still uses members; nothing may touch the object after the
  // delete. Instances must come from new.
  void OnWindowDestroyed(HWND hwnd) override {
    TestWindow::OnWindowDestroyed(hwnd);
    delete this;
  }
};

TEST(WindowSelfDeletion, AFormDestroyedFromAClickHandlerEndsCleanly) {
  EventLog log;
  auto* form = new SelfDeletingForm();
  form->GetShadow().SetAttached(false);
  const HWND hwnd = form->CreateAt(RECT{60, 60, 160, 160}, false);
  ASSERT_NE(hwnd, nullptr);
  const std::weak_ptr<nbase::WeakFlag> formAlive = form->ObtainWeakFlag();
  auto* root = new VBox();
  auto* button = new ProbeControl(L"close", &log);
  root->Add(button);
  form->SetRootControl(root);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::UpdateWindow(hwnd);
  PumpMessages();
  bool clicked = false;
  // The flag is set before the window is destroyed and nothing captured is used afterwards, since
  // the handler belongs to the button that goes. The flag and the log are locals that outlive the
  // form.
  button->AddClickHandler([hwnd, &clicked](EventArgs*) {
    clicked = true;
    ::DestroyWindow(hwnd);  // the form, its tree and this very button go
    return true;
  });
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(50, 50));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, ClientPoint(50, 50));
  EXPECT_TRUE(formAlive.expired());
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_TRUE(clicked);
  // The last entry is the button-up, not the click: the handler destroyed the probe before the
  // click event reached its HandleMessage.
  EXPECT_EQ(TypesOf(log, L"close").back(), kEventButtonUp);
  PumpMessages();
}

TEST_F(WindowDeletionTest, TheWindowCloseEventRunsItsHandlersThenTheCatchAll) {
  std::vector<std::wstring> calls;
  mWindow->AttachWindowEvent(kEventAll, [&calls](EventArgs* args) {
    calls.push_back(L"all " + std::to_wstring(args->mType));
    return true;
  });
  mWindow->AttachWindowEvent(kEventWindowClose, [&calls](EventArgs* args) {
    calls.push_back(args->mSender ? L"close with sender" : L"close");
    return false;  // the catch-all runs anyway
  });
  mWindow->AttachWindowEvent(kEventWindowClose, [&calls](EventArgs*) {
    calls.push_back(L"second close");
    return true;
  });
  mWindow->AttachWindowEvent(kEventWindowClose, EventCallback());  // ignored
  ::DestroyWindow(mHwnd);
  // The first close handler returns false, which stops the second one but not the catch-all. The
  // catch-all comes last although it was attached first, and 39 is the close event's own type. The
  // event has no sender, hence plain "close".
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"close", L"all 39"}));
  EXPECT_EQ(mWindow->GetHWND(), nullptr);
  EXPECT_EQ(mWindow->mDestroyedCount, 1);
}

}  // namespace
}  // namespace ui::test

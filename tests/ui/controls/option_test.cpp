// Options: the group rule, its events and the membership that follows the
// window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/option.h"
#include "ui/core/window.h"

namespace ui {
namespace {

using test::EventLog;

// Options in one window (a native window object that never creates its
// handle: it keeps the option groups).
class OptionTest : public ::testing::Test {
 protected:
  // The root gets its window before the options are added, because an option can join a group only
  // in a window. Setting "group" on a loose option just stores the name; Add then makes it a
  // member.
  void SetUp() override {
    test::TestClock().Reset();
    mWindow = std::make_unique<Window>();
    mRoot = new Box();
    mRoot->SetWindow(mWindow.get(), nullptr, false);
    mWindow->SetRootControl(mRoot);
    for (int i = 0; i < 3; ++i) {
      mOptions[i] = new Option();
      mOptions[i]->SetAttribute(L"group", L"g");
      mRoot->Add(mOptions[i]);
      mLog.Watch(mOptions[i], kEventAll);
    }
    // Drops whatever joining the group reported, so the tests see only their own events.
    mLog.entries.clear();
  }
  // Only the window is released here; the root and the options are never deleted by the fixture.
  void TearDown() override { mWindow.reset(); }

  std::vector<EventType> Types() const {
    std::vector<EventType> types;
    for (const auto& entry : mLog.entries) types.push_back(entry.type);
    return types;
  }
  // Compares pointers without following them, so it also works for a sender that has been
  // destroyed. Unknown senders give -1.
  int IndexOf(const Control* sender) const {
    for (int i = 0; i < 3; ++i) {
      if (mOptions[i] == sender) return i;
    }
    return -1;
  }

  EventLog mLog;
  std::unique_ptr<Window> mWindow;
  Box* mRoot = nullptr;
  Option* mOptions[3] = {};
};

TEST_F(OptionTest, JoiningOnAttachAndSetGroup) {
  const std::vector<Control*>* members = mWindow->FindOptionGroup(L"g");
  // An unknown group gives null, so the pointer is checked before its size is read.
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->size(), 3u);
}

TEST_F(OptionTest, ActivatingTheSecondClicksThenUnselectsTheOthersThenSelectsIt) {
  // The others are unselected in the order they joined and report it even though none was
  // selected. With three members that makes click(1), unselect(0), unselect(2), select(1).
  mOptions[1]->Activate();
  ASSERT_EQ(mLog.entries.size(), 4u);
  EXPECT_EQ(mLog.entries[0].type, kEventClick);
  EXPECT_EQ(IndexOf(mLog.entries[0].sender), 1);
  EXPECT_EQ(mLog.entries[1].type, kEventUnselect);
  EXPECT_EQ(IndexOf(mLog.entries[1].sender), 0);
  EXPECT_EQ(mLog.entries[2].type, kEventUnselect);
  EXPECT_EQ(IndexOf(mLog.entries[2].sender), 2);
  EXPECT_EQ(mLog.entries[3].type, kEventSelect);
  EXPECT_EQ(IndexOf(mLog.entries[3].sender), 1);
  EXPECT_TRUE(mOptions[1]->IsSelected());

  mLog.entries.clear();
  mOptions[0]->Activate();
  EXPECT_TRUE(mOptions[0]->IsSelected());
  EXPECT_FALSE(mOptions[1]->IsSelected());
  // Selecting an already selected option reports it again.
  mLog.entries.clear();
  mOptions[0]->Selected(true, true);
  EXPECT_EQ(mLog.Count(kEventSelect, mOptions[0]), 1);
}

TEST_F(OptionTest, DeselectingWithoutFireStillReportsUnselect) {
  // Option 0 was not selected and firing is off, yet the unselect event still comes.
  mOptions[0]->Selected(false, false);
  EXPECT_EQ(mLog.Count(kEventUnselect, mOptions[0]), 1);
  mLog.entries.clear();
  mOptions[2]->Selected(true, false);
  EXPECT_EQ(mLog.Count(kEventSelect), 0);
  EXPECT_EQ(mLog.Count(kEventUnselect), 2) << "the other members";
}

TEST_F(OptionTest, ChangingTheGroupLeavesTheOldOne) {
  mOptions[1]->Selected(true, false);
  // A second group with one member: the old "h" group is dropped when empty.
  mOptions[0]->SetGroup(L"h");
  EXPECT_EQ(mWindow->FindOptionGroup(L"g")->size(), 2u);
  // Option 0 was the only member of "h", so leaving it removes the group itself: the lookup gives
  // null, not an empty list.
  mOptions[0]->SetGroup(L"k");
  EXPECT_EQ(mWindow->FindOptionGroup(L"h"), nullptr);
  // Joining "g" again while selected deselects the others of "g".
  mOptions[0]->Selected(true, false);
  // Options 0 and 1 are both selected at this point, which is possible because they are in
  // different groups. On joining, the newcomer keeps its selection and option 1 loses it.
  mOptions[0]->SetGroup(L"g");
  EXPECT_TRUE(mOptions[0]->IsSelected());
  EXPECT_FALSE(mOptions[1]->IsSelected());
  EXPECT_EQ(mWindow->FindOptionGroup(L"k"), nullptr);
}

TEST_F(OptionTest, EmptyGroupTakesTheOptionOut) {
  mOptions[0]->Selected(true, false);
  mOptions[0]->SetGroup(L"");
  EXPECT_EQ(mOptions[0]->GetGroup(), L"");
  EXPECT_EQ(mWindow->FindOptionGroup(L"g")->size(), 2u);
  // Only the remaining members are deselected, so options 0 and 1 end up selected together.
  mOptions[1]->Activate();
  EXPECT_TRUE(mOptions[0]->IsSelected()) << "no longer in the group";
}

TEST_F(OptionTest, DestroyedOptionLeavesItsGroup) {
  // Makes Remove destroy the option at once, so the group must have dropped its pointer by the
  // time Remove returns.
  mRoot->SetDelayedDestroy(false);
  mRoot->Remove(mOptions[2]);
  EXPECT_EQ(mWindow->FindOptionGroup(L"g")->size(), 2u);
  mOptions[1]->Activate();  // must not reach the deleted member
  EXPECT_TRUE(mOptions[1]->IsSelected());
}

TEST_F(OptionTest, HandlerDeletingAnotherMemberDuringDeselection) {
  mRoot->SetDelayedDestroy(false);
  mOptions[0]->AddUnselectHandler([this](EventArgs*) {
    // Option 2 is next in line to be unselected when option 0's handler destroys it. The walk over
    // the group has to cope with members that vanish while it runs.
    mRoot->Remove(mOptions[2]);
    mOptions[2] = nullptr;
    return true;
  });
  mOptions[1]->Activate();
  EXPECT_TRUE(mOptions[1]->IsSelected());
  EXPECT_EQ(mRoot->GetCount(), 2);
}

TEST_F(OptionTest, OptionBoxJoinsTheSameGroup) {
  auto* box = new OptionBox();
  box->SetAttribute(L"group", L"g");
  mRoot->Add(box);
  // The group keeps plain Control pointers, so both kinds of option can share it; the box is the
  // fourth member.
  EXPECT_EQ(mWindow->FindOptionGroup(L"g")->size(), 4u);
  mOptions[0]->Selected(true, true);
  box->Activate();
  EXPECT_TRUE(box->IsSelected());
  EXPECT_FALSE(mOptions[0]->IsSelected()) << "a box option deselects a leaf option";
}

}  // namespace
}  // namespace ui

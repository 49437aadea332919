/*
 * Sends events through small control trees and checks which handlers run, in what order, and what
 * is left of the controls afterwards. An event first visits the sender's own handlers, those from
 * code before those from XML, and then climbs through the bubbled handlers of the enclosing boxes.
 * Return values decide whether it goes on to the next stage. Handlers write into a shared journal
 * or local variables that the test compares after SendEvent returns. Further tests cover handlers
 * that remove or outlive controls, mouse and state changes, and event names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/core/tree/fake_host.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/box.h"
#include "ui/core/event_args.h"

namespace ui {
namespace {

using test::FakeHost;

// Records the order in which handlers run.
class Journal {
 public:
  EventCallback Record(const std::string& name, bool result = true) {
    // The callback keeps a pointer to this journal, so the journal must be alive whenever a
    // recorded handler can run. The name is copied and may be a temporary.
    return [this, name, result](EventArgs*) {
      mEntries.push_back(name);
      return result;
    };
  }
  std::vector<std::string> mEntries;
};

// Replaces the activation with a counter, so tests can tell a completed click from a mere state
// change.
class ActivationCounter : public Control {
 public:
  void Activate() override { ++mActivations; }
  int mActivations = 0;
};

// A tree of grandparent box > parent box > child control, detached.
struct SmallTree {
  // The member initialisers have already created parent and child when this body runs. After Add
  // the boxes hold them, so tests must not delete them on their own.
  SmallTree() {
    grandparent.Add(parent);
    parent->Add(child);
  }
  Box grandparent;
  Box* parent = new Box();
  Control* child = new Control();
};

TEST(ControlEvents, HandlerOrderFromProgramMapToBubbling) {
  SmallTree tree;
  Journal journal;
  // Attached in an order different from the one they must run in.
  tree.parent->AttachXmlBubbledEvent(kEventSelect, journal.Record("parent xml bubbled"));
  tree.child->AttachXmlEvent(kEventAll, journal.Record("child xml all"));
  tree.child->AttachXmlEvent(kEventSelect, journal.Record("child xml"));
  tree.grandparent.AddBubbledEventHandler(kEventAll, journal.Record("grandparent bubbled all"));
  tree.parent->AddBubbledEventHandler(kEventAll, journal.Record("parent bubbled all"));
  tree.parent->AddBubbledEventHandler(kEventSelect, journal.Record("parent bubbled"));
  tree.child->AddEventHandler(kEventAll, journal.Record("child all"));
  tree.child->AddSelectHandler(journal.Record("child 1"));
  tree.child->AddSelectHandler(journal.Record("child 2"));
  // The parent's own program handlers do not see a child's event.
  tree.parent->AddSelectHandler(journal.Record("parent own"));

  std::vector<Control*> senders;
  // Notes the sender instead of a name, so it does not appear in the expected order. It shows that
  // the sender is still the child two levels up.
  tree.grandparent.AddBubbledEventHandler(kEventSelect, [&](EventArgs* args) {
    senders.push_back(args->mSender);
    return true;
  });

  tree.child->SendEvent(kEventSelect, 3, 1);

  // Within each group the handlers for the specific event come before those for kEventAll, and
  // handlers of the same kind run in the order they were added. The parent finishes before the
  // grandparent starts.
  const std::vector<std::string> expected = {
      "child 1",         "child 2",        "child all",
      "child xml",       "child xml all",  "parent bubbled",
      "parent bubbled all", "parent xml bubbled", "grandparent bubbled all",
  };
  EXPECT_EQ(expected, journal.mEntries);
  ASSERT_EQ(1u, senders.size());
  EXPECT_EQ(tree.child, senders[0]);
}

TEST(ControlEvents, FalseFromTheCodeListStopsXmlAndDefaultHandling) {
  SmallTree tree;
  Journal journal;
  tree.child->AddSelectHandler(journal.Record("child refuses", false));
  tree.child->AddSelectHandler(journal.Record("child second"));
  tree.child->AttachXmlEvent(kEventSelect, journal.Record("child xml"));
  tree.parent->AddBubbledEventHandler(kEventSelect, journal.Record("parent bubbled"));

  // The first false ends its own list, so "child second" does not run either, and the event
  // reaches neither XML nor the parent.
  EXPECT_FALSE(tree.child->SendEvent(kEventSelect));
  EXPECT_EQ(std::vector<std::string>{"child refuses"}, journal.mEntries);
}

TEST(ControlEvents, TrueFromTheAllListOverridesAFalseFromTheCodeList) {
  SmallTree tree;
  Journal journal;
  tree.child->AddSelectHandler(journal.Record("child refuses", false));
  // The false ends the select list but not the kEventAll list after it. The true returned here
  // replaces the false, so XML handling and bubbling go on, unlike in the test above.
  tree.child->AddEventHandler(kEventAll, journal.Record("child all"));
  tree.child->AttachXmlEvent(kEventSelect, journal.Record("child xml"));
  tree.parent->AddBubbledEventHandler(kEventSelect, journal.Record("parent bubbled"));

  tree.child->SendEvent(kEventSelect);
  const std::vector<std::string> expected = {"child refuses", "child all", "child xml",
                                             "parent bubbled"};
  EXPECT_EQ(expected, journal.mEntries);
}

TEST(ControlEvents, BubbledTrueRevivesDefaultHandlingAfterABoxRefused) {
  SmallTree tree;
  Journal journal;
  tree.parent->AddSelectHandler(journal.Record("parent refuses", false));
  tree.parent->AddBubbledEventHandler(kEventSelect, journal.Record("parent bubbled"));
  tree.grandparent.AddBubbledEventHandler(kEventSelect, journal.Record("grandparent bubbled"));

  // The sender is a box with bubbled handlers of its own, and these run even after its own handler
  // refused. Their true replaces the false and lets the event climb to the grandparent.
  tree.parent->SendEvent(kEventSelect);
  const std::vector<std::string> expected = {"parent refuses", "parent bubbled",
                                             "grandparent bubbled"};
  EXPECT_EQ(expected, journal.mEntries);
}

TEST(ControlEvents, HandlerThatDeletesItsOwnControl) {
  SmallTree tree;
  // Without this, Remove could postpone the deletion and the child would survive its own handler.
  tree.parent->SetDelayedDestroy(false);
  Journal journal;
  Control* child = tree.child;
  Box* parent = tree.parent;
  // The captured variables belong to the test and not to the child, so they survive it. The entry
  // is written before Remove, and nothing captured is used after it.
  child->AddClickHandler([&](EventArgs*) {
    journal.mEntries.push_back("closing");
    parent->Remove(child);  // deletes the child at once
    return true;
  });
  child->AddClickHandler(journal.Record("after close"));
  child->AddEventHandler(kEventAll, journal.Record("all"));
  parent->AddBubbledEventHandler(kEventClick, journal.Record("parent bubbled"));

  child->SendEvent(kEventClick);

  // The first handler returned true, which would normally let the others run. They must be skipped
  // because the sender no longer exists, and so must the bubbling to the parent.
  EXPECT_EQ(std::vector<std::string>{"closing"}, journal.mEntries);
  EXPECT_EQ(0, parent->GetCount());
}

TEST(ControlEvents, DeferredDeletionKeepsTheSenderAliveUntilFlushed) {
  FakeHost host;
  Box* root = new Box();
  root->SetWindow(&host, nullptr, false);
  host.mRoot = root;
  Control* child = new Control();
  root->Add(child);
  bool ranAfterRemove = false;
  child->AddClickHandler([&](EventArgs*) {
    // The root gives up the child at once, so its count drops to 0, but the child itself waits in
    // the host's deferred list.
    root->Remove(child);
    return true;
  });
  // Runs after the removal and still gets the child as sender, which is what the deferral is for:
  // the remaining handlers of a running event can use it.
  child->AddClickHandler([&](EventArgs* args) {
    ranAfterRemove = args->mSender == child;
    return true;
  });
  child->SendEvent(kEventClick);
  EXPECT_TRUE(ranAfterRemove);
  EXPECT_EQ(1u, host.mDeferred.size());
  EXPECT_EQ(0, root->GetCount());
  // The waiting child is released while the host and the root still exist.
  host.FlushDeferred();
  delete root;
}

TEST(ControlEvents, WeakHandlerOfADestroyedOwnerDoesNothing) {
  Control control;
  int calls = 0;
  {
    Control page;  // any object with a weak flag
    // The wrapper ties the handler to the page and not to the control that stores it, so it stays
    // in the list after the page is gone but no longer touches the counter.
    control.AddClickHandler(page.ToWeakCallback([&calls](EventArgs*) {
      ++calls;
      return true;
    }));
    control.SendEvent(kEventClick);
    EXPECT_EQ(1, calls);
  }
  // A weak bool handler of a dead owner gives false: consumed, not run.
  EXPECT_FALSE(control.SendEvent(kEventClick));
  EXPECT_EQ(1, calls);
}

TEST(ControlEvents, MouseTransparentControlHandsMouseToParent) {
  SmallTree tree;
  tree.child->SetMouseEnabled(false);
  std::vector<Control*> senders;
  tree.parent->AddBubbledEventHandler(kEventMouseMove, [&](EventArgs* args) {
    senders.push_back(args->mSender);
    return true;
  });
  tree.child->SendEvent(kEventMouseMove);
  // Exactly one entry: the event must not reach the parent twice, once by being handed over and
  // once by bubbling.
  ASSERT_EQ(1u, senders.size());
  EXPECT_EQ(tree.child, senders[0]);
}

TEST(ControlEvents, MouseLeaveOntoAChildKeepsTheBoxHot) {
  FakeHost host;
  SmallTree tree;
  tree.grandparent.SetWindow(&host, nullptr, false);
  tree.parent->SetStateColor(kControlStateHot, L"hot");
  tree.parent->SetState(kControlStateHot);

  // The mouse is now over a child of the box and so still inside the box. The box has to check the
  // window's hover control before it drops its hot state.
  host.mHover = tree.child;
  tree.child->SendEvent(kEventMouseLeave);
  EXPECT_EQ(kControlStateHot, tree.parent->GetState());

  host.mHover = nullptr;
  tree.child->SendEvent(kEventMouseLeave);
  EXPECT_EQ(kControlStateNormal, tree.parent->GetState());
  tree.grandparent.SetWindow(nullptr, nullptr, false);
}

TEST(ControlEvents, ButtonUpOutsideReturnsToNormalWithoutActivation) {
  ActivationCounter button;
  button.SetPos(RECT{10, 10, 50, 30});
  button.SetAttribute(L"state", L"pushed");
  // The press also takes the mouse focus, without which the releases below would be ignored. The
  // point lies inside the rectangle set above.
  button.SendEvent(kEventButtonDown, 0, 0, 0, 0.0f, POINT{20, 20});
  EXPECT_EQ(kControlStatePushed, button.GetState());
  EXPECT_TRUE(button.IsMouseFocused());

  // The point (100, 100) is outside, so the press is cancelled: the result is false, the state
  // goes straight back to normal and the counter stays at 0.
  EXPECT_FALSE(button.SendEvent(kEventButtonUp, 0, 0, 0, 0.0f, POINT{100, 100}));
  EXPECT_EQ(kControlStateNormal, button.GetState());
  EXPECT_EQ(0, button.GetHotAlpha());
  EXPECT_EQ(0, button.mActivations);

  button.SendEvent(kEventButtonDown, 0, 0, 0, 0.0f, POINT{20, 20});
  EXPECT_TRUE(button.SendEvent(kEventButtonUp, 0, 0, 0, 0.0f, POINT{20, 20}));
  EXPECT_EQ(kControlStateHot, button.GetState());
  EXPECT_EQ(255, button.GetHotAlpha());
  EXPECT_EQ(1, button.mActivations);

  // A pointer release activates too, and leaves the control normal.
  button.SendEvent(kEventPointerDown, 0, 0, 0, 0.0f, POINT{20, 20});
  button.SendEvent(kEventPointerUp, 0, 0, 0, 0.0f, POINT{20, 20});
  EXPECT_EQ(kControlStateNormal, button.GetState());
  EXPECT_EQ(2, button.mActivations);

  // Without mouse focus a release does nothing.
  EXPECT_FALSE(button.SendEvent(kEventButtonUp, 0, 0, 0, 0.0f, POINT{20, 20}));
  EXPECT_EQ(2, button.mActivations);
}

TEST(ControlEvents, DisabledControlIgnoresButtonDownAndMouseEnter) {
  Control control;
  control.SetEnabled(false);
  EXPECT_EQ(kControlStateDisabled, control.GetState());
  control.SendEvent(kEventButtonDown);
  control.SendEvent(kEventMouseEnter);
  EXPECT_EQ(kControlStateDisabled, control.GetState());
  control.SetEnabled(true);
  // Enabling returns to normal and not to hot, because the enter event sent while disabled was
  // dropped and not remembered.
  EXPECT_EQ(kControlStateNormal, control.GetState());
  control.SendEvent(kEventMouseEnter);
  EXPECT_EQ(kControlStateHot, control.GetState());
  // Entering a pushed control leaves it pushed.
  control.SendEvent(kEventButtonDown);
  control.SendEvent(kEventMouseEnter);
  EXPECT_EQ(kControlStatePushed, control.GetState());
}

TEST(ControlEvents, InternalMenuBecomesMenuEventWhenTheMenuIsUsed) {
  FakeHost host;
  Control control;
  control.SetWindow(&host, nullptr, false);
  std::vector<WPARAM> menus;
  control.AddEventHandler(kEventMenu, [&](EventArgs* args) {
    menus.push_back(args->mWParam);
    return true;
  });
  // The menu is not in use yet, so the internal event ends here without raising kEventMenu. Once
  // it is, the same call passes its first parameter, 7, on to the handler.
  control.SendEvent(kEventInternalMenu, 7, 9);
  EXPECT_TRUE(menus.empty());
  control.SetAttribute(L"menu", L"true");
  control.SendEvent(kEventInternalMenu, 7, 9);
  EXPECT_EQ(std::vector<WPARAM>{7}, menus);
  control.SetWindow(nullptr, nullptr, false);
}

TEST(ControlEvents, ResizeIsRaisedOnceEvenWhenTheHandlerMovesTheControl) {
  FakeHost host;
  Control control;
  control.SetWindow(&host, nullptr, false);
  int resizes = 0;
  control.AddEventHandler(kEventResize, [&](EventArgs*) {
    ++resizes;
    // Moves the control from within its own resize event. The new rectangle must be kept, but a
    // nested event would push the counter above 1 and could call this handler over and over.
    control.SetPos(RECT{0, 0, 30, 30});
    return true;
  });
  control.SetPos(RECT{0, 0, 20, 20});
  EXPECT_EQ(1, resizes);
  EXPECT_EQ((RECT{0, 0, 30, 30}), control.GetPos());
  EXPECT_FALSE(host.mInvalidated.empty());
  control.SetWindow(nullptr, nullptr, false);
}

TEST(ControlEvents, EmptyCallbacksAreNotStored) {
  Control control;
  control.AddClickHandler(EventCallback());
  // An empty callback in the list would be called here. As it was dropped, the event counts as not
  // refused and the result is true.
  EXPECT_TRUE(control.SendEvent(kEventClick));
}

TEST(ControlEvents, EventNamesOfLayoutFiles) {
  const struct {
    const wchar_t* name;
    EventType type;
  } cases[] = {
      {L"all", kEventAll},           {L"buttondown", kEventButtonDown},
      {L"buttonup", kEventButtonUp}, {L"select", kEventSelect},
      {L"windowclose", kEventWindowClose}, {L"scrollchange", kEventScrollChange},
      {L"click", kEventNone},        {L"ButtonDown", kEventNone},
      {L"", kEventNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, EventTypeFromName(c.name)) << std::wstring(c.name).size();
  }
}

}  // namespace
}  // namespace ui

/*
 * Checks which page a tab box shows and how it parks the others while pages are selected, added,
 * removed or slid in and out. Each test first calls Build, which makes the tab box from a layout
 * string, places it in a fake window at 300 by 200 and starts recording its select events.
 * Animation time comes from a manual clock shared by the tests, which Build resets and
 * FinishSlides steps forward, so no test waits for real time. ExpectShownOnly then compares mouse,
 * alpha and visibility of all pages with the expected selection.
 */
#include "ui/core/tab_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/core/tree/fake_host.h"
#include "tests/ui/core/tree/manual_clock.h"
#include "ui/core/animation_manager.h"
#include "ui/core/animation_player.h"
#include "ui/core/layout_builder.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

// One recorded select event: wParam carries the index of the new page and lParam the index of the
// page shown before it.
struct SelectEvent {
  WPARAM newIndex;
  LPARAM oldIndex;
  Control* sender;
};

// A tab box in a window stand-in, built from a layout, with its select
// events recorded.
class TabBoxTest : public ::testing::Test {
 protected:
  // Has to run before anything else in a test, because mTab is null until then.
  void Build(const std::wstring& tabElement) {
    TestClock().Reset();
    LayoutBuilder builder;
    Control* built = builder.Create(L"<Window>" + tabElement + L"</Window>", nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(built, nullptr);
    // Create returns a plain Control; the cast confirms that the layout string really produced a
    // TabBox.
    mTab = dynamic_cast<TabBox*>(built);
    ASSERT_NE(mTab, nullptr);
    mRoot.SetWindow(&mHost);
    mRoot.Add(mTab);
    // The width of 300 is also the distance that the slide test expects a page to travel.
    mTab->SetPos(RECT{0, 0, 300, 200});
    // Attached only after the layout is built, so nothing raised during the build can end up in
    // mEvents.
    mTab->AddEventHandler(kEventSelect, [this](EventArgs* args) {
      mEvents.push_back({args->mWParam, args->mLParam, args->mSender});
      return true;
    });
  }

  Control* Page(int index) const { return mTab->GetItemAt(index); }

  // Shown: mouse on, opaque, visible; parked: mouse off and transparent.
  void ExpectShownOnly(int shown, bool hiddenWhenParked = true) const {
    for (int i = 0; i < mTab->GetCount(); ++i) {
      SCOPED_TRACE(testing::Message() << "page " << i);
      Control* page = Page(i);
      const bool isShown = i == shown;
      EXPECT_EQ(page->IsMouseEnabled(), isShown);
      EXPECT_EQ(page->GetAlpha(), isShown ? 255 : 0);
      // A page that is a box must also keep the mouse from its children. Among kThreePages only p1
      // takes this branch.
      if (Box* box = dynamic_cast<Box*>(page)) {
        EXPECT_EQ(box->IsMouseChildEnabled(), isShown);
      }
      if (hiddenWhenParked) {
        EXPECT_EQ(page->IsVisible(), isShown);
      }
    }
  }

  // Steps the clock until every slide has finished (bounded).
  void FinishSlides() {
    // Each step is 5 ms, so 2000 steps give the slides 10 seconds of clock time. A slide that
    // never ends then fails the assertion below instead of hanging the run.
    for (int step = 0; step < 2000 && !TestClock().LiveIntervals().empty(); ++step) {
      TestClock().AdvanceMs(5);
      TestClock().RunTimers();
    }
    ASSERT_TRUE(TestClock().LiveIntervals().empty());
  }

  // Declared before mRoot: members are destroyed in reverse order, so the tree goes while the host
  // it points to still exists.
  FakeHost mHost;
  VBox mRoot;
  TabBox* mTab = nullptr;  // owned by mRoot
  std::vector<SelectEvent> mEvents;
};

// The middle page is a box with a child, so that the check of the child mouse switch has something
// to look at.
const wchar_t kThreePages[] =
    L"<Control name=\"p0\"/><VBox name=\"p1\"><Control/></VBox><Control name=\"p2\"/>";

TEST_F(TabBoxTest, SelectedIdShowsThatPageAndParksTheOthers) {
  Build(L"<TabBox selectedid=\"1\">" + std::wstring(kThreePages) + L"</TabBox>");
  EXPECT_EQ(mTab->GetCurSel(), 1);
  ExpectShownOnly(1);
}

TEST_F(TabBoxTest, WithoutSelectedIdTheFirstVisiblePageIsShown) {
  Build(L"<TabBox><Control name=\"hidden\" visible=\"false\"/><Control name=\"a\"/>"
        L"<Control name=\"b\"/></TabBox>");
  // Index 1 and not 0, because the page marked invisible in the layout is passed over.
  EXPECT_EQ(mTab->GetCurSel(), 1);
  EXPECT_TRUE(Page(1)->IsVisible());
  EXPECT_FALSE(Page(2)->IsVisible());
  EXPECT_EQ(Page(2)->GetAlpha(), 0);
}

TEST_F(TabBoxTest, SelectItemSwitchesAndRaisesSelect) {
  Build(L"<TabBox>" + std::wstring(kThreePages) + L"</TabBox>");
  ASSERT_EQ(mTab->GetCurSel(), 0);
  // The cases run in order on one tab box, so each starts where the last one ended: at 0 for the
  // first four, then at 2, then at 1. An index outside 0 to 2 fails and changes nothing; choosing
  // the page already shown succeeds but raises no event.
  const struct {
    int index;
    bool result;
    int selectedAfter;
    bool raisesEvent;
  } cases[] = {
      {-1, false, 0, false}, {3, false, 0, false}, {0, true, 0, false},
      {2, true, 2, true},    {1, true, 1, true},   {1, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SelectItem(" << c.index << ")");
    // Read before the call, because the event has to carry the selection that the call replaces.
    const int before = mTab->GetCurSel();
    mEvents.clear();
    EXPECT_EQ(mTab->SelectItem(c.index), c.result);
    EXPECT_EQ(mTab->GetCurSel(), c.selectedAfter);
    ExpectShownOnly(c.selectedAfter);
    // An assertion that ends the test, since the lines below read mEvents[0].
    ASSERT_EQ(mEvents.size(), c.raisesEvent ? 1u : 0u);
    if (c.raisesEvent) {
      EXPECT_EQ(mEvents[0].newIndex, static_cast<WPARAM>(c.index));
      EXPECT_EQ(mEvents[0].oldIndex, before);
      EXPECT_EQ(mEvents[0].sender, mTab);
    }
  }
}

TEST_F(TabBoxTest, RemovingPagesKeepsTheSelectionConsistent) {
  Build(L"<TabBox selectedid=\"2\"><Control name=\"p0\"/><Control name=\"p1\"/>"
        L"<Control name=\"p2\"/><Control name=\"p3\"/></TabBox>");
  mTab->SetDelayedDestroy(false);
  Control* shown = Page(2);

  // The shown page moves from index 2 to 1, so the selected index has to drop by one for the same
  // page to stay up.
  ASSERT_TRUE(mTab->RemoveAt(0));  // before the selection
  EXPECT_EQ(mTab->GetCurSel(), 1);
  EXPECT_EQ(Page(1), shown);

  // The pages are now p1, p2 and p3 with p2 shown, so index 2 is p3 and nothing up to the
  // selection moves.
  ASSERT_TRUE(mTab->RemoveAt(2));  // after it
  EXPECT_EQ(mTab->GetCurSel(), 1);
  EXPECT_EQ(Page(1), shown);

  // Only p1 and p2 are left at this point, so the page that comes up is p1.
  ASSERT_TRUE(mTab->Remove(shown));  // the shown page: page 0 comes up, no event
  EXPECT_EQ(mTab->GetCurSel(), 0);
  ExpectShownOnly(0);
  EXPECT_TRUE(mEvents.empty());

  // One page is left, so index 5 is out of range; both refused calls must leave that page in
  // place.
  EXPECT_FALSE(mTab->RemoveAt(5));
  EXPECT_FALSE(mTab->Remove(nullptr));
  ASSERT_TRUE(mTab->RemoveAt(0));  // the last page
  // An empty tab box reports -1 as its selection.
  EXPECT_EQ(mTab->GetCurSel(), -1);
  EXPECT_EQ(mTab->GetCount(), 0);
}

TEST_F(TabBoxTest, InsertingAtTheSelectedIndexKeepsTheShownPage) {
  Build(L"<TabBox selectedid=\"1\"><Control name=\"p0\"/><Control name=\"p1\"/></TabBox>");
  Control* shown = Page(1);
  auto* inserted = new Control();
  // The new page takes index 1 and pushes p1 to 2; the selection follows the page and not the
  // number.
  ASSERT_TRUE(mTab->AddAt(inserted, 1));
  EXPECT_EQ(mTab->GetCurSel(), 2);
  EXPECT_EQ(Page(2), shown);
  ExpectShownOnly(2);

  auto* appended = new Control();
  ASSERT_TRUE(mTab->AddAt(appended, mTab->GetCount()));
  EXPECT_EQ(mTab->GetCurSel(), 2);
  EXPECT_FALSE(appended->IsVisible());
  // A refused page stays with the caller, so the unique_ptr frees it. The two pages accepted above
  // are not freed here.
  auto outside = std::make_unique<Control>();
  EXPECT_FALSE(mTab->AddAt(outside.get(), 99));
  EXPECT_EQ(mTab->GetCurSel(), 2);
}

TEST_F(TabBoxTest, AddAtIntoAnEmptyTabBoxSelectsThePage) {
  Build(L"<TabBox/>");
  auto* page = new Control();
  // The page becomes selected because the box was empty; a page appended beside a shown one stays
  // hidden, as the test above checks.
  ASSERT_TRUE(mTab->AddAt(page, 0));
  EXPECT_EQ(mTab->GetCurSel(), 0);
  EXPECT_TRUE(page->IsVisible());
  EXPECT_EQ(page->GetAlpha(), 255);
  mTab->RemoveAll();
  EXPECT_EQ(mTab->GetCurSel(), -1);
  EXPECT_EQ(mTab->GetCount(), 0);
}

TEST_F(TabBoxTest, FadeSwitchSlidesBothPages) {
  Build(L"<TabBox fadeswitch=\"true\">" + std::wstring(kThreePages) + L"</TabBox>");
  ASSERT_TRUE(mTab->IsFadeSwitch());
  // With the slide switch parked pages stay visible, only transparent.
  ExpectShownOnly(0, false);
  EXPECT_TRUE(Page(2)->IsVisible());

  // Forward 0 -> 2: the new page starts at -w, the old one leaves to +w.
  ASSERT_TRUE(mTab->SelectItem(2));
  // Both pages use the player of the same animation type in either direction; the start and end
  // values alone tell which way a page moves.
  AnimationPlayer* in = Page(2)->GetAnimationManager().GetAnimationPlayer(kAnimationInoutXFromRight);
  AnimationPlayer* out = Page(0)->GetAnimationManager().GetAnimationPlayer(kAnimationInoutXFromRight);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->GetStartValue(), -300);
  EXPECT_EQ(in->GetEndValue(), 0);
  EXPECT_EQ(out->GetStartValue(), 0);
  EXPECT_EQ(out->GetEndValue(), 300);
  EXPECT_TRUE(in->IsPlaying());
  EXPECT_TRUE(Page(0)->IsMouseEnabled());  // until its slide ends
  // The arriving page is opaque from the start of its slide, while the leaving one is made
  // transparent only at its end.
  EXPECT_EQ(Page(2)->GetAlpha(), 255);
  FinishSlides();
  EXPECT_EQ(Page(2)->GetRenderOffset().x, 0);
  // The parked page keeps the offset at which its slide ended, one width to the right.
  EXPECT_EQ(Page(0)->GetRenderOffset().x, 300);
  ExpectShownOnly(2, false);

  // Back 2 -> 0: the new page starts at +w, the old one leaves to -w.
  ASSERT_TRUE(mTab->SelectItem(0));
  in = Page(0)->GetAnimationManager().GetAnimationPlayer(kAnimationInoutXFromRight);
  out = Page(2)->GetAnimationManager().GetAnimationPlayer(kAnimationInoutXFromRight);
  EXPECT_EQ(in->GetStartValue(), 300);
  EXPECT_EQ(out->GetEndValue(), -300);
  EXPECT_TRUE(Page(2)->IsMouseEnabled());
  FinishSlides();
  EXPECT_EQ(Page(0)->GetRenderOffset().x, 0);
  EXPECT_EQ(Page(2)->GetRenderOffset().x, -300);
  ExpectShownOnly(0, false);
  // One event for each SelectItem call; the end of a slide adds none.
  EXPECT_EQ(mEvents.size(), 2u);
}

TEST_F(TabBoxTest, ASlideEndingOnTheSelectedPageDoesNotParkIt) {
  Build(L"<TabBox fadeswitch=\"true\">" + std::wstring(kThreePages) + L"</TabBox>");
  // Called by hand, as if a slide had ended on the page that is selected. Parking it here would
  // leave the tab box with no page shown.
  mTab->OnAnimationComplete(mTab->GetCurSel());
  ExpectShownOnly(0, false);
  mTab->OnAnimationComplete(17);  // a page that no longer exists
  ExpectShownOnly(0, false);
}

}  // namespace
}  // namespace ui::test

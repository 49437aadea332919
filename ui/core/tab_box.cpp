/*
 * Keeps a set of overlaid pages of which mCurSel names the selected one, or -1 for none. Adding
 * and removing pages adjust that index so that it follows the same page, and SelectItem moves it,
 * then shows, parks or slides the pages to match. With the slide switch on, the page being left is
 * parked only when its animation ends, through OnAnimationComplete.
 */
#include "ui/core/tab_box.h"

#include "ui/core/animation_manager.h"
#include "ui/core/animation_player.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/layout.h"
#include "ui/core/window.h"

namespace ui {
namespace {

// Acceleration of the page slides (see AnimationPlayer::SetSpeedUpFactor).
constexpr double kSlideSpeedUpFactor = 0.015;

}  // namespace

TabBox::TabBox() : Box(new Layout()) {}

void TabBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Only stores the index; no page is shown or parked here. With 2 set before any page exists, Add
  // parks pages 0 and 1 and leaves a visible page 2 shown.
  if (name == L"selectedid") {
    mCurSel = ParseIntAttribute(value);
  } else if (name == L"fadeswitch") {
    mFadeSwitch = IsTrueAttribute(value);
  } else {
    Box::SetAttribute(name, value);
  }
}

void TabBox::SetPageInteractive(Control* page, bool interactive) {
  page->SetMouseEnabled(interactive);
  // A page that is itself a box also has to pass the setting on to its children.
  if (Box* box = dynamic_cast<Box*>(page)) box->SetMouseChildEnabled(interactive);
  page->SetAlpha(interactive ? 255 : 0);
  page->Invalidate();
}

void TabBox::ShowPage(Control* page) {
  SetPageInteractive(page, true);
  if (!mFadeSwitch) page->SetFadeVisible(true);
}

void TabBox::ParkPage(Control* page) {
  SetPageInteractive(page, false);
  // In slide mode the page is left visible at alpha 0, because SelectItem does not call
  // SetFadeVisible in that mode and a hidden page would stay hidden when selected.
  if (!mFadeSwitch) page->SetFadeVisible(false);
}

bool TabBox::Add(Control* page) {
  if (!Box::Add(page)) return false;
  const int index = GetItemIndex(page);
  // With no selection yet, the first visible page becomes the selected one.
  if (mCurSel == -1 && page->IsVisible()) mCurSel = index;
  if (index == mCurSel && page->IsVisible()) return true;
  ParkPage(page);
  return true;
}

bool TabBox::AddAt(Control* page, int index) {
  if (!Box::AddAt(page, index)) return false;
  if (mCurSel == -1 && page->IsVisible()) {
    mCurSel = GetItemIndex(page);
    return true;
  }
  // A page put at or before the selected one pushes it up a place: with mCurSel 1, inserting at 0
  // makes it 2, still the same page.
  if (mCurSel != -1 && index <= mCurSel) ++mCurSel;
  ParkPage(page);
  return true;
}

bool TabBox::Remove(Control* page) {
  if (!page) return false;
  // The index has to be read before the removal, while the page is still in the box.
  const int index = GetItemIndex(page);
  if (!Box::Remove(page)) return false;
  if (index == mCurSel) {
    if (GetCount() == 0) {
      mCurSel = -1;
    } else {
      mCurSel = 0;
      Control* first = GetItemAt(0);
      if (!mFadeSwitch) first->SetFadeVisible(true);
      SetPageInteractive(first, true);
    }
    ArrangeAncestor();
  } else if (index < mCurSel) {
    // A page before the selected one has gone, so the selection moves down with its page: 3
    // becomes 2.
    --mCurSel;
  }
  return true;
}

bool TabBox::RemoveAt(int index) {
  Control* page = GetItemAt(index);
  return page ? Remove(page) : false;
}

void TabBox::RemoveAll() {
  // With -1, the next visible page added is selected again.
  mCurSel = -1;
  Box::RemoveAll();
  ArrangeAncestor();
}

void TabBox::StartSlide(Control* page, int from, int to, int completedIndex) {
  AnimationPlayer* player = page->GetAnimationManager().SetFadeInoutX(true, true);
  if (!player) return;
  player->SetStartValue(from);
  player->SetEndValue(to);
  player->SetSpeedUpFactor(kSlideSpeedUpFactor);
  if (completedIndex >= 0) {
    player->SetCompleteCallback(
        ToWeakCallback([this, completedIndex]() { OnAnimationComplete(completedIndex); }));
  } else {
    // A page sliding in needs no work at the end, so no callback is to stay on its player.
    player->SetCompleteCallback(nullptr);
  }
  player->StartPlayer();
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == mCurSel) return true;
  const int old = mCurSel;
  // Set before any slide starts, since OnAnimationComplete compares against the new selection.
  mCurSel = index;

  const RECT pos = GetPos(true);
  const int width = pos.right - pos.left;
  // Going back slides the new page in from +width, going forward from -width.
  const bool back = index < old;
  // The page being left moves the same way as the new one: at width 300, going from 0 to 2 slides
  // page 2 from -300 to 0 and page 0 from 0 to 300.
  for (int i = 0; i < GetCount(); ++i) {
    Control* page = GetItemAt(i);
    if (i == index) {
      SetPageInteractive(page, true);
      if (mFadeSwitch) {
        StartSlide(page, back ? width : -width, 0, -1);
      } else {
        page->SetFadeVisible(true);
      }
    } else if (i == old) {
      if (mFadeSwitch) {
        // The page keeps the mouse until its slide has ended.
        StartSlide(page, 0, back ? -width : width, i);
      } else {
        ParkPage(page);
      }
    } else {
      // This also turns off a page still sliding out from an earlier switch.
      ParkPage(page);
    }
  }

  if (ControlHost* host = GetHost()) {
    // The focus must not stay on a page that can no longer be seen.
    if (Window* window = host->AsWindow()) window->MoveFocusByTab(true);
    // Raised after the switch, so a handler that calls GetCurSel gets the new index.
    EventArgs args;
    args.mType = kEventSelect;
    args.mSender = this;
    args.mTimestamp = ::GetTickCount();
    args.mMousePoint = host->GetLastMousePos();
    args.mWParam = static_cast<WPARAM>(index);
    args.mLParam = static_cast<LPARAM>(old);
    HandleMessageTemplate(args);
  }
  return true;
}

void TabBox::OnAnimationComplete(int index) {
  // The page may have been selected again or removed while it slid out.
  if (index == mCurSel) return;
  Control* page = GetItemAt(index);
  if (!page) return;
  SetPageInteractive(page, false);
}

}  // namespace ui

/*
 * Holds the selection of a list as an index and keeps that index right while rows are added,
 * removed, moved or selected. Keys, the wheel and the rows themselves all end in SelectItem, which
 * lets the old row go, marks the new one, scrolls it into view and then reports the change. Rows
 * carry their own index and a pointer to the list, so an edit that shifts rows has to be followed
 * by RenumberFrom, or a row would ask for its neighbour. Handlers run in the middle of a selection
 * and may delete the list or the row, hence the weak flags tested between the steps.
 */
#include "ui/controls/list_box.h"

#include <algorithm>

#include "ui/controls/button.h"
#include "ui/controls/list_container_element.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"

namespace ui {

ListBox::ListBox(Layout* layout) : ScrollableBox(layout) {}

void ListBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"scrollselect") {
    SetScrollSelect(IsTrueAttribute(value));
  } else {
    ScrollableBox::SetAttribute(name, value);
  }
}

// Both bases declare this function, so the one override serves both: an event that a row hands
// over through IListOwner enters the ordinary dispatch of the box.
bool ListBox::HandleMessageTemplate(EventArgs& args) {
  return ScrollableBox::HandleMessageTemplate(args);
}

// The old row is let go before the new one is looked at, so a refused index still clears the
// selection: with row 2 current and row 4 hidden, SelectItem(4) returns false and leaves mCurSel
// at -1. Selecting the current row again runs the whole sequence, and the report then carries the
// same index twice.
bool ListBox::SelectItem(int index, bool takeFocus, bool fireEvent) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  const int previous = mCurSel;
  if (previous >= 0) {
    if (auto* row = dynamic_cast<ListContainerElement*>(GetItemAt(previous))) {
      // A row with a window reports kEventUnselect even when fireEvent is false, so a handler may
      // have deleted the list by the time this returns.
      row->SetSelectedState(false, fireEvent);
      if (alive.expired()) return false;
    }
    mCurSel = -1;
  }
  if (index < 0) return false;
  auto* row = dynamic_cast<ListContainerElement*>(GetItemAt(index));
  if (!row || !row->IsVisible() || !row->IsEnabled()) return false;

  // Set before the row is told, so that a handler of its select event reads the new index, and a
  // different value afterwards reveals a nested selection.
  mCurSel = index;
  const std::weak_ptr<nbase::WeakFlag> rowAlive = row->ObtainWeakFlag();
  row->SetSelectedState(true, fireEvent);
  // A handler of the row's event may have removed the row or changed the
  // selection: then there is nothing more to show or report.
  if (alive.expired() || rowAlive.expired() || mCurSel != index) return false;
  EnsureVisible(row->GetPos());
  if (takeFocus) row->SetFocus();
  if (alive.expired()) return false;
  if (fireEvent && mWindow) {
    mWindow->NotifyControl(this, kEventSelect, static_cast<WPARAM>(index),
                           static_cast<LPARAM>(previous));
  }
  return true;
}

// Takes a rectangle without scroll and adds its overshoot past an edge to the scroll position.
// With a view from 0 to 100, scroll 50 and a row at 160 to 180, the row appears at 110 to 130, dy
// is 30 and the new scroll of 80 puts its bottom at 100.
void ListBox::EnsureVisible(const RECT& rect) {
  const SIZE scroll = GetScrollPos();
  RECT moved = rect;
  ::OffsetRect(&moved, -scroll.cx, -scroll.cy);
  RECT visible = GetPaddingPos();
  // The horizontal bar covers the bottom of the area, so a row behind it does not count as
  // visible.
  if (ScrollBar* bar = GetHorizontalScrollBar(); bar && bar->IsVisible()) {
    visible.bottom -= bar->GetFixedHeight();
  }
  const bool inside = moved.left >= visible.left && moved.right <= visible.right &&
                      moved.top >= visible.top && moved.bottom <= visible.bottom;
  if (inside) {
    // A list inside a row of another list: that list shows the row too.
    if (auto* row = dynamic_cast<ListContainerElement*>(GetParent())) {
      // Hands on moved, with this list's scroll already taken off, since the outer list subtracts
      // only its own.
      if (IListOwner* outer = row->GetOwner()) outer->EnsureVisible(moved);
    }
    return;
  }
  int dx = 0;
  if (moved.left < visible.left) dx = moved.left - visible.left;
  // If the rectangle passes both edges, the later test wins and the right or bottom edge is the
  // one aligned.
  if (moved.right > visible.right) dx = moved.right - visible.right;
  int dy = 0;
  if (moved.top < visible.top) dy = moved.top - visible.top;
  if (moved.bottom > visible.bottom) dy = moved.bottom - visible.bottom;
  SetScrollPos(SIZE{scroll.cx + dx, scroll.cy + dy});
}

void ListBox::SelectFound(int index, bool forward) {
  SelectItem(FindSelectable(index, forward), true, true);
}

bool ListBox::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  if (!IsMouseEnabled() && IsMouseEvent(type)) {
    if (mParent) return mParent->HandleMessageTemplate(args);
    return ScrollableBox::HandleMessage(args);
  }
  switch (type) {
    case kEventButtonDown:
    case kEventButtonUp:
      return true;
    case kEventKeyDown:
      switch (args.mKeyChar) {
        case VK_UP:
          SelectFound(mCurSel - 1, false);
          return true;
        case VK_DOWN:
          // With no selection mCurSel is -1, so the search starts at row 0.
          SelectFound(mCurSel + 1, true);
          return true;
        case VK_HOME:
          SelectFound(0, false);
          return true;
        case VK_END:
          SelectFound(GetCount() - 1, true);
          return true;
        default:
          break;
      }
      break;
    case kEventScrollWheel:
      if (mScrollSelect) {
        // Only the sign counts: one wheel event makes one selection step, however large the delta,
        // and the box does not scroll as well.
        if (WheelDelta(args) > 0) {
          SelectFound(mCurSel - 1, false);
        } else {
          SelectFound(mCurSel + 1, true);
        }
        return true;
      }
      break;
    default:
      break;
  }
  return ScrollableBox::HandleMessage(args);
}

bool ListBox::ButtonDown(EventArgs& /*args*/) {
  bool result = false;
  if (IsEnabled()) {
    mState = kControlStatePushed;
    SetMouseFocused(true);
    Invalidate();
    result = true;
  }
  StopScroll();
  return result;
}

void ListBox::RenumberFrom(int index) {
  const int count = GetCount();
  for (int i = std::max(index, 0); i < count; ++i) {
    if (auto* row = dynamic_cast<ListContainerElement*>(GetItemAt(i))) row->SetIndex(i);
  }
}

bool ListBox::Add(Control* control) {
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) {
    row->SetOwner(this);
    // The count before the base call is the position an appended row gets.
    row->SetIndex(GetCount());
  }
  return ScrollableBox::Add(control);
}

bool ListBox::Remove(Control* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  if (!IsAutoDestroy()) {
    // The row lives on outside this list.
    if (auto* row = dynamic_cast<ListContainerElement*>(control)) {
      row->SetOwner(nullptr);
      row->SetIndex(-1);
    }
  }
  // The box may delete the control at once: nothing of it is read after.
  if (!ScrollableBox::Remove(control)) return false;
  RenumberFrom(index);
  // Removing row 1 while row 3 is current keeps the same row selected, now as index 2. Removing
  // the current row drops the selection without a kEventSelect from the list.
  if (index == mCurSel) {
    mCurSel = -1;
  } else if (index < mCurSel) {
    --mCurSel;
  }
  return true;
}

void ListBox::RemoveAll() {
  // Cleared first, so that code running while the rows go finds no selection.
  mCurSel = -1;
  ScrollableBox::RemoveAll();
}

bool ListBox::SetItemIndex(Control* control, int index) {
  const int oldIndex = GetItemIndex(control);
  if (oldIndex < 0 || index < 0 || index >= GetCount()) return false;
  if (oldIndex == index) return true;
  // The selection follows the control, not the number: with row 1 selected, moving row 3 to
  // position 0 makes mCurSel 2.
  Control* selected = mCurSel >= 0 ? GetItemAt(mCurSel) : nullptr;
  if (!ScrollableBox::SetItemIndex(control, index)) return false;
  RenumberFrom(std::min(oldIndex, index));
  if (selected) mCurSel = GetItemIndex(selected);
  return true;
}

bool ListBox::ScrollItemToTopByName(const std::wstring& name) {
  for (Control* child : GetItems()) {
    if (child->GetName() != name) continue;
    if (GetScrollRange().cy == 0) return false;
    // Positions carry no scroll, so this distance is itself the scroll position to set: a row at
    // 340 in an area starting at 40 gives 300.
    const int offset = child->GetPos().top - GetPaddingPos().top;
    if (offset < 0) return false;
    SetScrollPos(SIZE{GetScrollPos().cx, offset});
    return true;
  }
  return false;
}

Control* ListBox::GetTopItem() {
  // The top edge in the rows' own coordinates. With the list at 10, no padding and scroll 45 it is
  // 55; of rows ending at 30, 50 and 70 the third is returned.
  const int top = mItemRect.top + GetLayout()->GetPadding().top + GetScrollPos().cy;
  for (Control* child : GetItems()) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    if (child->GetPos().bottom >= top) return child;
  }
  return nullptr;
}

}  // namespace ui

/*
 * Shows a long list of equal rows through a small set of child controls, which are moved and
 * refilled from the provider as the view scrolls. A scroll, a resize and the layout pass lead to
 * ReArrangeChild, which derives the first row from the scroll position and hands it to one of two
 * placing routines. Those place the controls in content coordinates, so a control's rectangle does
 * not have the scroll position subtracted. The row height must be set before controls can be
 * placed this way.
 */
#include "ui/controls/virtual_list_box.h"

#include <algorithm>

#include "ui/controls/virtual_box_support.h"

namespace ui {

SIZE VirtualLayout::ArrangeChild(const std::vector<Control*>& items, RECT rect) {
  auto* box = dynamic_cast<VirtualListBox*>(mOwner);
  if (box && box->GetCount() < box->GetElementCount()) {
    // The height covers every data item, not just the controls: 1000 items of height 30 give
    // 30000. It is computed before ReArrangeChild runs provider code, and the box is not read
    // afterwards.
    const SIZE size = {rect.right - rect.left,
                       box->GetElementCount() * box->GetElementHeight()};
    box->ReArrangeChild(false);
    return size;
  }
  return VLayout::ArrangeChild(items, rect);
}

VirtualListBox::VirtualListBox() : ListBox(new VirtualLayout()) {}

void VirtualListBox::SetDataProvider(VirtualListInterface* provider) {
  mProvider = provider;
}

void VirtualListBox::SetElementHeight(int height) {
  mElementHeight = height;
}

int VirtualListBox::GetElementCount() const {
  return mProvider ? std::max(mProvider->GetElementCount(), 0) : 0;
}

// Starts at the present control count, so a second call only adds what is lacking and leaves the
// existing controls as they are. The limit is stored even without a provider, and Refresh uses it
// later.
void VirtualListBox::InitElement(int maxCount) {
  mMaxElementCount = maxCount;
  if (!mProvider) return;
  const int wanted = std::min(GetElementCount(), maxCount);
  for (int i = GetCount(); i < wanted; ++i) {
    Control* element = mProvider->CreateElement();
    if (!element) break;
    Add(element);
    mProvider->FillElement(element, i);
  }
}

void VirtualListBox::Refresh() {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  const int count = GetElementCount();
  const int before = GetCount();
  if (before > count) {
    // Controls carry no fixed data item, so it does not matter which ones go; the survivors are
    // filled again below.
    for (int i = 0; i < before - count && GetCount() > 0; ++i) RemoveAt(0);
  } else if (before < count && mProvider) {
    const int wanted = std::min(count, mMaxElementCount);
    for (int i = before; i < wanted; ++i) {
      Control* element = mProvider->CreateElement();
      // CreateElement is provider code and may destroy the box, so the flag is checked before any
      // member is used again.
      if (alive.expired()) return;
      if (!element) break;
      // Added without content; the placing pass or the fill loop below writes the data item.
      Add(element);
    }
  }
  if (GetCount() < count) {
    if (count > 0) {
      ReArrangeChild(true);
      if (alive.expired()) return;
      Arrange();
    }
    return;
  }
  // Every data item has a control: an ordinary list.
  if (before == mMaxElementCount) {
    // The test uses the count from before the change: a box that was at its limit may still have
    // its controls placed for a scrolled view, so the layout puts them in order again.
    GetLayout()->ArrangeChild(GetItems(), GetPaddingPos());
  }
  for (int k = 0; k < GetCount() && mProvider; ++k) {
    mProvider->FillElement(GetItemAt(k), k);
    if (alive.expired()) return;
  }
}

void VirtualListBox::OnArrowKeyDown(wchar_t /*key*/) {}

void VirtualListBox::OnArrowKeyUp(wchar_t /*key*/) {}

// An index outside the data still moves the control but leaves its content untouched.
void VirtualListBox::PlaceAndFill(Control* control, int rowTop, int index, int count) {
  control->SetPos(RECT{mItemRect.left, rowTop, mItemRect.right, rowTop + mElementHeight});
  if (index >= 0 && index < count && mProvider) mProvider->FillElement(control, index);
}

void VirtualListBox::LayoutDownwards(int firstIndex, int top) {
  const int count = GetElementCount();
  const std::vector<Control*> controls = GetItems();
  for (size_t k = 0; k < controls.size(); ++k) {
    const int offset = static_cast<int>(k);
    PlaceAndFill(controls[k], top + offset * mElementHeight, firstIndex + offset, count);
  }
}

// Splits the controls at p. With 15 controls and a view of 10 rows, p is 15 - 10 - 1 = 4: controls
// 0 to 3 take the four rows above firstIndex, and controls 4 to 14 start at top. The division
// needs a positive row height, which ReArrangeChild checks first.
void VirtualListBox::LayoutUpwards(int firstIndex, int top) {
  const int count = GetElementCount();
  const std::vector<Control*> controls = GetItems();
  const int n = static_cast<int>(controls.size());
  const int rows = (mItemRect.bottom - mItemRect.top) / mElementHeight;
  // Controls 0 .. p-1 wait above the view.
  const int p = std::clamp(n - rows - 1, 0, n);
  for (int k = p - 1, index = firstIndex - 1; k >= 0; --k, --index) {
    const int rowTop = top - (p - k) * mElementHeight;
    if (index < 0) {
      controls[k]->SetPos(RECT{mItemRect.left, rowTop, mItemRect.right, rowTop + mElementHeight});
      continue;
    }
    PlaceAndFill(controls[k], rowTop, index, count);
  }
  for (int k = p, index = firstIndex; k < n; ++k, ++index) {
    PlaceAndFill(controls[k], top + (k - p) * mElementHeight, index, count);
  }
}

void VirtualListBox::ReArrangeChild(bool force) {
  // Without a row height there are no rows to place.
  if (mElementHeight <= 0) return;
  const int y = GetScrollPos().cy;
  // Rounds down to a whole row: with y 95 and height 30, first is 3 and top lies 90 below the
  // box's top.
  const int first = y / mElementHeight;
  const int top = mItemRect.top + first * mElementHeight;
  if (!force) {
    // The first unforced call always places the controls, since their rectangles mean nothing to
    // the coverage tests below yet.
    if (!mArrangedOnce) {
      mArrangedOnce = true;
      LayoutUpwards(first, top);
      return;
    }
    const int controls = GetCount();
    if (controls <= 0 || GetElementCount() <= controls) return;
    if (mItemRect.right - mItemRect.left <= 0) return;
    if (y >= mOldScrollY) {
      // Subtracting y turns the content coordinate into a view one; zero or more means the last
      // control still reaches the bottom edge.
      if (GetItemAt(controls - 1)->GetPos().bottom - mItemRect.bottom - y >= 0) return;
      LayoutDownwards(first, top);
      return;
    }
    if (y >= GetItemAt(0)->GetPos().top - mItemRect.top) return;
  }
  LayoutUpwards(first, top);
}

void VirtualListBox::SetScrollPos(SIZE pos) {
  // Read before the base class moves the view; ReArrangeChild compares it with the new position to
  // tell the scroll direction.
  mOldScrollY = GetScrollPos().cy;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  ListBox::SetScrollPos(pos);
  if (alive.expired()) return;
  if (GetCount() < GetElementCount()) ReArrangeChild(false);
}

void VirtualListBox::SetPos(RECT rect) {
  const RECT old = mItemRect;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  ListBox::SetPos(rect);
  if (alive.expired()) return;
  if (!::EqualRect(&old, &mItemRect) && GetCount() < GetElementCount()) ReArrangeChild(true);
}

void VirtualListBox::RemoveAll() {
  ListBox::RemoveAll();
  internal::ResetVerticalScroll(this);
  mOldScrollY = 0;
  // New controls have no valid place, so the next unforced pass must not rely on the coverage
  // tests.
  mArrangedOnce = false;
}

bool VirtualListBox::HandleMessage(EventArgs& args) {
  bool result = true;
  if (internal::HandleVirtualBoxEvent(this, args, &result)) return result;
  return ListBox::HandleMessage(args);
}

}  // namespace ui

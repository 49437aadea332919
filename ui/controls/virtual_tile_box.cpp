/*
 * Keeps a limited set of tile controls bound to the data items at the top of the view. The layout
 * decides how many controls are needed and places and fills them; the box creates or removes them
 * in Refresh and decides after a scroll whether a new pass is due. The provider's two
 * notifications come back into the box as a count change or a range of changed items. Provider
 * code may destroy the box or the provider, so weak flags are checked between such calls.
 */
#include "ui/controls/virtual_tile_box.h"

#include <algorithm>

#include "ui/controls/virtual_box_support.h"

namespace ui {

VirtualTileBox::VirtualTileBox() : VirtualTileBox(new VirtualTileLayout()) {}

VirtualTileBox::VirtualTileBox(VirtualTileLayout* layout) : ListBox(layout) {}

VirtualTileLayout* VirtualTileBox::GetTileLayout() const {
  // The cast is unchecked and relies on both constructors passing a VirtualTileLayout; a layout of
  // another type must not be put in its place.
  return static_cast<VirtualTileLayout*>(GetLayout());
}

void VirtualTileBox::SetDataProvider(VirtualTileInterface* provider) {
  mProvider = provider;
  // An empty weak pointer counts as expired, so after a null provider GetDataProvider returns
  // null.
  mProviderAlive.reset();
  if (!provider) return;
  mProviderAlive = provider->ObtainWeakFlag();
  provider->SetNotifyCallbacks(
      ToWeakCallback([this](int start, int end) { OnModelDataChanged(start, end); }),
      ToWeakCallback([this]() { OnModelCountChanged(); }));
}

VirtualTileInterface* VirtualTileBox::GetDataProvider() const {
  // A page that destroyed its provider first leaves no dangling pointer here.
  return mProviderAlive.expired() ? nullptr : mProvider;
}

int VirtualTileBox::GetElementCount() const {
  VirtualTileInterface* provider = GetDataProvider();
  return provider ? std::max(provider->GetElementCount(), 0) : 0;
}

void VirtualTileBox::Refresh() {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  VirtualTileLayout* layout = GetTileLayout();
  // Comes first because it may also recompute the columns, on which the top index and the layout
  // pass depend.
  mMaxItemCount = layout->CalcMaxItemCount();
  const int count = GetElementCount();
  const int existing = GetCount();
  if (existing > count) {
    // Only controls in excess of the data are removed. A view that became smaller keeps its
    // surplus controls.
    for (int i = 0; i < existing - count && GetCount() > 0; ++i) RemoveAt(0);
  } else if (existing < count) {
    const int wanted = std::min(count, mMaxItemCount);
    for (int i = existing; i < wanted; ++i) {
      // Fetched anew on each pass, because the previous CreateElement may have ended the
      // provider's life.
      VirtualTileInterface* provider = GetDataProvider();
      Control* element = provider ? provider->CreateElement() : nullptr;
      if (alive.expired()) return;
      if (!element) break;
      Add(element);
    }
  }
  if (count > 0) {
    layout->LayoutChild();
    if (alive.expired()) return;
    Arrange();
  }
}

void VirtualTileBox::OnArrowKeyDown(wchar_t /*key*/) {}

void VirtualTileBox::OnArrowKeyUp(wchar_t /*key*/) {}

int VirtualTileBox::GetTopElementIndex() const {
  // Rows follow one another at the row pitch (the item height and the child
  // margin), in a single column as in several.
  const VirtualTileLayout* layout = GetTileLayout();
  // The division drops the partial row before the columns are multiplied in, so the result is the
  // first item of a row: scroll 250, pitch 110 and 3 columns give 2 * 3 = 6.
  return GetScrollPos().cy / layout->GetRowPitch() * layout->GetEffectiveColumns();
}

// Tests the item's place in the grid, not a control's rectangle. With 3 columns, pitch 110 and
// height 100, item 7 is in row 2 and spans 220 to 320; a view of height 300 scrolled to 200 ends
// at 500 and contains it.
bool VirtualTileBox::IsElementDisplay(int index) const {
  if (index < 0) return false;
  const VirtualTileLayout* layout = GetTileLayout();
  const int top = index / layout->GetEffectiveColumns() * layout->GetRowPitch();
  const int scroll = GetScrollPos().cy;
  if (top < scroll) return false;
  return top + layout->GetItemSize().cy <= scroll + (mItemRect.bottom - mItemRect.top);
}

void VirtualTileBox::ReArrangeChild(bool force) {
  VirtualTileLayout* layout = GetTileLayout();
  // mForceArrange stays set after a count change until RemoveAll, so until then each call lays the
  // controls out.
  if (force || mForceArrange) {
    layout->LayoutChild();
    return;
  }
  if (!mArrangedOnce) {
    mArrangedOnce = true;
    layout->LayoutChild();
    return;
  }
  const int controls = GetCount();
  // With a control for each data item, a scroll has nothing to bind again.
  if (controls <= 0 || GetElementCount() <= controls) return;
  if (mItemRect.right - mItemRect.left <= 0) return;
  // Child k must show data item top + k, as the pages read a selection: a
  // scroll that moved the top index binds the controls again even while
  // they still cover the view.
  if (GetTopElementIndex() != mBoundTopIndex) {
    layout->LayoutChild();
    return;
  }
  const int y = GetScrollPos().cy;
  if (y >= mOldScrollY) {
    // Scrolling down: nothing while the last control still reaches the
    // view's bottom.
    if (GetItemAt(controls - 1)->GetPos().bottom - mItemRect.bottom - y >= 0) return;
  } else if (y >= GetItemAt(0)->GetPos().top - mItemRect.top) {
    return;
  }
  layout->LayoutChild();
}

void VirtualTileBox::SetScrollPos(SIZE pos) {
  // Must be saved before the base class changes the position, or ReArrangeChild could not tell
  // down from up.
  mOldScrollY = GetScrollPos().cy;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  ListBox::SetScrollPos(pos);
  if (alive.expired()) return;
  ReArrangeChild(false);
}

void VirtualTileBox::SetPos(RECT rect) {
  const RECT old = mItemRect;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  ListBox::SetPos(rect);
  if (alive.expired()) return;
  // A new size can change both the column count and the number of controls needed, so laying out
  // alone would not do.
  if (!::EqualRect(&old, &mItemRect)) Refresh();
}

void VirtualTileBox::RemoveAll() {
  ListBox::RemoveAll();
  internal::ResetVerticalScroll(this);
  mOldScrollY = 0;
  mArrangedOnce = false;
  mForceArrange = false;
}

void VirtualTileBox::OnModelCountChanged() {
  mForceArrange = true;
  Refresh();
}

void VirtualTileBox::OnModelDataChanged(int start, int end) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  for (int i = start; i <= end; ++i) {
    if (!IsElementDisplay(i)) continue;
    // Child k shows item top + k: with top index 6, item 8 is in child 2. The top index is read on
    // each pass because FillElement may scroll the box.
    const int position = i - GetTopElementIndex();
    Control* control = position >= 0 ? GetItemAt(position) : nullptr;
    VirtualTileInterface* provider = GetDataProvider();
    if (!control || !provider) continue;
    provider->FillElement(control, i);
    if (alive.expired()) return;
  }
}

bool VirtualTileBox::HandleMessage(EventArgs& args) {
  bool result = true;
  if (internal::HandleVirtualBoxEvent(this, args, &result)) return result;
  return ListBox::HandleMessage(args);
}

}  // namespace ui

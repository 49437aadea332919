/*
 * Computes the grid of a virtual tile box and binds its controls to data items. CalcMaxItemCount
 * settles the column count, which the height, the top index and LayoutChild then use, so the box
 * calls it before a new layout pass. ArrangeChild reports a height for all the data, while
 * LayoutChild handles just the existing controls, from the scroll position downwards.
 */
#include "ui/controls/virtual_tile_layout.h"

#include <algorithm>

#include "ui/controls/virtual_tile_box.h"
#include "ui/core/attribute_util.h"

namespace ui {

VirtualTileLayout::VirtualTileLayout() {
  mColumns = -1;
  mItemSize = SIZE{0, 0};
}

VirtualTileBox* VirtualTileLayout::GetOwnerBox() const {
  return dynamic_cast<VirtualTileBox*>(mOwner);
}

int VirtualTileLayout::GetRowPitch() const {
  // The lower limit matters because the pitch is a divisor here and in the box, and the item size
  // starts at 0.
  return std::max<int>(1, mItemSize.cy + mChildMargin);
}

bool VirtualTileLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"column") {
    const int columns = ParseIntAttribute(value);
    if (columns >= 1) {
      mColumns = columns;
      mAutoColumns = false;
      if (mOwner) mOwner->Arrange();
    } else {
      // The old column count stays in use until CalcMaxItemCount runs next.
      mAutoColumns = true;
    }
    return true;
  }
  return TileLayout::SetAttribute(name, value);
}

int VirtualTileLayout::GetElementsHeight(int count) {
  const int columns = GetEffectiveColumns();
  if (count < columns && count != -1) return mItemSize.cy + mChildMargin;
  if (count < 0) {
    VirtualTileBox* box = GetOwnerBox();
    count = box ? box->GetElementCount() : 0;
  }
  if (count <= 0) return 0;
  // Rounds up to whole rows. Ten items in 3 columns make 4 rows; with height 100 and margin 10 the
  // result is 3 * 10 + 5 * 100 = 530.
  const int rows = count / columns + (count % columns != 0 ? 1 : 0);
  return (rows - 1) * mChildMargin + (rows + 1) * mItemSize.cy;
}

int VirtualTileLayout::CalcMaxItemCount() {
  if (!mOwner) return 0;
  const RECT rect = mOwner->GetPaddingPos();
  if (mAutoColumns && mItemSize.cx > 0) {
    mColumns = (rect.right - rect.left) / (mChildMargin / 2 + mItemSize.cx);
  }
  // No column fits (or none was ever set): one column.
  if (mColumns < 1) mColumns = 1;
  // A view of height 330 with pitch 110 gives 3 + 1 = 4 rows, so 3 columns need 12 controls.
  const int rows = (rect.bottom - rect.top) / GetRowPitch() + 1;
  return std::max(rows, 1) * mColumns;
}

void VirtualTileLayout::LayoutChild() {
  VirtualTileBox* box = GetOwnerBox();
  if (!box) return;
  const RECT rect = box->GetPaddingPos();
  const int columns = GetEffectiveColumns();
  int x = rect.left;
  int y = rect.top + box->GetScrollPos().cy;
  int index = box->GetTopElementIndex();
  // Recorded before the provider runs, since the loop below can return early.
  box->SetBoundTopIndex(index);
  const int count = box->GetElementCount();
  VirtualTileInterface* provider = box->GetDataProvider();
  const std::weak_ptr<nbase::WeakFlag> alive = box->ObtainWeakFlag();
  // The provider may change the children while filling them: walk a copy.
  const std::vector<Control*> children = box->GetItems();
  int number = 0;
  for (Control* child : children) {
    // A child missing from the box was removed during an earlier fill, so the pass stops before
    // using its pointer.
    if (box->GetItemIndex(child) < 0) break;
    child->SetPos(RECT{x, y, x + mItemSize.cx, y + mItemSize.cy});
    // Controls past the data are hidden: with 12 controls, top index 96 and 100 items, four are
    // filled and eight hidden. They are shown again once an item falls to them.
    if (index < count && provider) {
      if (!child->IsVisible()) child->SetFadeVisible(true);
      provider->FillElement(child, index);
    } else if (child->IsVisible()) {
      child->SetFadeVisible(false);
    }
    if (alive.expired()) return;
    ++index;
    ++number;
    if (number % columns == 0) {
      x = rect.left;
      y += mItemSize.cy + mChildMargin;
    } else {
      x += mItemSize.cx + mChildMargin;
    }
  }
}

SIZE VirtualTileLayout::ArrangeChild(const std::vector<Control*>& /*items*/, RECT rect) {
  const SIZE size = {rect.right - rect.left,
                     std::max<LONG>(rect.bottom - rect.top, GetElementsHeight(-1))};
  LayoutChild();
  return size;
}

SIZE VirtualTileLayout::AjustSizeByChild(const std::vector<Control*>& /*items*/,
                                         SIZE available) {
  SIZE size = {0, 0};
  // The qualified call runs Control's own estimate, not an override in the box.
  if (mOwner) size = mOwner->Control::EstimateSize(available);
  if (size.cx == kSizeAuto || size.cx == 0) {
    const int columns = GetEffectiveColumns();
    // Margins lie only between tiles: 3 columns of width 100 with margin 10 need 320.
    size.cx = columns * mItemSize.cx + (columns - 1) * mChildMargin;
  }
  return size;
}

}  // namespace ui

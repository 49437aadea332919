/*
 * Places visible children row by row in columns of nearly equal width, each centred in its cell,
 * with every row as tall as its tallest child needs. ArrangeChild does the placing in a given
 * rectangle, while AjustSizeByChild estimates the height beforehand from a row count and one
 * child's fixed height. Both derive mColumns from the item width when one is set, and the setters
 * ask the owner to arrange again.
 */
#include "ui/core/tile_layout.h"

#include <algorithm>

#include "ui/core/attribute_util.h"
#include "ui/core/box.h"

namespace ui {

bool TileLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"itemsize") {
    SetItemSize(ParseSizeAttribute(value), true);
    return true;
  }
  if (name == L"columns") {
    SetColumns(ParseIntAttribute(value));
    return true;
  }
  return Layout::SetAttribute(name, value);
}

void TileLayout::SetItemSize(SIZE size, bool needDpiScale) {
  if (needDpiScale) {
    size.cx = ScaleDpi(size.cx);
    size.cy = ScaleDpi(size.cy);
  }
  // Compared after scaling, because mItemSize holds scaled values; an unchanged size causes no new
  // arrangement.
  if (size.cx == mItemSize.cx && size.cy == mItemSize.cy) return;
  mItemSize = size;
  if (mOwner) mOwner->Arrange();
}

void TileLayout::SetColumns(int columns) {
  if (columns < 1) return;
  mColumns = columns;
  if (mOwner) mOwner->Arrange();
}

SIZE TileLayout::ArrangeChild(const std::vector<Control*>& items, RECT rect) {
  const int width = rect.right - rect.left;
  // An item width overrides the number from SetColumns: width 100 with items of 30 gives 3
  // columns. A box narrower than one item gives 0, which the next line raises to 1 before it is
  // used as a divisor.
  if (mItemSize.cx >= 1) mColumns = width / mItemSize.cx;
  if (mColumns <= 0) mColumns = 1;

  // The first cells of each row absorb the spare pixels, one each.
  const int cellWidth = width / mColumns;
  // Width 100 in 3 columns gives cells of 33 and 1 spare pixel, so the columns are 34, 33 and 33
  // wide and fill the row exactly.
  const int spareStart = width - cellWidth * mColumns;
  auto columnWidth = [&](int column) { return cellWidth + (column < spareStart ? 1 : 0); };
  const int halfMargin = mChildMargin / 2;
  // Width a child may take in a column, less its margins and the child margin
  // (half of it at the row's outer edges).
  auto usableWidth = [&](int column, const Control* child) {
    const RECT margin = child->GetMargin();
    const bool outer = column == 0 || column == mColumns - 1;
    return columnWidth(column) - margin.left - margin.right - (outer ? halfMargin : mChildMargin);
  };

  int rowTop = rect.top;
  int cellLeft = rect.left;
  int rowHeight = 0;
  int index = 0;
  bool placedAny = false;
  int placedBottom = rect.top;
  for (size_t i = 0; i < items.size(); ++i) {
    Control* child = items[i];
    if (!child->IsVisible()) continue;
    // Floating children are placed on their own and take no cell, so index does not advance.
    if (child->IsFloat()) {
      SetFloatPos(child, rect);
      continue;
    }
    const int column = index % mColumns;
    const int cellRight = cellLeft + columnWidth(column);

    if (column == 0) {
      // The row is as tall as its tallest child.
      rowHeight = 0;
      int probeColumn = 0;
      // Looks ahead over the children that will fill this row, skipping hidden and floating ones
      // just as the outer loop does. The height must be known before the first child is placed,
      // since each is centred in it.
      for (size_t j = i; j < items.size() && probeColumn < mColumns; ++j) {
        Control* probe = items[j];
        if (!probe->IsVisible() || probe->IsFloat()) continue;
        const int probeWidth = ClampWidthToBounds(usableWidth(probeColumn, probe), probe);
        // The large height leaves the child free to report the height it needs at this width.
        const SIZE size = probe->EstimateSize(SIZE{probeWidth, 9999});
        const RECT margin = probe->GetMargin();
        const int cy = ClampHeightToBounds(size.cy, probe);
        rowHeight = std::max<int>(rowHeight, margin.top + margin.bottom + cy);
        ++probeColumn;
      }
    }

    const RECT margin = child->GetMargin();
    const int x0 = cellLeft + halfMargin + margin.left;
    const int x1 = cellRight - halfMargin - margin.right;
    const int y0 = rowTop + margin.top;
    const int y1 = rowTop + rowHeight;
    SIZE size = child->EstimateSize(SIZE{x1 - x0, y1 - y0});
    // A stretching child takes the whole space of the cell; its own minimum and maximum are
    // applied afterwards, so they still win.
    if (size.cx == kSizeStretch) size.cx = x1 - x0;
    if (size.cy == kSizeStretch) size.cy = y1 - y0;
    size.cx = ClampWidthToBounds(size.cx, child);
    size.cy = ClampHeightToBounds(size.cy, child);

    // Centres the child: between x0 = 10 and x1 = 60, a width of 30 gives left 20 and right 50.
    const int left = (x0 + x1 - size.cx) / 2;
    const int top = (y0 + y1 - size.cy) / 2;
    child->SetPos(RECT{left, top, left + size.cx, top + size.cy});
    placedAny = true;
    // Recorded without the gap below the row, so the height returned ends at the last row used.
    placedBottom = rowTop + rowHeight;

    ++index;
    if (index % mColumns == 0) {
      cellLeft = rect.left;
      rowTop += rowHeight + mChildMargin;
      rowHeight = 0;
    } else {
      cellLeft = cellRight;
    }
  }
  return SIZE{width, placedAny ? placedBottom - rect.top : 0};
}

SIZE TileLayout::AjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  SIZE size = {0, 0};
  if (mOwner) size.cx = mOwner->Control::EstimateSize(available).cx;
  // No rectangle is given at this stage, so the columns come from the owner's fixed width.
  if (mItemSize.cx >= 1 && mOwner) mColumns = mOwner->GetFixedWidth() / mItemSize.cx;
  if (mColumns < 1) mColumns = 1;

  int visible = 0;
  const Control* first = nullptr;
  for (Control* child : items) {
    if (!child->IsVisible()) continue;
    if (!first) first = child;
    ++visible;
  }
  if (visible == 0) return size;
  // Rounds up so that a part-filled row counts: 7 children in 3 columns need 3 rows.
  const int rows = (visible + mColumns - 1) / mColumns;
  // The first visible child's fixed height stands for every row. With 3 rows, height 40 and child
  // margin 5 this is 10 + 120 = 130, plus the padding.
  size.cy = (rows - 1) * mChildMargin + rows * first->GetFixedHeight() + mPadding.top +
            mPadding.bottom;
  return size;
}

}  // namespace ui

/*
 * Arranges and measures children in a row or a column with one shared algorithm. Axis translates
 * between main and cross directions and real coordinates, so neither function handles width and
 * height separately. ArrangeLinear first sums what the fixed children take, then divides the rest
 * among the stretching ones while placing them; AdjustLinear only measures. Both leave invisible
 * and floating children out of the sums.
 */
#include "ui/core/linear_layout.h"

#include <algorithm>

#include "ui/core/control.h"
#include "ui/core/layout.h"

namespace ui::internal {

namespace {

// Views of sizes, rectangles and margins along the main and cross axes.
struct Axis {
  bool vertical;

  int Main(SIZE s) const { return vertical ? s.cy : s.cx; }
  int Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
  int MainBefore(const RECT& r) const { return vertical ? r.top : r.left; }
  int MainAfter(const RECT& r) const { return vertical ? r.bottom : r.right; }
  int CrossBefore(const RECT& r) const { return vertical ? r.left : r.top; }
  int CrossAfter(const RECT& r) const { return vertical ? r.right : r.bottom; }
  SIZE MakeSize(int main, int cross) const {
    return vertical ? SIZE{cross, main} : SIZE{main, cross};
  }
  RECT MakeRect(int main0, int cross0, int main1, int cross1) const {
    // RECT is ordered left, top, right, bottom, so a column swaps each pair: MakeRect(10, 5, 40,
    // 105) gives left 5, top 10, right 105, bottom 40.
    return vertical ? RECT{cross0, main0, cross1, main1} : RECT{main0, cross0, main1, cross1};
  }
  int ClampMain(int value, const Control* c) const {
    return vertical ? ClampHeightToBounds(value, c) : ClampWidthToBounds(value, c);
  }
  int ClampCross(int value, const Control* c) const {
    return vertical ? ClampWidthToBounds(value, c) : ClampHeightToBounds(value, c);
  }
  // 0 at the start, 1 centred, 2 at the end of the cross axis.
  int CrossAlign(const Control* c) const {
    return vertical ? static_cast<int>(c->GetHorAlignType())
                    : static_cast<int>(c->GetVerAlignType());
  }
};

}  // namespace

SIZE ArrangeLinear(const std::vector<Control*>& items, RECT rect, int childMargin,
                   bool vertical) {
  const Axis axis{vertical};
  const SIZE extent = {rect.right - rect.left, rect.bottom - rect.top};
  const int mainExtent = axis.Main(extent);
  const int crossExtent = axis.Cross(extent);

  // Pass 1: what the fixed children take, and how many stretch.
  int fixed = 0;
  int stretchCount = 0;
  int count = 0;
  for (Control* child : items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const int size = axis.Main(child->EstimateSize(extent));
    const RECT margin = child->GetMargin();
    ++count;
    // Margins of stretching children count as fixed too, because only the space outside all
    // margins is shared out.
    fixed += axis.MainBefore(margin) + axis.MainAfter(margin);
    if (size == kSizeStretch) {
      ++stretchCount;
    } else {
      fixed += axis.ClampMain(size, child);
    }
  }
  fixed += childMargin * std::max(count - 1, 0);

  int share = 0;
  int remainder = 0;
  if (stretchCount > 0) {
    // An extent of 400 with 98 fixed and three stretching children gives a share of 100 and a
    // remainder of 2, so pass 2 makes them 101, 101 and 100. If the fixed part is larger than the
    // extent, the share is 0 and the remainder negative, which hands out no extra pixels.
    share = std::max(0, (mainExtent - fixed) / stretchCount);
    remainder = mainExtent - share * stretchCount - fixed;
  }

  // Pass 2: place them.
  const int crossStart = axis.CrossBefore(rect);
  const int crossEnd = axis.CrossAfter(rect);
  int position = axis.MainBefore(rect);
  int remaining = mainExtent;
  int neededMain = 0;
  int neededCross = 0;
  for (Control* child : items) {
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      // A floating child is placed in the whole rectangle and moves neither position nor
      // remaining, so its place in the list does not shift the others.
      Layout::SetFloatPos(child, rect);
      continue;
    }
    const RECT margin = child->GetMargin();
    remaining -= axis.MainBefore(margin);
    // Unlike pass 1, which offers the full extent, this estimate sees only what earlier children
    // and this child's leading margin have left.
    const SIZE size = child->EstimateSize(axis.MakeSize(remaining, crossExtent));

    int main = axis.Main(size);
    if (main == kSizeStretch) {
      main = share;
      if (remainder > 0) {
        ++main;
        --remainder;
      }
    }
    main = axis.ClampMain(main, child);

    int cross = axis.Cross(size);
    if (cross == kSizeStretch) cross = crossExtent - axis.CrossBefore(margin) - axis.CrossAfter(margin);
    // Margins wider than the box would make a stretched size negative, so it is raised to 0 before
    // the child's own bounds apply.
    cross = axis.ClampCross(std::max(cross, 0), child);

    int cross0 = crossStart + axis.CrossBefore(margin);
    if (axis.CrossAlign(child) == 2) {
      cross0 = crossEnd - axis.CrossAfter(margin) - cross;
    } else if (axis.CrossAlign(child) == 1) {
      // Centres between the margins, not in the full box: from 10 to 110 with a leading margin of
      // 10 and a size of 40, the child starts at 45, with 25 free on each side.
      cross0 = (axis.CrossBefore(margin) + crossEnd - axis.CrossAfter(margin) - cross -
                crossStart) / 2 + crossStart;
    }
    const int main0 = position + axis.MainBefore(margin);
    child->SetPos(axis.MakeRect(main0, cross0, main0 + main, cross0 + cross));

    // This also adds a gap after the last child, but nothing reads position after that; the
    // returned size counts only the gaps between children.
    position += axis.MainBefore(margin) + main + axis.MainAfter(margin) + childMargin;
    neededMain += axis.MainBefore(margin) + main + axis.MainAfter(margin);
    remaining -= main + axis.MainAfter(margin) + childMargin;
    neededCross = std::max(neededCross, cross);
  }
  return axis.MakeSize(neededMain + childMargin * std::max(count - 1, 0), neededCross);
}

SIZE AdjustLinear(const std::vector<Control*>& items, SIZE available, int childMargin,
                  const RECT& padding, bool vertical) {
  const Axis axis{vertical};
  int main = 0;
  int cross = 0;
  int count = 0;
  for (Control* child : items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const SIZE estimate = child->EstimateSize(available);
    const RECT margin = child->GetMargin();
    main += axis.ClampMain(axis.Main(estimate), child) + axis.MainBefore(margin) +
            axis.MainAfter(margin);
    // The cross size is that of the largest child with its margins, not a sum; padding is added
    // once, after the loop.
    cross = std::max(cross, axis.ClampCross(axis.Cross(estimate), child) +
                                axis.CrossBefore(margin) + axis.CrossAfter(margin));
    ++count;
  }
  // Two children 30 and 20 high in a column, with a gap of 5 and padding of 10 above and below,
  // need 30 + 20 + 5 + 20 = 75.
  if (count >= 2) main += childMargin * (count - 1);
  main += axis.MainBefore(padding) + axis.MainAfter(padding);
  cross += axis.CrossBefore(padding) + axis.CrossAfter(padding);
  return axis.MakeSize(main, cross);
}

}  // namespace ui::internal

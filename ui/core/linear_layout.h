// The arithmetic shared by the vertical and the horizontal layout: one
// implementation along a main axis (heights for VLayout, widths for HLayout)
// with the other as the cross axis.
#pragma once

#include <windows.h>

#include <vector>

namespace ui {

class Control;

namespace internal {

// Stacks the visible, non-float children along the main axis; stretch sizes
// share what is left (the first absorb the rounding remainder) and float
// children are placed on their own in the whole rectangle.
SIZE ArrangeLinear(const std::vector<Control*>& items, RECT rect, int childMargin, bool vertical);

// Sum along the main axis, maximum across, plus child margins and padding.
SIZE AdjustLinear(const std::vector<Control*>& items, SIZE available, int childMargin,
                  const RECT& padding, bool vertical);

}  // namespace internal
}  // namespace ui

/*
 * Hands both layout passes to the shared linear layout code; only the size pass also gives it the
 * padding.
 */
#include "ui/core/vlayout.h"

#include "ui/core/linear_layout.h"

namespace ui {

SIZE VLayout::ArrangeChild(const std::vector<Control*>& items, RECT rect) {
  return internal::ArrangeLinear(items, rect, mChildMargin, true);
}

SIZE VLayout::AjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  return internal::AdjustLinear(items, available, mChildMargin, mPadding, true);
}

}  // namespace ui

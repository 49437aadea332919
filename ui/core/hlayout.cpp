#include "ui/core/hlayout.h"

#include "ui/core/linear_layout.h"

namespace ui {

SIZE HLayout::ArrangeChild(const std::vector<Control*>& items, RECT rect) {
  return internal::ArrangeLinear(items, rect, mChildMargin, false);
}

SIZE HLayout::AjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  return internal::AdjustLinear(items, available, mChildMargin, mPadding, false);
}

}  // namespace ui

#pragma once

#include "ui/core/layout.h"

namespace ui {

// Places the children left to right; stretch widths share what is left.
class HLayout : public Layout {
 public:
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rect) override;
  SIZE AjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;
};

}  // namespace ui

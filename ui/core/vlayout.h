#pragma once

#include "ui/core/layout.h"

namespace ui {

// Stacks the children top to bottom; stretch heights share what is left.
class VLayout : public Layout {
 public:
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rect) override;
  SIZE AjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;
};

}  // namespace ui

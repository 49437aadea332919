#pragma once

#include "ui/core/box.h"
#include "ui/core/hlayout.h"

namespace ui {

// A box that places its children left to right.
class HBox : public Box {
 public:
  HBox() : Box(new HLayout()) {}
};

}  // namespace ui

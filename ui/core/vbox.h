#pragma once

#include "ui/core/box.h"
#include "ui/core/vlayout.h"

namespace ui {

// A box that stacks its children top to bottom; the program's pages derive
// from it.
class VBox : public Box {
 public:
  VBox() : Box(new VLayout()) {}
};

}  // namespace ui

#pragma once

#include "ui/core/box.h"
#include "ui/core/tile_layout.h"

namespace ui {

// A box that places its children in a grid of equal cells.
class TileBox : public Box {
 public:
  TileBox() : Box(new TileLayout()) {}
};

}  // namespace ui

#pragma once

#include "ui/core/layout.h"

namespace ui {

// A grid of equal cells: a fixed number of columns, or as many cells of the
// item width as fit.
class TileLayout : public Layout {
 public:
  bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rect) override;
  SIZE AjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;

  SIZE GetItemSize() const { return mItemSize; }
  void SetItemSize(SIZE size, bool needDpiScale = true);
  int GetColumns() const { return mColumns; }
  // Values below 1 are ignored.
  void SetColumns(int columns);

 protected:
  int mColumns = 1;
  SIZE mItemSize = {0, 0};
};

}  // namespace ui

// The grid of a virtual tile box: equal tiles of the item size in a number
// of columns (recomputed from the box's width while auto-columns is on), the
// content height of every data item, and the binding of the box's item
// controls to the data items from the top of the view. UI thread only.
#pragma once

#include "ui/core/tile_layout.h"

namespace ui {

class VirtualTileBox;

class VirtualTileLayout : public TileLayout {
 public:
  // Columns -1 (none yet), item size 0 x 0, auto-columns on.
  VirtualTileLayout();

  // "column": 1 or more fixes the count (auto-columns off); less switches
  // auto-columns on. Other names go to the tile layout.
  bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // The rect's width and the larger of its height and every data item's
  // height (so the scroll range covers them); then binds the controls.
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rect) override;
  SIZE AjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;

  // Operations added after the layout's, in contract order.
  // Height of count data items (-1: all of them): one item height more than
  // their rows occupy; a count below the column count gives one row pitch.
  virtual int GetElementsHeight(int count);
  // Places every item control and fills it with its data item.
  virtual void LayoutChild();
  // How many item controls the view needs: its rows plus one, times the
  // columns (recomputed here while auto-columns is on).
  virtual int CalcMaxItemCount();

  bool IsAutoColumns() const { return mAutoColumns; }
  void SetAutoColumns(bool autoColumns) { mAutoColumns = autoColumns; }
  // The column count used for arithmetic: at least 1.
  int GetEffectiveColumns() const { return mColumns < 1 ? 1 : mColumns; }
  // Distance from one row of tiles to the next: at least 1.
  int GetRowPitch() const;

 private:
  VirtualTileBox* GetOwnerBox() const;

  bool mAutoColumns = true;
};

}  // namespace ui

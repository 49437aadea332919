// A list box whose items come from a data provider (ui::VirtualTileInterface)
// instead of the layout file ("VirtualTileBox"). It keeps only the item
// controls the view needs (its rows plus one row), lays them out as a grid
// of equal tiles (ui::VirtualTileLayout) and refills the same controls with
// other data items as the view scrolls. Child k is bound to data item
// GetTopElementIndex() + k. UI thread only.
#pragma once

#include <memory>

#include "ui/controls/list_box.h"
#include "ui/controls/virtual_tile_interface.h"
#include "ui/controls/virtual_tile_layout.h"

namespace ui {

class VirtualTileBox : public ListBox {
 public:
  // A box with a new VirtualTileLayout.
  VirtualTileBox();
  // Takes ownership of the layout.
  explicit VirtualTileBox(VirtualTileLayout* layout);

  // Overrides of the list and the scrollable box.
  void SetScrollPos(SIZE pos) override;
  void SetPos(RECT rect) override;
  void RemoveAll() override;
  bool HandleMessage(EventArgs& args) override;

  // Operations added after the list box's, in contract order.
  // Stores the provider (not owned) and registers the box's notifications
  // in it; the controls come with the next Refresh or count change.
  virtual void SetDataProvider(VirtualTileInterface* provider);
  // The provider; null when none was set or it has been destroyed.
  virtual VirtualTileInterface* GetDataProvider() const;
  // Brings the number of item controls in line with the data and lays them
  // out.
  virtual void Refresh();
  // Hooks for Up and Down, empty here.
  virtual void OnArrowKeyDown(wchar_t key);
  virtual void OnArrowKeyUp(wchar_t key);

  // Index of the data item the first item control shows.
  int GetTopElementIndex() const;
  // Whether a data item lies wholly inside the visible part.
  bool IsElementDisplay(int index) const;
  // Lays the controls out again after a scroll when they no longer cover
  // the view (always with force).
  void ReArrangeChild(bool force);
  int GetMaxItemCount() const { return mMaxItemCount; }
  // The provider's count; 0 without one.
  int GetElementCount() const;

  VirtualTileLayout* GetTileLayout() const;
  // The top index the last layout bound the controls from (set by the
  // layout); -1 before the first.
  int GetBoundTopIndex() const { return mBoundTopIndex; }
  void SetBoundTopIndex(int index) { mBoundTopIndex = index; }

 protected:
  void OnModelDataChanged(int start, int end);
  void OnModelCountChanged();

  VirtualTileInterface* mProvider = nullptr;  // not owned
  std::weak_ptr<nbase::WeakFlag> mProviderAlive;
  int mMaxItemCount = 0;
  int mOldScrollY = 0;
  int mBoundTopIndex = -1;
  bool mArrangedOnce = false;
  bool mForceArrange = false;
};

}  // namespace ui

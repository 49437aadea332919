// The one-column sibling of the virtual tile box ("VirtualListBox"): rows of
// one fixed height, a small set of reused item controls filled from a data
// provider (ui::VirtualListInterface), laid out by ui::VirtualLayout. The
// box needs a vertical scroll bar ("vscrollbar"). UI thread only.
#pragma once

#include <memory>

#include "ui/controls/list_box.h"
#include "ui/core/vlayout.h"

namespace ui {

// The provider of a virtual list box; owned by the caller.
class VirtualListInterface {
 public:
  virtual Control* CreateElement() = 0;
  virtual void FillElement(Control* control, int index) = 0;
  virtual int GetElementCount() = 0;
  virtual ~VirtualListInterface() = default;
};

class VirtualListBox;

// While the box has fewer controls than data items, the content is as high
// as every item and the box places its controls itself; otherwise the rows
// are an ordinary vertical layout.
class VirtualLayout : public VLayout {
 public:
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rect) override;
};

class VirtualListBox : public ListBox {
 public:
  // A box with a new VirtualLayout.
  VirtualListBox();

  void SetPos(RECT rect) override;
  bool HandleMessage(EventArgs& args) override;
  void RemoveAll() override;
  void SetScrollPos(SIZE pos) override;

  // Operations added after the list box's, in contract order.
  // Stores the provider (not owned); nothing else.
  virtual void SetDataProvider(VirtualListInterface* provider);
  virtual void SetElementHeight(int height);
  // Makes up to maxCount controls (as many as there are data items), filled
  // with the first data items.
  virtual void InitElement(int maxCount);
  // Follows a change of the data: controls removed or added, filled again.
  virtual void Refresh();
  virtual void OnArrowKeyDown(wchar_t key);
  virtual void OnArrowKeyUp(wchar_t key);

  VirtualListInterface* GetDataProvider() const { return mProvider; }
  int GetElementHeight() const { return mElementHeight; }
  int GetMaxElementCount() const { return mMaxElementCount; }
  // The provider's count; 0 without one.
  int GetElementCount() const;
  // Places the controls over the rows around the view after a scroll, when
  // they no longer cover it (always with force).
  void ReArrangeChild(bool force);

 private:
  // Controls from the top of the view downwards.
  void LayoutDownwards(int firstIndex, int top);
  // Controls above the view for the rows an upward scroll shows next, the
  // rest from the top of the view downwards.
  void LayoutUpwards(int firstIndex, int top);
  void PlaceAndFill(Control* control, int rowTop, int index, int count);

  VirtualListInterface* mProvider = nullptr;  // not owned
  int mElementHeight = 0;
  int mMaxElementCount = 0;
  int mOldScrollY = 0;
  bool mArrangedOnce = false;
};

}  // namespace ui

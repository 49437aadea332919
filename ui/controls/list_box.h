// A scrollable box of selectable rows (ui::ListContainerElement): one current
// selection, moved with the keys and, on request, the wheel; the selected row
// is scrolled into view and each change is reported with kEventSelect from
// the list (wParam the new index, lParam the previous one, -1 for none).
// "ListBox", "VListBox", "HListBox" and "TileListBox" are lists with a plain,
// vertical, horizontal and tile layout. UI thread only.
#pragma once

#include <string>

#include "ui/controls/list_owner.h"
#include "ui/controls/scrollable_box.h"

namespace ui {

class ListContainerElement;

class ListBox : public ScrollableBox, public IListOwner {
 public:
  // Takes ownership of the layout.
  explicit ListBox(Layout* layout);

  // Overrides of the box and the scrollable box.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool HandleMessage(EventArgs& args) override;
  bool HandleMessageTemplate(EventArgs& args) override;
  // Pushed and mouse-focused while enabled; stops the smooth scroll always.
  bool ButtonDown(EventArgs& args) override;
  bool SetItemIndex(Control* control, int index) override;
  bool Add(Control* control) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;

  // Operations added after the scrollable box's, in contract order.
  virtual bool ScrollItemToTopByName(const std::wstring& name);
  virtual Control* GetTopItem();

  // IListOwner.
  int GetCurSel() const override { return mCurSel; }
  bool SelectItem(int index, bool takeFocus = false, bool fireEvent = true) override;
  void EnsureVisible(const RECT& rect) override;
  void StopScroll() override { ScrollableBox::StopScroll(); }

  bool IsScrollSelect() const { return mScrollSelect; }
  void SetScrollSelect(bool scrollSelect) { mScrollSelect = scrollSelect; }

 protected:
  // Gives the rows from index on their positions again.
  void RenumberFrom(int index);
  // Selects what FindSelectable finds, taking the focus and reporting it.
  void SelectFound(int index, bool forward);

  bool mScrollSelect = false;
  int mCurSel = -1;
};

}  // namespace ui

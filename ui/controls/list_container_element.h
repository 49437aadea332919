// A row of a list: an option box that knows its position in the list and the
// list that owns it ("ListContainerElement"). Its own Selected only asks the
// list to select it; the list then selects and unselects its rows through the
// option's selection, which reports the rows' select and unselect events.
// The program's row classes derive from it. UI thread only.
#pragma once

#include "ui/controls/list_owner.h"
#include "ui/controls/option.h"
#include "ui/core/control_kinds.h"

namespace ui {

// Text style of a row: left, vertically centred, one line, ellipsis at the
// end, no clipping.
constexpr UINT kListRowTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP;

class ListContainerElement : public OptionTemplate<Box>, public SelectableListItem {
 public:
  ListContainerElement();

  // Asks the owner to select this row (enabled rows only); unselecting is
  // the list's business.
  void Selected(bool select, bool fireEvent = true) override;
  // A selected row that is hidden gives up the list's selection.
  void SetFadeVisible(bool visible) override;
  bool HandleMessage(EventArgs& args) override;

  int GetIndex() const { return mIndex; }
  void SetIndex(int index) { mIndex = index; }
  IListOwner* GetOwner() const { return mOwner; }
  void SetOwner(IListOwner* owner) { mOwner = owner; }

  // The option's own selection rule (what the list calls on its rows).
  void SetSelectedState(bool select, bool fireEvent) {
    OptionTemplate<Box>::Selected(select, fireEvent);
  }

 protected:
  int mIndex = -1;
  IListOwner* mOwner = nullptr;  // not owned
};

}  // namespace ui

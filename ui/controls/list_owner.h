// What a list row sees of the list that holds it.
#pragma once

#include <windows.h>

#include "ui/core/event_args.h"

namespace ui {

class IListOwner {
 public:
  virtual ~IListOwner() = default;

  // The order of these operations is part of the contract.
  // The current selection; -1 for none.
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool takeFocus = false, bool fireEvent = true) = 0;
  // The list's own event dispatch, so a row can hand an event to its list.
  virtual bool HandleMessageTemplate(EventArgs& args) = 0;
  // Scrolls so that a rectangle of the list's content coordinates is inside
  // the visible part.
  virtual void EnsureVisible(const RECT& rect) = 0;
  // Stops the list's smooth scroll.
  virtual void StopScroll() = 0;
};

}  // namespace ui

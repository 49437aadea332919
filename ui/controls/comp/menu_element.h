// A row of a pop-up menu ("MenuElement" in the menu's layouts): a list row
// that takes the mouse itself rather than letting its label or check box
// have it; a click handler may close the menu. UI thread only.
#pragma once

#include "ui/controls/list_container_element.h"

namespace roz_comp {

class CMenuElementUI : public ui::ListContainerElement {
 public:
  CMenuElementUI();

  // The control's button-up rule: a pushed row released inside itself is
  // activated (kEventClick, then selection), released outside it is not.
  // True when the row was activated.
  bool ButtonUp(ui::EventArgs& args) override;
};

}  // namespace roz_comp

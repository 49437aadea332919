#include "ui/controls/comp/menu_element.h"

#include <memory>

#include "ui/core/window.h"

namespace roz_comp {

CMenuElementUI::CMenuElementUI() {
  // The row, not its label or check box, receives the mouse.
  SetMouseChildEnabled(false);
}

bool CMenuElementUI::ButtonUp(ui::EventArgs& args) {
  // A click handler may close the menu; the window's flag is held for the
  // whole call so that it expires, if at all, only once the row is done.
  std::shared_ptr<nbase::WeakFlag> windowFlag;
  if (ui::Window* window = GetWindow()) windowFlag = window->ObtainWeakFlag().lock();
  return ListContainerElement::ButtonUp(args);
}

}  // namespace roz_comp

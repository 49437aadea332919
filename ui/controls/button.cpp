/*
 * Turns Space and Enter into a click event and a context-menu request into a menu event, both
 * carrying the window's last mouse position, and leaves other input to the label.
 */
#include "ui/controls/button.h"

#include "ui/core/control_host.h"

namespace ui {

template <typename B>
ButtonTemplate<B>::ButtonTemplate() {
  this->mTextStyle = kButtonTextStyle;
}

template <typename B>
bool ButtonTemplate<B>::IsAllowTabStop() const {
  return this->IsKeyboardEnabled() && this->IsEnabled();
}

template <typename B>
void ButtonTemplate<B>::Activate() {
  if (!this->IsActivatable() || !this->mWindow) return;
  this->SendEvent(kEventClick, 0, 0, 0, 0.0f, this->mWindow->GetLastMousePos());
}

template <typename B>
bool ButtonTemplate<B>::HandleMessage(EventArgs& args) {
  // A button that ignores the mouse passes mouse events on to its parent, so the parent reacts as
  // if the button were not there.
  if (!this->IsMouseEnabled() && IsMouseEvent(args.mType)) {
    if (this->mParent) return this->mParent->HandleMessageTemplate(args);
    return LabelTemplate<B>::HandleMessage(args);
  }
  if (args.mType == kEventKeyDown) {
    if (this->IsKeyboardEnabled() && (args.mKeyChar == VK_SPACE || args.mKeyChar == VK_RETURN)) {
      Activate();
      return true;
    }
  } else if (args.mType == kEventInternalMenu) {
    if (this->IsContextMenuUsed() && this->mWindow) {
      this->SendEvent(kEventMenu, args.mWParam, args.mLParam, 0, 0.0f,
                      this->mWindow->GetLastMousePos());
    }
    return true;
  }
  return LabelTemplate<B>::HandleMessage(args);
}

// The member bodies exist only in this file, so another base class needs its own instantiation
// here.
template class ButtonTemplate<Control>;
template class ButtonTemplate<Box>;

}  // namespace ui

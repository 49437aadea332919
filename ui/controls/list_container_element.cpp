/*
 * Turns input on a list row into selection requests and events of the row. Selection is a round
 * trip: Selected asks the owner, which calls back SetSelectedState, so the list's index and the
 * row's state change together. The order of the tests in HandleMessage matters, since an early
 * branch consumes an event before a wider one further down sees it.
 */
#include "ui/controls/list_container_element.h"

#include "ui/controls/button.h"
#include "ui/core/control_host.h"

namespace ui {

ListContainerElement::ListContainerElement() {
  mTextStyle = kListRowTextStyle;
  SetReceivePointer(false);
}

void ListContainerElement::Selected(bool select, bool fireEvent) {
  if (!IsEnabled() || !select || !mOwner) return;
  mOwner->SelectItem(mIndex, false, fireEvent);
}

void ListContainerElement::SetFadeVisible(bool visible) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  OptionTemplate<Box>::SetFadeVisible(visible);
  // Showing or hiding may run handlers, so the row's existence and its visibility are tested again
  // after the base call.
  if (alive.expired() || IsVisible() || !mSelected) return;
  mSelected = false;
  if (mOwner) mOwner->SelectItem(-1, false, true);
}

bool ListContainerElement::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  if (!IsMouseEnabled() && IsMouseEvent(type)) {
    if (mOwner) return mOwner->HandleMessageTemplate(args);
    return OptionTemplate<Box>::HandleMessage(args);
  }
  const POINT lastMouse = mWindow ? mWindow->GetLastMousePos() : args.mMousePoint;
  if (type == kEventInternalDoubleClick && IsActivatable()) {
    SendEvent(kEventDoubleClick, 0, 0, 0, 0.0f, lastMouse);
    return true;
  }
  if (type == kEventKeyDown && args.mKeyChar == VK_RETURN && IsEnabled()) {
    if (IsActivatable() && mWindow) mWindow->NotifyControl(this, kEventReturn, 0, 0);
    return true;
  }
  if (type == kEventInternalMenu && IsEnabled()) {
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    // Selected before the menu is reported, so a menu handler finds this row current.
    Selected(true, true);
    if (alive.expired()) return false;
    SendEvent(kEventMenu, args.mWParam, args.mLParam, 0, 0.0f, lastMouse);
    if (alive.expired()) return false;
    Invalidate();
    return true;
  }
  if (type == kEventKeyDown && IsKeyboardEnabled() &&
      (args.mKeyChar == VK_SPACE || (args.mKeyChar == VK_RETURN && !IsEnabled()))) {
    Activate();
    return true;
  }
  if (type == kEventInternalMenu) {
    // A disabled row reports the menu only when it uses one.
    if (IsContextMenuUsed()) SendEvent(kEventMenu, args.mWParam, args.mLParam, 0, 0.0f, lastMouse);
    return true;
  }
  // Calls Box directly, past the message handling of the option's other bases.
  return Box::HandleMessage(args);
}

}  // namespace ui

/*
 * Gives a scrollable box its special input handling: mouse events go to the parent while the mouse
 * is disabled, Home and End scroll to the ends, and up and down go to a hook. True means handled,
 * with the answer in result; false leaves result unset.
 */
#include "ui/controls/virtual_box_support.h"

#include "ui/controls/button.h"
#include "ui/controls/scrollable_box.h"

namespace ui {
namespace internal {

bool HandleVirtualBoxEvent(ScrollableBox* box, EventArgs& args, const ArrowKeyHook& arrowHook,
                           bool* result) {
  if (!box->IsMouseEnabled() && IsMouseEvent(args.mType)) {
    // Without a parent, the qualified call bypasses virtual dispatch, so an override in a derived
    // box is not entered again.
    Box* parent = box->GetParent();
    *result = parent ? parent->HandleMessageTemplate(args) : box->ScrollableBox::HandleMessage(args);
    return true;
  }
  const wchar_t key = args.mKeyChar;
  if (args.mType == kEventKeyDown && (key == VK_END || key == VK_HOME)) {
    const int y = key == VK_END ? box->GetScrollRange().cy : 0;
    box->SetScrollPos(SIZE{box->GetScrollPos().cx, y});
    *result = true;
    return true;
  }
  if ((args.mType == kEventKeyDown || args.mType == kEventKeyUp) &&
      (key == VK_UP || key == VK_DOWN)) {
    arrowHook(key, args.mType == kEventKeyDown);
    *result = true;
    return true;
  }
  return false;
}

void ResetVerticalScroll(ScrollableBox* box) {
  ScrollBar* bar = box->GetVerticalScrollBar();
  if (!bar || bar->GetScrollPos() == 0) return;
  bar->SetScrollPos(0);
  bar->SetPos(bar->GetPos());
}

}  // namespace internal
}  // namespace ui

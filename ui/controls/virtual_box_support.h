// What the virtual tile box and the virtual list box share: their event
// handling in front of the list's, and the return to the top after RemoveAll.
#pragma once

#include <functional>

#include "ui/core/event_args.h"

namespace ui {

class ScrollableBox;

namespace internal {

// Up or Down, on key down (true) or key up (false).
using ArrowKeyHook = std::function<void(wchar_t key, bool down)>;

// Mouse events of a box that does not take the mouse go to its parent (to
// the scrollable box's handling without one); End and Home scroll to the
// ends, Up and Down go to the hook. True with *result set when the event
// was handled here; false when it belongs to the list.
bool HandleVirtualBoxEvent(ScrollableBox* box, EventArgs& args, const ArrowKeyHook& arrowHook,
                           bool* result);

// The same for a box with the two arrow hooks OnArrowKeyDown and
// OnArrowKeyUp.
template <typename VirtualBox>
bool HandleVirtualBoxEvent(VirtualBox* box, EventArgs& args, bool* result) {
  return HandleVirtualBoxEvent(
      box, args,
      [box](wchar_t key, bool down) {
        if (down) {
          box->OnArrowKeyDown(key);
        } else {
          box->OnArrowKeyUp(key);
        }
      },
      result);
}

// The vertical position back to 0 and the bar placed again.
void ResetVerticalScroll(ScrollableBox* box);

}  // namespace internal
}  // namespace ui

// A label that the mouse, Space or Enter activates; activation fires
// kEventClick. Built over ui::Control ("Button") and ui::Box ("ButtonBox");
// both instantiations live in button.cpp. UI thread only.
#pragma once

#include "ui/controls/label.h"
#include "ui/core/button_kind.h"

namespace ui {

// Text style of a new button: the label's, centred both ways.
constexpr UINT kButtonTextStyle = kLabelTextStyle | DT_CENTER | DT_VCENTER;

// ButtonKind lets the form base (which knows no controls) tell buttons apart:
// caption buttons and presses inside a drag area.
template <typename B>
class ButtonTemplate : public LabelTemplate<B>, public ButtonKind {
 public:
  ButtonTemplate();

  bool IsAllowTabStop() const override;
  // Sends kEventClick to itself while visible, enabled and in a window.
  void Activate() override;
  bool HandleMessage(EventArgs& args) override;
};

extern template class ButtonTemplate<Control>;
extern template class ButtonTemplate<Box>;

using Button = ButtonTemplate<Control>;
using ButtonBox = ButtonTemplate<Box>;

// Mouse events of the codes kEventMouseMove to kEventScrollWheel.
inline bool IsMouseEvent(EventType type) {
  return type >= kEventMouseMove && type <= kEventScrollWheel;
}

// The wheel delta carried in an event's wParam (signed).
inline int WheelDelta(const EventArgs& args) {
  return static_cast<int>(static_cast<INT_PTR>(args.mWParam));
}

}  // namespace ui

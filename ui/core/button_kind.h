#pragma once

namespace ui {

// A button of the controls layer (ui::ButtonTemplate over ui::Control or
// ui::Box, and so check boxes, options and list items) as the form base sees
// it: the caption buttons of a form get their click handlers only when they
// are buttons over ui::Control, and a press on a button inside a form's
// drag area is client area, not a window drag.
class ButtonKind {
 public:
  virtual ~ButtonKind() = default;
};

}  // namespace ui

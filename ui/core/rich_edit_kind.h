#pragma once

namespace ui {

// A text input of the controls layer (ui::RichEdit) as the window sees it:
// the Tab key stays in the input while it wants tabs ("wanttab"), and a
// press on it inside a form's caption area is no window drag.
class RichEditKind {
 public:
  virtual ~RichEditKind() = default;
  virtual bool IsWantTab() const = 0;
};

}  // namespace ui

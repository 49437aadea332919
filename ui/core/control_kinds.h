#pragma once

#include <windows.h>

namespace ui {

// Kinds of control that the controls layer builds and that the core tree tests
// for by dynamic type. The classes of that layer derive from these as well.

// A box that scrolls its content (ui::ScrollableBox).
class ScrollOffsetProvider {
 public:
  virtual ~ScrollOffsetProvider() = default;

  // True when the vertical / horizontal scroll bar exists and its range is not 0.
  virtual bool HasVerticalScrollRange() const = 0;
  virtual bool HasHorizontalScrollRange() const = 0;

  // Current scroll position (x, y) in pixels.
  virtual POINT GetContentScrollOffset() const = 0;
};

// A list item that keyboard selection may land on (ui::ListContainerElement).
class SelectableListItem {
 public:
  virtual ~SelectableListItem() = default;
};

}  // namespace ui

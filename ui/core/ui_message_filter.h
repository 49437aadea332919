#pragma once

#include <windows.h>

namespace ui {

// A hook that sees a window's messages before the window routes them to its
// controls (ui::Window::AddMessageFilter).
class IUIMessageFilter {
 public:
  virtual ~IUIMessageFilter() = default;
  // Setting handled ends the routing with the returned result (mouse moves
  // are routed anyway).
  virtual LRESULT FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

}  // namespace ui

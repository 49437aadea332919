#pragma once

#include <windows.h>

#include <string>

#include "ui/core/event_args.h"

namespace ui {

class Control;
class Window;

// What the control tree asks of the window that holds it. The native window
// implements it; keeping the tree on this narrow seam lets controls, boxes and
// layouts be built, laid out, painted and tested without a native window.
// Every pointer handed in here is a live control of this window's tree.
class ControlHost {
 public:
  virtual ~ControlHost() = default;

  // The native window behind this host, or null (test hosts).
  virtual Window* AsWindow() = 0;

  virtual Control* GetRoot() const = 0;

  // Asks the next paint to lay out the controls whose arrange flag is set.
  virtual void SetArrangeNeeded() = 0;

  // Invalidates a client rectangle without erasing (and makes a layered window
  // repaint itself).
  virtual void InvalidateClientRect(const RECT& rect) = 0;

  // Padding of the attached shadow; all zero when no shadow is attached.
  virtual RECT GetShadowPadding() const = 0;

  virtual Control* GetFocusControl() const = 0;
  virtual void SetFocusControl(Control* control) = 0;
  virtual Control* GetHoverControl() const = 0;
  virtual POINT GetLastMousePos() const = 0;

  // Sends an event made by the window (with its last mouse position).
  virtual void NotifyControl(Control* control, EventType type, WPARAM wParam,
                             LPARAM lParam) = 0;

  // Enters every named control of the subtree into the window's name table
  // (later names replace earlier ones).
  virtual void RegisterControlNames(Control* subtreeRoot) = 0;

  // Detaches the control now and deletes it when the window handles its
  // deferred-deletion message.
  virtual void DeferControlDeletion(Control* control) = 0;

  // The control is being destroyed: drop every pointer to it.
  virtual void ForgetControl(Control* control) = 0;

  // Attribute list of a class defined by this window's layout; empty when none.
  virtual std::wstring GetClassAttributes(const std::wstring& className) const = 0;

  // Folder of the window's layout file below the resource path ("basic\").
  virtual std::wstring GetLayoutFolder() const = 0;
};

}  // namespace ui


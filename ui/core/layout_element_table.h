// The element names of layout files and the control each one makes.
//
// The table holds a fixed set of 30 names. The core's own classes (Control,
// the boxes, TabBox, ChildBox) are built in; the control set registers the
// classes behind the other names (Label, Button, ListBox, ...) when the
// program starts. A table name whose class is not registered counts as
// unknown, like any name outside the table: the layout builder then asks its
// callbacks. UI thread only.
#pragma once

#include <functional>
#include <string>

namespace ui {

class Control;

using ControlFactory = std::function<Control*()>;

class LayoutElementTable {
 public:
  // A new control for the element name; null when the name is not in the
  // table or its class is not registered.
  static Control* CreateControl(const std::wstring& elementName);
  // True for the 30 names of the table (registered or not).
  static bool IsTableName(const std::wstring& elementName);
  // Installs the class behind a table name (a later call replaces an
  // earlier one; an empty factory removes it). False for names outside the
  // table, which stay with the callbacks.
  static bool RegisterFactory(const std::wstring& elementName, const ControlFactory& factory);
};

}  // namespace ui

// The part of a layout's root that concerns the window being built: a
// "Global" root fills the global colours, classes and fonts; a "Window"
// root's attributes size and shape the window (only once it has a native
// handle) and its "Class" children enter the window's class table.
#pragma once

namespace ui {

class Window;
class XmlNode;

void ApplyLayoutRootToWindow(const XmlNode& root, Window* window);

}  // namespace ui

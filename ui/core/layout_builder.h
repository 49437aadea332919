// Builds control trees from layout files.
//
// A layout is UTF-8 XML: its root is "Window" (window layouts and item
// templates), "Global" (global.xml) or any other name. Control elements are
// made through the element table (layout_element_table.h) or, for other
// names, the global create-control callback and then the build's callback;
// unknown ones are skipped with their subtree. Attributes reach the
// control's SetAttribute in document order, children are built before the
// control joins its parent. "Include" splices in other files, "Event" and
// "BubbledEvent" bind attribute lists to events.
//
// Hostile files are contained: builds nest at most kMaxNestedBuilds deep
// (include and child-box cycles), elements at most kMaxElementDepth deep
// (counted through included files too),
// one outermost build does at most kMaxWorkPerBuild steps (a control made
// or a file included), and an Include repeats at most kMaxIncludeCount
// times. UI thread only.
#pragma once

#include <string>

#include "ui/core/global_resources.h"
#include "ui/core/xml_parser.h"

namespace ui {

class Box;
class Control;
class Window;
class XmlNode;

// Counts the layout builds and child-box fills in progress on the stack, so
// that files which include themselves (directly, through other files or
// through child boxes) stop instead of recursing without end.
class LayoutNestingScope {
 public:
  LayoutNestingScope();
  ~LayoutNestingScope();
  LayoutNestingScope(const LayoutNestingScope&) = delete;
  LayoutNestingScope& operator=(const LayoutNestingScope&) = delete;

  // True when this scope lies deeper than LayoutBuilder::kMaxNestedBuilds.
  bool IsTooDeep() const;
  // True the first time in an outermost build: one log line is enough.
  static bool ShouldLogDepth();
  // Counts one step of work (a control made, a file included); false once
  // the outermost build has done more than LayoutBuilder::kMaxWorkPerBuild.
  static bool CountWork();
};

class LayoutBuilder {
 public:
  static constexpr int kMaxNestedBuilds = 16;
  static constexpr int kMaxElementDepth = 256;
  static constexpr int kMaxWorkPerBuild = 20000;
  static constexpr long kMaxIncludeCount = 1000;

  LayoutBuilder() = default;
  LayoutBuilder(const LayoutBuilder&) = delete;
  LayoutBuilder& operator=(const LayoutBuilder&) = delete;

  // Loads xml (the document itself when it starts with "<", otherwise a
  // path below the resource path, read from the skin archive when it is
  // open and holds the item, else from disk) and builds it. window may be
  // null: then no window attributes, no global.xml processing and the
  // controls get no window. parent (may be null) receives the top-level
  // controls; userBox (may be null) is filled instead of making a new top
  // control. Returns the first top-level control (with a parent, the first
  // one it accepted), userBox when given, or null when the file cannot be
  // loaded or nothing was built (logged).
  Control* Create(const std::wstring& xml, const CreateControlCallback& callback, Window* window,
                  Box* parent, Box* userBox);
  // Builds again from the document already loaded.
  Control* Build(const CreateControlCallback& callback, Window* window, Box* parent,
                 Box* userBox);

  // What GlobalResources serves: global.xml read through a builder, and
  // layouts built through a cache that parses each layout file once (into
  // userBox when given).
  static void LoadGlobalXml(const std::wstring& file);
  static Control* BuildCached(const std::wstring& path, const CreateControlCallback& callback,
                              Box* userBox);
  // Drops the cached parsed layouts (tests; files changed on disk).
  static void ClearCache();

 private:
  bool Load(const std::wstring& xml);
  Control* BuildNode(const XmlNode& node, Control* parent, Window* window);
  void BuildInclude(const XmlNode& node, Control* parent, Window* window);
  void AttachEvents(const XmlNode& node, Control* parent, bool bubbled);
  Control* CreateByName(const std::wstring& name);

  XmlParser mParser;
  CreateControlCallback mCallback;
  std::wstring mSource;  // what Create was given, for log lines
};

}  // namespace ui

/*
 * Maps element names to factories that make controls. All methods go through one map, created on
 * first use; RegisterFactory changes the factory behind an existing name but cannot add a name,
 * and CreateControl treats a name with an empty factory like an unknown one.
 */
#include "ui/core/layout_element_table.h"

#include <map>

#include "ui/core/box.h"
#include "ui/core/child_box.h"
#include "ui/core/control.h"
#include "ui/core/hbox.h"
#include "ui/core/tab_box.h"
#include "ui/core/tile_box.h"
#include "ui/core/vbox.h"

namespace ui {
namespace {

template <typename T>
Control* Make() {
  // The caller owns the new control. T must derive from Control and have a default constructor to
  // fit the table.
  return new T();
}

std::map<std::wstring, ControlFactory>& Table() {
  // Names of the control set start without a class until it registers one.
  static std::map<std::wstring, ControlFactory> table = {
      {L"Control", &Make<Control>},
      {L"Box", &Make<Box>},
      {L"HBox", &Make<HBox>},
      {L"VBox", &Make<VBox>},
      {L"TileBox", &Make<TileBox>},
      {L"TabBox", &Make<TabBox>},
      {L"ChildBox", &Make<ChildBox>},
      {L"Label", nullptr},
      {L"Button", nullptr},
      {L"Option", nullptr},
      {L"CheckBox", nullptr},
      {L"LabelBox", nullptr},
      {L"ButtonBox", nullptr},
      {L"OptionBox", nullptr},
      {L"CheckBoxBox", nullptr},
      {L"ListContainerElement", nullptr},
      {L"Progress", nullptr},
      {L"CircleProgress", nullptr},
      {L"Slider", nullptr},
      {L"Combo", nullptr},
      {L"RichEdit", nullptr},
      {L"ScrollBar", nullptr},
      {L"ListBox", nullptr},
      {L"HListBox", nullptr},
      {L"VListBox", nullptr},
      {L"TileListBox", nullptr},
      {L"VirtualListBox", nullptr},
      {L"VirtualTileBox", nullptr},
      {L"TreeView", nullptr},
      {L"TreeNode", nullptr},
  };
  return table;
}

}  // namespace

Control* LayoutElementTable::CreateControl(const std::wstring& elementName) {
  auto it = Table().find(elementName);
  // The second test catches names listed with nullptr, whose std::function is empty and would
  // throw if called.
  if (it == Table().end() || !it->second) return nullptr;
  return it->second();
}

bool LayoutElementTable::IsTableName(const std::wstring& elementName) {
  return Table().count(elementName) != 0;
}

bool LayoutElementTable::RegisterFactory(const std::wstring& elementName,
                                         const ControlFactory& factory) {
  // Uses find because operator[] would insert an unlisted name, and IsTableName would then report
  // it as part of the fixed set.
  auto it = Table().find(elementName);
  if (it == Table().end()) return false;
  it->second = factory;
  return true;
}

}  // namespace ui

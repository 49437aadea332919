// The control set behind the element names of layout files: each name makes
// its class, and a layout of lists, rows and labels builds with its
// attributes applied.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/check_box.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/combo.h"
#include "ui/controls/control_classes.h"
#include "ui/controls/label.h"
#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/option.h"
#include "ui/controls/slider.h"
#include "ui/controls/virtual_list_box.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/hlayout.h"
#include "ui/core/layout_builder.h"
#include "ui/core/layout_element_table.h"
#include "ui/core/tile_layout.h"
#include "ui/core/vbox.h"
#include "ui/core/vlayout.h"

namespace ui {
namespace {

class ControlClassesTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; the names must be registered before
  // CreateControl or the layout builder can resolve them.
  static void SetUpTestSuite() { RegisterControlClasses(); }
};

TEST_F(ControlClassesTest, EachNameMakesItsClass) {
  struct Case {
    const wchar_t* name;
    // A reference, because type_info cannot be copied; the objects typeid refers to last until the
    // program ends.
    const std::type_info& type;
  };
  const Case cases[] = {
      {L"Label", typeid(Label)},
      {L"Button", typeid(Button)},
      {L"CheckBox", typeid(CheckBox)},
      {L"Option", typeid(Option)},
      {L"LabelBox", typeid(LabelBox)},
      {L"ButtonBox", typeid(ButtonBox)},
      {L"CheckBoxBox", typeid(CheckBoxBox)},
      {L"OptionBox", typeid(OptionBox)},
      {L"ListContainerElement", typeid(ListContainerElement)},
      {L"Progress", typeid(Progress)},
      {L"CircleProgress", typeid(CircleProgress)},
      {L"ScrollBar", typeid(ScrollBar)},
      {L"Slider", typeid(Slider)},
      {L"ListBox", typeid(ListBox)},
      {L"VirtualTileBox", typeid(VirtualTileBox)},
      {L"VirtualListBox", typeid(VirtualListBox)},
      {L"Combo", typeid(Combo)},
  };
  for (const Case& c : cases) {
    // CreateControl hands over a new control, which the test owns and deletes at the end of each
    // round.
    std::unique_ptr<Control> control(LayoutElementTable::CreateControl(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    // typeid of the object gives its exact class. A dynamic_cast would also accept a class derived
    // from the expected one, so a name mapped to a subclass would slip through.
    EXPECT_EQ(typeid(*control), c.type) << c.name;
  }
  struct ListCase {
    const wchar_t* name;
    const std::type_info& layout;
  };
  // These names are told apart by the layout inside the box. VListBox, HListBox and TileListBox
  // appear only here: what is checked for them is that they are boxes with the right arrangement,
  // not their exact class.
  const ListCase lists[] = {{L"ListBox", typeid(Layout)},
                            {L"VListBox", typeid(VLayout)},
                            {L"HListBox", typeid(HLayout)},
                            {L"TileListBox", typeid(TileLayout)},
                            {L"VirtualTileBox", typeid(VirtualTileLayout)},
                            {L"VirtualListBox", typeid(VirtualLayout)}};
  for (const ListCase& c : lists) {
    std::unique_ptr<Control> control(LayoutElementTable::CreateControl(c.name));
    auto* box = dynamic_cast<Box*>(control.get());
    ASSERT_NE(box, nullptr) << c.name;
    // Again the exact class, so a derived layout does not pass for its base.
    EXPECT_EQ(typeid(*box->GetLayout()), c.layout) << c.name;
  }
  std::unique_ptr<Control> tiles(LayoutElementTable::CreateControl(L"VirtualTileBox"));
  auto* layout = static_cast<VirtualTileBox*>(tiles.get())->GetTileLayout();
  // A fresh tile box has no fixed column count: -1 goes together with automatic columns, and the
  // item width stays 0 until one is set.
  EXPECT_EQ(layout->GetColumns(), -1);
  EXPECT_TRUE(layout->IsAutoColumns());
  EXPECT_EQ(layout->GetItemSize().cx, 0);
}

TEST_F(ControlClassesTest, LayoutOfAListWithRows) {
  // Two rows with one child each, so that nesting, row order and attributes on three levels can be
  // checked in one build.
  const std::wstring xml =
      L"<Window><VListBox name=\"list\" vscrollbar=\"true\" scrollselect=\"true\">"
      L"<ListContainerElement name=\"first\" height=\"40\"><Label name=\"caption\" text=\"One\" "
      L"align=\"vcenter\" textpadding=\"4,0,4,0\"/></ListContainerElement>"
      L"<ListContainerElement name=\"second\" height=\"40\"><CheckBox name=\"check\" "
      L"selected=\"true\"/></ListContainerElement>"
      L"</VListBox></Window>";
  VBox parent;
  LayoutBuilder builder;
  // The result is the list itself, the element inside Window, and not the parent box that was
  // passed in.
  Control* built = builder.Create(xml, nullptr, nullptr, &parent, nullptr);
  auto* list = dynamic_cast<ListBox*>(built);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetName(), L"list");
  EXPECT_TRUE(list->IsScrollSelect());
  EXPECT_NE(list->GetVerticalScrollBar(), nullptr);
  // Stops the test here when a row is missing, since the lines below reach into both rows.
  ASSERT_EQ(list->GetCount(), 2);
  auto* second = dynamic_cast<ListContainerElement*>(list->GetItemAt(1));
  ASSERT_NE(second, nullptr);
  // The index counts from 0 and the owner is the list; the test sets neither, so both come from
  // adding the row to the list.
  EXPECT_EQ(second->GetIndex(), 1);
  EXPECT_EQ(second->GetOwner(), list);
  auto* first = static_cast<ListContainerElement*>(list->GetItemAt(0));
  auto* caption = dynamic_cast<Label*>(first->GetItemAt(0));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetText(), L"One");
  // The numbers read left, top, right, bottom. They arrive unchanged only at a scale of 100
  // percent; at 150 the 4 would become 6.
  EXPECT_EQ(caption->GetTextPadding(), (RECT{4, 0, 4, 0}));
  // Only this bit is tested, because the label's default style and the align word set others
  // beside it.
  EXPECT_NE(caption->GetTextStyle() & DT_VCENTER, 0u);
  auto* check = dynamic_cast<CheckBox*>(second->GetItemAt(0));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->IsSelected());
}

}  // namespace
}  // namespace ui

#include "ui/controls/control_classes.h"

#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/combo.h"
#include "ui/controls/label.h"
#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/option.h"
#include "ui/controls/progress.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/scroll_bar.h"
#include "ui/controls/slider.h"
#include "ui/controls/tree_view.h"
#include "ui/controls/virtual_list_box.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/hlayout.h"
#include "ui/core/layout_element_table.h"
#include "ui/core/tile_layout.h"
#include "ui/core/vlayout.h"

namespace ui {

namespace {

template <typename T>
Control* Make() {
  return new T();
}

template <typename L>
Control* MakeListBox() {
  return new ListBox(new L());
}

}  // namespace

void RegisterControlClasses() {
  struct Entry {
    const wchar_t* name;
    ControlFactory factory;
  };
  const Entry entries[] = {
      {L"Label", &Make<Label>},
      {L"Button", &Make<Button>},
      {L"CheckBox", &Make<CheckBox>},
      {L"Option", &Make<Option>},
      {L"LabelBox", &Make<LabelBox>},
      {L"ButtonBox", &Make<ButtonBox>},
      {L"CheckBoxBox", &Make<CheckBoxBox>},
      {L"OptionBox", &Make<OptionBox>},
      {L"ListContainerElement", &Make<ListContainerElement>},
      {L"Progress", &Make<Progress>},
      {L"CircleProgress", &Make<CircleProgress>},
      {L"ScrollBar", &Make<ScrollBar>},
      {L"Slider", &Make<Slider>},
      {L"ListBox", &MakeListBox<Layout>},
      {L"VListBox", &MakeListBox<VLayout>},
      {L"HListBox", &MakeListBox<HLayout>},
      {L"TileListBox", &MakeListBox<TileLayout>},
      {L"VirtualTileBox", &Make<VirtualTileBox>},
      {L"VirtualListBox", &Make<VirtualListBox>},
      {L"Combo", &Make<Combo>},
      {L"TreeView", &Make<TreeView>},
      {L"TreeNode", &Make<TreeNode>},
      {L"RichEdit", &Make<RichEdit>},
  };
  for (const Entry& entry : entries) LayoutElementTable::RegisterFactory(entry.name, entry.factory);
}

}  // namespace ui

#include "ui/core/child_box.h"

#include "base/log.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"

namespace ui {

void ChildBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"xmlfile") {
    mXmlFile = value;
  } else {
    Box::SetAttribute(name, value);
  }
}

void ChildBox::Init() {
  if (mXmlFile.empty()) return;
  // Moving the box to another parent runs Init again; building once more
  // would stack a second copy of the file under it.
  if (mBuiltChild && GetItemIndex(mBuiltChild) >= 0) return;
  mBuiltChild = nullptr;
  // The built tree is attached below, which initialises the child boxes in
  // it: a file that holds a child box of itself must end somewhere.
  LayoutNestingScope scope;
  if (scope.IsTooDeep()) {
    if (LayoutNestingScope::ShouldLogDepth()) {
      LogPrintfW(L"layout: child box %s nests too deep, left empty", mXmlFile.c_str());
    }
    return;
  }
  Control* child = GlobalResources::CreateBoxFromXml(mXmlFile);
  if (GetCount() > 0) RemoveAll();
  if (!child) return;
  if (Add(child)) {
    mBuiltChild = child;
  } else {
    delete child;
  }
}

}  // namespace ui

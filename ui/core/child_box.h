#pragma once

#include <string>

#include "ui/core/box.h"

namespace ui {

// A box whose content is another layout file ("xmlfile", a path below the
// resource path), built through the layout cache when the box is attached
// to a window.
class ChildBox : public Box {
 public:
  ChildBox() = default;

  // "xmlfile"; every other name goes to the box.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // Builds the file and makes the result the box's only child; when nothing
  // can be built the box is emptied. A box attached again keeps the child it
  // built before.
  void Init() override;

  const std::wstring& GetXmlFile() const { return mXmlFile; }
  void SetXmlFile(const std::wstring& file) { mXmlFile = file; }

 private:
  std::wstring mXmlFile;
  Control* mBuiltChild = nullptr;  // owned by the box's child list
};

}  // namespace ui

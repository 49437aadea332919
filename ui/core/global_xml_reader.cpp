/*
 * Carries the parsed root of global.xml over into GlobalResources. ApplyGlobalRoot checks the
 * root, applies its attributes and then walks the children in document order, handing each known
 * element to a helper that reads it and adds the font, colour or class. Incomplete elements are
 * skipped without a report.
 */
#include "ui/core/global_xml_reader.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "ui/core/global_resources.h"
#include "ui/core/xml_parser.h"

namespace ui {
namespace {

void ApplyFont(const XmlNode& node) {
  const GlobalXmlReader::FontEntry font = GlobalXmlReader::ReadFont(node);
  // The face name is required, while an empty id is allowed: AddFont then numbers the font.
  if (!font.name.empty()) {
    GlobalResources::AddFont(font.id, font.name, font.size, font.bold, font.underline, font.italic,
                             font.isDefault);
  }
}

void ApplyTextColor(const XmlNode& node) {
  std::wstring name;
  uint32_t argb = 0;
  if (GlobalXmlReader::ReadTextColor(node, &name, &argb)) GlobalResources::AddColor(name, argb);
}

void ApplyClass(const XmlNode& node) {
  wchar_t name[kXmlValueBufferSize] = {};
  node.GetAttributeValue(L"name", name);
  if (name[0] == L'\0') return;
  GlobalResources::AddClass(name, GlobalXmlReader::MakeClassAttributeList(node));
}

void ApplyGlobalAttributes(const XmlNode& root) {
  const int count = root.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = root.GetAttributeName(i);
    const std::wstring value = root.GetAttributeValue(i);
    if (attribute == L"disabledfontcolor") {
      // Stores the colour's name and not its value, so the colour may be defined further down.
      GlobalResources::SetDefaultDisabledColor(value);
    } else if (attribute == L"defaultfontcolor") {
      GlobalResources::SetDefaultTextColor(value);
    } else if (attribute == L"linkfontcolor" || attribute == L"linkhoverfontcolor" ||
               attribute == L"selectedcolor") {
      GlobalResources::GetColorByName(value);  // only looked up (and logged when missing)
    }
  }
}

}  // namespace

bool GlobalXmlReader::ApplyGlobalRoot(const XmlNode& root) {
  if (!root.IsValid() || std::wcscmp(root.GetName(), L"Global") != 0) return false;
  ApplyGlobalAttributes(root);
  // Order matters for repeated names: the first font of an id stays, while a later colour or class
  // replaces the earlier one.
  for (XmlNode child = root.GetChild(); child.IsValid(); child = child.GetSibling()) {
    const std::wstring name = child.GetName();
    if (name == L"Font") {
      ApplyFont(child);
    } else if (name == L"TextColor") {
      ApplyTextColor(child);
    } else if (name == L"Class") {
      ApplyClass(child);
    }
  }
  return true;
}

}  // namespace ui

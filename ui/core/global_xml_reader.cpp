#include "ui/core/global_xml_reader.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "ui/core/global_resources.h"
#include "ui/core/xml_parser.h"

namespace ui {
namespace {

bool IsTrue(const wchar_t* value) { return value && std::wcscmp(value, L"true") == 0; }

void ApplyFont(const XmlNode& node) {
  std::wstring id;
  std::wstring name;
  int size = 12;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool isDefault = false;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    const wchar_t* value = node.GetAttributeValue(i);
    if (attribute == L"id") {
      id = value;
    } else if (attribute == L"name") {
      name = value;
    } else if (attribute == L"size") {
      size = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (attribute == L"bold") {
      bold = IsTrue(value);
    } else if (attribute == L"underline") {
      underline = IsTrue(value);
    } else if (attribute == L"italic") {
      italic = IsTrue(value);
    } else if (attribute == L"default") {
      isDefault = IsTrue(value);
    }
  }
  if (!name.empty()) GlobalResources::AddFont(id, name, size, bold, underline, italic, isDefault);
}

void ApplyTextColor(const XmlNode& node) {
  std::wstring name;
  std::wstring value;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    if (attribute == L"name") {
      name = node.GetAttributeValue(i);
    } else if (attribute == L"value") {
      value = node.GetAttributeValue(i);
    }
  }
  // The value is "#AARRGGBB"; one without digits after the "#" is not a colour.
  if (name.empty() || value.size() < 2) return;
  const uint32_t argb = static_cast<uint32_t>(std::wcstoul(value.c_str() + 1, nullptr, 16));
  GlobalResources::AddColor(name, argb);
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

std::wstring GlobalXmlReader::MakeClassAttributeList(const XmlNode& node) {
  std::wstring list;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    const wchar_t* value = node.GetAttributeValue(i);
    if (attribute == L"name") continue;
    if (attribute == L"value") {
      list += value;
    } else if (attribute == L"_value") {
      list += L" value=\"";
      list += value;
      list += L"\"";
    } else {
      list += L" ";
      list += attribute;
      list += L"=\"";
      list += value;
      list += L"\"";
    }
  }
  size_t start = 0;
  while (start < list.size() && (list[start] == L' ' || list[start] <= 29)) ++start;
  return list.substr(start);
}

bool GlobalXmlReader::ApplyGlobalRoot(const XmlNode& root) {
  if (!root.IsValid() || std::wcscmp(root.GetName(), L"Global") != 0) return false;
  ApplyGlobalAttributes(root);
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

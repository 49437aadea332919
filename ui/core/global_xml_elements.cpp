// The elements of global.xml as the reader takes them apart.
#include <cwchar>

#include "ui/core/global_xml_reader.h"
#include "ui/core/xml_parser.h"

namespace ui {
namespace {

// Matches lower-case "true" exactly: "True", "1" and null all count as false.
bool IsTrue(const wchar_t* value) { return value && std::wcscmp(value, L"true") == 0; }

}  // namespace

// Attributes that are absent keep the defaults of FontEntry, and unknown ones are ignored.
GlobalXmlReader::FontEntry GlobalXmlReader::ReadFont(const XmlNode& node) {
  FontEntry font;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    const wchar_t* value = node.GetAttributeValue(i);
    if (attribute == L"id") {
      font.id = value;
    } else if (attribute == L"name") {
      font.name = value;
    } else if (attribute == L"size") {
      // wcstol stops at the first character that is no digit: "12px" gives 12, and text without a
      // leading number gives 0.
      font.size = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (attribute == L"bold") {
      font.bold = IsTrue(value);
    } else if (attribute == L"underline") {
      font.underline = IsTrue(value);
    } else if (attribute == L"italic") {
      font.italic = IsTrue(value);
    } else if (attribute == L"default") {
      font.isDefault = IsTrue(value);
    }
  }
  return font;
}

// The first character of the value is skipped and the rest read as hexadecimal: "#FF336699" gives
// 0xFF336699. *argb is written only on success, but *name may be set even when the result is
// false; it should be empty on entry, since an empty name is how a missing one is noticed.
bool GlobalXmlReader::ReadTextColor(const XmlNode& node, std::wstring* name, uint32_t* argb) {
  std::wstring value;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    if (attribute == L"name") {
      *name = node.GetAttributeValue(i);
    } else if (attribute == L"value") {
      value = node.GetAttributeValue(i);
    }
  }
  // The value is "#AARRGGBB"; one without digits after the "#" is not a colour.
  if (name->empty() || value.size() < 2) return false;
  *argb = static_cast<uint32_t>(std::wcstoul(value.c_str() + 1, nullptr, 16));
  return true;
}

std::wstring GlobalXmlReader::MakeClassAttributeList(const XmlNode& node) {
  std::wstring list;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    const wchar_t* value = node.GetAttributeValue(i);
    if (attribute == L"name") continue;
    if (attribute == L"value") {
      // Added unquoted, as it is already a piece of attribute list; "_value" is the way to give a
      // class an attribute that is itself called value. So _value="5" width="80" becomes value="5"
      // width="80".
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
  // For a list of nothing but blanks start equals the size, and substr then gives an empty string.
  return list.substr(start);
}

}  // namespace ui

// Applies the skin's global.xml as the layout builder reads it: a "Global"
// root whose attributes name the default text colours and whose "Font",
// "TextColor" and "Class" children fill the global font, colour and class
// tables. ("Image" children are ignored.) Window classes are built with
// MakeClassAttributeList.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

class XmlNode;

class GlobalXmlReader {
 public:
  // Applies a parsed document's root if it is "Global"; false otherwise.
  static bool ApplyGlobalRoot(const XmlNode& root);
  // A "Font" element's attributes (size 12 and no style unless given).
  struct FontEntry {
    std::wstring id;
    std::wstring name;
    int size = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool isDefault = false;
  };
  static FontEntry ReadFont(const XmlNode& node);
  // A "TextColor" element's name and "#AARRGGBB" value; false without a
  // name or without digits after the "#".
  static bool ReadTextColor(const XmlNode& node, std::wstring* name, uint32_t* argb);
  // The attribute list of a "Class" element: every attribute but "name",
  // in order, as ` attr="value"` ("value" adds its text as written, "_value"
  // adds ` value="..."`), without leading blanks or control characters.
  static std::wstring MakeClassAttributeList(const XmlNode& node);
};

}  // namespace ui

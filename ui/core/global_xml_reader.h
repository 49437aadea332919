// Reads the skin's global.xml: a "Global" root whose attributes name the
// default text colours and whose "Font", "TextColor" and "Class" children
// fill the global font, colour and class tables. ("Image" children are
// ignored.) The layout builder applies the same root through
// ApplyGlobalRoot and builds window classes with MakeClassAttributeList.
#pragma once

#include <string>

namespace ui {

class XmlNode;

class GlobalXmlReader {
 public:
  // Loads file below the resource path (from the skin archive when it is
  // open, else from disk) and applies its root when that is "Global".
  // False when the file cannot be read or parsed.
  static bool LoadFile(const std::wstring& file);
  // Applies a parsed document's root if it is "Global"; false otherwise.
  static bool ApplyGlobalRoot(const XmlNode& root);
  // The attribute list of a "Class" element: every attribute but "name",
  // in order, as ` attr="value"` ("value" adds its text as written, "_value"
  // adds ` value="..."`), without leading blanks or control characters.
  static std::wstring MakeClassAttributeList(const XmlNode& node);
};

}  // namespace ui

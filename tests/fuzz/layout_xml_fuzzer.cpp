// The skin's layout files: the XML reader over a file's bytes, then every
// element's attributes read the ways the layout builder reads them (named
// lookups, number lists, rectangles, sizes, points, attribute lists and the
// "Font", "TextColor" and "Class" elements of global.xml).
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "ui/core/attribute_util.h"
#include "ui/core/global_xml_reader.h"
#include "ui/core/xml_parser.h"

namespace {

void ReadValue(const std::wstring& value) {
  int numbers[4];
  ui::ParseIntList(value, numbers, 4);
  (void)ui::ParseRectAttribute(value);
  (void)ui::ParseSizeAttribute(value);
  (void)ui::ParsePointAttribute(value);
  (void)ui::ParseIntAttribute(value);
  (void)ui::IsTrueAttribute(value);
}

void ReadList(const std::wstring& list) {
  ui::ForEachListedAttribute(list, [](const std::wstring& name, const std::wstring& value) {
    if (name.size() > 0 && name[0] == L' ') (void)name.size();
    ReadValue(value);
  });
}

void Walk(const ui::XmlNode& first, int depth) {
  for (ui::XmlNode node = first; node.IsValid(); node = node.GetSibling()) {
    const std::wstring name = node.GetName();
    const int count = node.GetAttributeCount();
    if (count < 0 || count > ui::XmlNode::kMaxAttributes) abort();
    for (int i = -1; i <= count; ++i) {
      const std::wstring attribute = node.GetAttributeName(i);
      const std::wstring value = node.GetAttributeValue(i);
      ReadValue(value);
      ReadList(value);
      wchar_t buffer[ui::kXmlValueBufferSize] = {};
      if (node.GetAttributeValue(attribute.c_str(), buffer) && wcsnlen(buffer, ui::kXmlValueBufferSize) == ui::kXmlValueBufferSize) {
        abort();
      }
    }
    if (name == L"Font") {
      (void)ui::GlobalXmlReader::ReadFont(node);
    } else if (name == L"TextColor") {
      std::wstring colorName;
      uint32_t argb = 0;
      (void)ui::GlobalXmlReader::ReadTextColor(node, &colorName, &argb);
    } else if (name == L"Class") {
      ReadList(ui::GlobalXmlReader::MakeClassAttributeList(node));
    }
    if (node.HasChildren()) Walk(node.GetChild(), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::XmlParser parser;
  if (parser.LoadFromBytes(reinterpret_cast<const char*>(data), size)) {
    Walk(parser.GetRoot(), 1);
  } else {
    (void)wcslen(parser.GetErrorMessage());
    (void)wcslen(parser.GetErrorLocation());
  }
  return 0;
}

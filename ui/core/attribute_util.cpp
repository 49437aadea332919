#include "ui/core/attribute_util.h"

#include <cwchar>

namespace ui {

void ParseIntList(const std::wstring& value, int* out, int count) {
  const wchar_t* p = value.c_str();
  const wchar_t* const end = p + value.size();
  for (int i = 0; i < count; ++i) {
    if (p >= end) {
      out[i] = 0;
      continue;
    }
    wchar_t* stop = nullptr;
    out[i] = static_cast<int>(std::wcstol(p, &stop, 10));
    // Skip the one separator after the number; stop at the terminator.
    p = stop + 1;
  }
}

RECT ParseRectAttribute(const std::wstring& value) {
  int v[4];
  ParseIntList(value, v, 4);
  return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSizeAttribute(const std::wstring& value) {
  int v[2];
  ParseIntList(value, v, 2);
  return SIZE{v[0], v[1]};
}

POINT ParsePointAttribute(const std::wstring& value) {
  int v[2];
  ParseIntList(value, v, 2);
  return POINT{v[0], v[1]};
}

int ParseIntAttribute(const std::wstring& value) {
  int v = 0;
  ParseIntList(value, &v, 1);
  return v;
}

}  // namespace ui

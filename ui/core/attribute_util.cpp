/*
 * Turns layout attribute text into numbers, rectangles, sizes and points, and splits attribute
 * lists into pairs. The typed parsers all go through ParseIntList, so they share its tolerance of
 * short input.
 */
#include "ui/core/attribute_util.h"

#include <cwchar>

namespace ui {

void ParseIntList(const std::wstring& value, int* out, int count) {
  const wchar_t* p = value.c_str();
  const wchar_t* const end = p + value.size();
  for (int i = 0; i < count; ++i) {
    // After the last number p stands one past the terminator, hence >= and not ==. "5" read as
    // four numbers gives 5, 0, 0, 0.
    if (p >= end) {
      out[i] = 0;
      continue;
    }
    wchar_t* stop = nullptr;
    // wcstol skips leading blanks, so "1, 2" still reads as 1 and 2.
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

void ForEachListedAttribute(const std::wstring& list,
                            const std::function<void(const std::wstring& name, const std::wstring& value)>& apply) {
  const size_t length = list.size();
  size_t pos = 0;
  while (pos < length) {
    const size_t equals = list.find(L'=', pos);
    if (equals == std::wstring::npos) return;
    const std::wstring name = list.substr(pos, equals - pos);
    if (equals + 1 >= length || list[equals + 1] != L'"') return;
    const size_t valueStart = equals + 2;
    const size_t closing = list.find(L'"', valueStart);
    if (closing == std::wstring::npos) return;
    // Pairs applied before a malformed piece stay applied; nothing is rolled back.
    apply(name, list.substr(valueStart, closing - valueStart));
    // Pairs are separated by exactly one blank.
    pos = closing + 1;
    // Also the normal way out: after the last pair pos equals length.
    if (pos + 1 >= length || list[pos] != L' ' || list[pos + 1] == L' ') return;
    ++pos;
  }
}

}  // namespace ui

#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace ui {

// Reads up to `count` decimal integers from a layout attribute value. Each
// number starts one character after the end of the previous one, so any one
// separator works ("1,2,3,4" and "1 2 3 4"). A missing number reads as 0; the
// scan never goes past the end of the value.
void ParseIntList(const std::wstring& value, int* out, int count);

RECT ParseRectAttribute(const std::wstring& value);
SIZE ParseSizeAttribute(const std::wstring& value);
POINT ParsePointAttribute(const std::wstring& value);

// Leading decimal integer of the value, 0 when there is none.
int ParseIntAttribute(const std::wstring& value);

// Walks an attribute list (a class's or a control's): name="value" pairs
// separated by exactly one blank, each handed to apply in order; the walk
// stops at the first piece that breaks that form.
void ForEachListedAttribute(const std::wstring& list,
                            const std::function<void(const std::wstring& name, const std::wstring& value)>& apply);

// Layout booleans are true only for the exact text "true".
inline bool IsTrueAttribute(const std::wstring& value) {
  return value == L"true";
}

}  // namespace ui

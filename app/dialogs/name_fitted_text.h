// A sentence that carries a name from the room (a receiver's or a sender's,
// of any length) in a label of fixed size, on one line or wrapped: the name is cut with an
// ellipsis as far as needed, the sentence is always shown whole. UI thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ui/controls/label.h"

// |format| filled with |values| (FillPlaceholders), the value at
// |nameIndex| shortened to the longest start that, with an ellipsis, lets
// the whole text fit |box| (the label's text room, in pixels) in |label|'s
// font, wrapped as the label wraps it. The name is left whole when the text
// fits, and cut to the ellipsis alone when nothing else does.
std::wstring FitNameInText(const ui::Label* label, const std::wstring& format,
                           const std::vector<std::wstring>& values, size_t nameIndex, SIZE box);

// Shows that text in |label| now and again whenever the label is laid out
// at another size (its box is only known after the layout).
void ShowWithFittedName(ui::Label* label, const std::wstring& format,
                        const std::vector<std::wstring>& values, size_t nameIndex);

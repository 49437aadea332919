// A text field on the screen, shown from within the process that loaded the
// stand-in while the control names one: the pointer over it is the system's
// I-beam for that process, as it is for every process on Windows.
//
// Why from within: Windows' system cursors are shared by all processes, so
// a program that asks for the cursor while the pointer is over another
// application's text field gets the I-beam and its bitmaps. Wine hands out
// the other process's cursor handle but refuses its bitmaps (GetIconInfo
// fails with ERROR_INVALID_CURSOR_HANDLE), so the program would never see
// the I-beam a user's text field shows it.
#pragma once

#include <windows.h>

namespace standin {

// What the field says.
constexpr wchar_t kTextFieldTitle[] = L"Stand-in text field";

// Shows the field over `rect` (screen pixels), on a thread of its own, or
// takes it away (null). A field already shown stays where it is.
void ShowTextField(const RECT* rect);

}  // namespace standin

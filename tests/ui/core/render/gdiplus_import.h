// The executable's import table entries of gdiplus.dll: the seam between
// the program and the system's library, where a test puts a function of its
// own in front of GDI+'s so that the text code runs as it does in the
// program.
#pragma once

namespace ui {
namespace test {

// Puts |replacement| in the executable's import slot of gdiplus.dll's
// |function| and returns what was there; null (and nothing changed) when
// the executable does not import it by name.
void* SwapGdiplusImport(const char* function, void* replacement);

}  // namespace test
}  // namespace ui

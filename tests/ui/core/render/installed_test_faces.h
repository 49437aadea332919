// Faces installed for this process only (AddFontResourceEx, private), each
// a renamed copy of the fixture font that has one private-use character no
// other face has: what a machine with many installed faces looks like to
// the font fallback, in whatever order the system lists them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/ui/core/render/render_test_support.h"

namespace ui {
namespace test {

class InstalledTestFaces {
 public:
  // |count| faces (at most 100) made from the fixture font |font|.
  InstalledTestFaces(const std::string& font, int count);
  ~InstalledTestFaces();
  InstalledTestFaces(const InstalledTestFaces&) = delete;
  InstalledTestFaces& operator=(const InstalledTestFaces&) = delete;

  int Count() const { return static_cast<int>(mFiles.size()); }
  // The family name of face i and the one character only it has.
  std::wstring Name(int i) const;
  static wchar_t OwnCharacter(int i) { return static_cast<wchar_t>(0xE300 + i); }

 private:
  TempFolder mFolder;
  std::vector<std::wstring> mFiles;  // the ones the system took
};

}  // namespace test
}  // namespace ui

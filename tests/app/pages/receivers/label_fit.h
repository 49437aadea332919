// Whether the texts of a laid-out control tree fit their boxes: each label,
// button, check box and option that is shown is measured with its own font
// and style against its rectangle less its text padding.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
class Control;
}

namespace label_fit {

struct ClippedText {
  std::wstring control;  // its name ("" for an unnamed one)
  std::wstring text;
  SIZE need;  // the text's extent (a wrapped text: at the box's width)
  SIZE box;   // the room the control gives it
  const char* why;
};

// The shown texts under root that do not fit: a box that reaches beyond its
// parent's, a line wider than its box, a
// wrapped text with more lines than its box has room for, or a word wider
// than the box it wraps in (it would be broken inside the word). The
// controls named in |names| show names of receivers or senders, which are
// cut with an ellipsis where they do not fit: they are left out.
// |checked| counts the texts measured.
std::vector<ClippedText> ClippedTexts(ui::Control* root, const std::vector<std::wstring>& names, int* checked);

// One line per clipped text, for a failure message.
std::string Describe(const std::vector<ClippedText>& clipped);

// The program's five languages, for tests run in each.
struct Language {
  int32_t id;
  const char* name;
};
extern const Language kLanguages[5];

// On the UI thread: restarts the user interface in language |id| as the
// program's start-up brings it up, its fonts loaded.
void SwitchLanguage(int32_t id);

}  // namespace label_fit

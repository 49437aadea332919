// How well the shown texts of a laid-out control tree stand out from what
// is painted behind them: the tree is painted into a buffer and, inside each
// shown label's text box, the background taken as the most frequent colour
// and the text as the pixel farthest from it in luminance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
class Control;
}

namespace text_contrast {

struct PoorText {
  std::wstring control;  // its name ("" for an unnamed one)
  std::wstring text;
  uint32_t fore;  // 0xRRGGBB
  uint32_t back;
  double ratio;  // 1 (none) to 21 (black on white)
};

// The shown texts under root (laid out in its window) whose contrast ratio
// is below |least|; the tree is painted over white in a buffer of its
// window's size. |checked| counts the texts looked at.
std::vector<PoorText> PoorTexts(ui::Control* root, double least, int* checked);

// The contrast ratio of two colours (0xRRGGBB), as the accessibility
// guidelines define it.
double ContrastRatio(uint32_t a, uint32_t b);

std::string Describe(const std::vector<PoorText>& poor);

// Writes the tree as PoorTexts paints it to |path| (a 32-bit BMP), for a
// person to look at; false when it cannot.
bool SavePainted(ui::Control* root, const std::string& path);

}  // namespace text_contrast

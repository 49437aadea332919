#include "tests/app/pages/receivers/label_fit.h"

#include <algorithm>
#include <sstream>

#include "app/shell/ui_startup.h"
#include "base/string_util.h"
#include "ui/controls/label.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"

namespace label_fit {
namespace {

// Sub-pixel measures round up by one; a line of text can take two pixels
// more than its box before anything of a glyph is lost to the edge.
constexpr int kSlack = 2;

SIZE Extent(const ui::Control* control, const std::wstring& text, const std::wstring& font, UINT style,
            int width) {
  const RECT r = ui::MeasureControlText(control, text, font, style, width);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

template <typename L>
void Check(L* label, std::vector<ClippedText>* out, int* checked) {
  const std::wstring text = label->GetText();
  if (text.empty()) return;
  const RECT pos = label->GetPos(false);
  const RECT padding = label->GetTextPadding();
  const SIZE box{(pos.right - pos.left) - padding.left - padding.right,
                 (pos.bottom - pos.top) - padding.top - padding.bottom};
  if (pos.right <= pos.left || pos.bottom <= pos.top) return;  // not laid out: not shown
  ++*checked;
  const std::wstring& font = label->GetFont();
  auto report = [&](SIZE need, const char* why) {
    out->push_back(ClippedText{label->GetName(), text, need, box, why});
  };
  // A box laid out beyond its parent's is cut where the parent ends.
  if (const ui::Box* parent = label->GetParent()) {
    const RECT room = parent->GetPos(false);
    if (pos.right > room.right + kSlack || pos.left < room.left - kSlack) {
      report(SIZE{pos.right - pos.left, pos.bottom - pos.top}, "wider than the box that holds it");
      return;
    }
  }
  if (label->IsSingleLine()) {
    const SIZE need = Extent(label, text, font, DT_SINGLELINE, -1);
    if (need.cx > box.cx + kSlack) report(need, "wider than its box");
    return;
  }
  const UINT style = label->GetTextStyle() & ~static_cast<UINT>(DT_SINGLELINE | DT_END_ELLIPSIS);
  const SIZE need = Extent(label, text, font, style, box.cx);
  const SIZE line = Extent(label, L"Xg", font, DT_SINGLELINE, -1);
  // A box lower than one line still shows a line it centres.
  if (need.cy > std::max(box.cy, line.cy) + kSlack) {
    report(need, "more lines than its box holds");
    return;
  }
  for (const std::wstring& word : nbase::SplitString(text, L" \n")) {
    // Chinese, Japanese and Korean lines may break between any two characters.
    if (std::any_of(word.begin(), word.end(), [](wchar_t c) { return c >= 0x2E80; })) continue;
    const SIZE wordNeed = Extent(label, word, font, DT_SINGLELINE, -1);
    if (wordNeed.cx > box.cx + kSlack) {
      report(wordNeed, "a word wider than its box");
      return;
    }
  }
}

void Walk(ui::Control* control, const std::vector<std::wstring>& names, std::vector<ClippedText>* out,
          int* checked) {
  if (!control || !control->IsVisible()) return;
  if (std::find(names.begin(), names.end(), control->GetName()) != names.end()) {
    // a name: cut to fit by design
  } else if (auto* label = dynamic_cast<ui::Label*>(control)) {
    Check(label, out, checked);
  } else if (auto* labelBox = dynamic_cast<ui::LabelBox*>(control)) {
    Check(labelBox, out, checked);
  }
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (ui::Control* child : box->GetItems()) Walk(child, names, out, checked);
  }
}

}  // namespace

std::vector<ClippedText> ClippedTexts(ui::Control* root, const std::vector<std::wstring>& names, int* checked) {
  std::vector<ClippedText> out;
  *checked = 0;
  Walk(root, names, &out, checked);
  return out;
}

const Language kLanguages[5] = {
    {1033, "English"}, {2052, "Chinese"}, {1041, "Japanese"}, {1042, "Korean"}, {1038, "Hungarian"}};

void SwitchLanguage(int32_t id) {
  StopUserInterface();
  ConfigureApplication(id);
  StartUserInterface(::GetModuleHandleW(nullptr));
  ui::GlobalResources::WaitForMemoryFonts();
}

std::string Describe(const std::vector<ClippedText>& clipped) {
  std::ostringstream text;
  for (const ClippedText& c : clipped) {
    text << "  \"" << nbase::WideToUtf8(c.control) << "\": \"" << nbase::WideToUtf8(c.text) << "\" " << c.why
         << " (needs " << c.need.cx << " x " << c.need.cy << ", has " << c.box.cx << " x " << c.box.cy << ")\n";
  }
  return text.str();
}

}  // namespace label_fit

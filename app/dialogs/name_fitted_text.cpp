#include "app/dialogs/name_fitted_text.h"

#include "app/dialogs/notice_support.h"
#include "ui/core/event_args.h"

namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The label's room for its text: its rectangle less the text padding.
SIZE TextBox(const ui::Label* label) {
  const RECT pos = label->GetPos(false);
  const RECT padding = label->GetTextPadding();
  return SIZE{(pos.right - pos.left) - padding.left - padding.right,
              (pos.bottom - pos.top) - padding.top - padding.bottom};
}

// The measure rounds up by a pixel.
bool Fits(const ui::Label* label, const std::wstring& text, SIZE box) {
  if (label->IsSingleLine()) {
    const RECT need = ui::MeasureControlText(label, text, label->GetFont(), DT_SINGLELINE, -1);
    return need.right - need.left <= box.cx + 1;
  }
  const UINT style = label->GetTextStyle() & ~static_cast<UINT>(DT_SINGLELINE | DT_END_ELLIPSIS);
  const RECT need = ui::MeasureControlText(label, text, label->GetFont(), style, box.cx);
  return need.bottom - need.top <= box.cy + 1;
}

}  // namespace

std::wstring FitNameInText(const ui::Label* label, const std::wstring& format,
                           const std::vector<std::wstring>& values, size_t nameIndex, SIZE box) {
  const std::wstring whole = FillPlaceholders(format, values);
  if (!label || nameIndex >= values.size() || box.cx <= 0 || box.cy <= 0 || Fits(label, whole, box))
    return whole;
  const std::wstring& name = values[nameIndex];
  std::vector<std::wstring> cut = values;
  auto withStart = [&](size_t length) {
    std::wstring start = name.substr(0, length);
    while (!start.empty() && start.back() == L' ') start.pop_back();
    cut[nameIndex] = start + kEllipsis;
    return FillPlaceholders(format, cut);
  };
  // The longest start that fits: a binary search over the name's length,
  // a surrogate pair kept whole.
  size_t low = 0;  // fits, or nothing shorter is tried
  size_t high = name.size();  // the whole name does not fit
  while (high - low > 1) {
    size_t middle = low + (high - low) / 2;
    if (IsLowSurrogate(name[middle])) --middle;
    if (middle <= low) break;
    if (Fits(label, withStart(middle), box)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return withStart(low);
}

void ShowWithFittedName(ui::Label* label, const std::wstring& format,
                        const std::vector<std::wstring>& values, size_t nameIndex) {
  if (!label) return;
  auto show = [label, format, values, nameIndex] {
    label->SetText(FitNameInText(label, format, values, nameIndex, TextBox(label)));
  };
  show();
  label->AddEventHandler(ui::kEventResize, [show](ui::EventArgs*) {
    show();
    return true;
  });
}

#include "ui/core/layout.h"

#include <algorithm>

#include "ui/core/attribute_util.h"
#include "ui/core/box.h"

namespace ui {

int ClampWidthToBounds(int cx, const Control* control) {
  cx = std::max(cx, control->GetMinWidth());
  if (control->GetMaxWidth() >= 0) cx = std::min(cx, control->GetMaxWidth());
  return cx;
}

int ClampHeightToBounds(int cy, const Control* control) {
  cy = std::max(cy, control->GetMinHeight());
  if (control->GetMaxHeight() >= 0) cy = std::min(cy, control->GetMaxHeight());
  return cy;
}

bool Layout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"padding") {
    SetPadding(ParseRectAttribute(value), true);
    return true;
  }
  if (name == L"childmargin") {
    SetChildMargin(ParseIntAttribute(value));
    return true;
  }
  return false;
}

SIZE Layout::SetFloatPos(Control* control, RECT container) {
  if (!control->IsVisible()) return SIZE{0, 0};
  const RECT margin = control->GetMargin();
  const int left = container.left + margin.left;
  const int top = container.top + margin.top;
  const int right = container.right - margin.right;
  const int bottom = container.bottom - margin.bottom;
  const int width = right - left;
  const int height = bottom - top;

  SIZE size = control->EstimateSize(SIZE{width, height});
  if (control->GetFixedWidth() == kSizeAuto && control->GetFixedHeight() == kSizeAuto &&
      control->GetMaxWidth() == kSizeStretch && std::max(width, 0) < size.cx) {
    // Let an auto-sized text wrap inside its container: measure it at the
    // container's width, then make it auto-sized again. The width is already
    // in physical pixels, so it is not scaled again.
    control->SetFixedWidth(std::max(width, 0), false, false);
    size = control->EstimateSize(SIZE{width, height});
    control->SetFixedWidth(kSizeAuto, false, false);
  }
  if (size.cx == kSizeStretch) size.cx = std::max(width, 0);
  size.cx = ClampWidthToBounds(size.cx, control);
  if (size.cy == kSizeStretch) size.cy = std::max(height, 0);
  size.cy = ClampHeightToBounds(size.cy, control);

  int x0 = left;
  int x1 = left + size.cx;
  if (control->GetHorAlignType() == kHorAlignRight) {
    x1 = right;
    x0 = x1 - size.cx;
  } else if (control->GetHorAlignType() == kHorAlignCenter) {
    x0 = (right - size.cx - left) / 2 + left;
    x1 = x0 + size.cx;
  }
  int y0 = top;
  int y1 = top + size.cy;
  if (control->GetVerAlignType() == kVerAlignBottom) {
    y1 = bottom;
    y0 = y1 - size.cy;
  } else if (control->GetVerAlignType() == kVerAlignCenter) {
    y0 = (bottom - size.cy - top) / 2 + top;
    y1 = y0 + size.cy;
  }
  control->SetPos(RECT{x0, y0, x1, y1});
  return SIZE{x1 - x0, y1 - y0};
}

SIZE Layout::ArrangeChild(const std::vector<Control*>& items, RECT rect) {
  SIZE needed = {0, 0};
  for (Control* child : items) {
    if (!child->IsVisible()) continue;
    const SIZE placed = SetFloatPos(child, rect);
    needed.cx = std::max(needed.cx, placed.cx);
    needed.cy = std::max(needed.cy, placed.cy);
  }
  return needed;
}

SIZE Layout::AjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  SIZE size = {-9999, -9999};
  for (Control* child : items) {
    if (!child->IsVisible()) continue;
    const SIZE estimate = child->EstimateSize(available);
    const RECT margin = child->GetMargin();
    const int cx = ClampWidthToBounds(estimate.cx, child);
    const int cy = ClampHeightToBounds(estimate.cy, child);
    size.cx = std::max(size.cx, cx + margin.left + margin.right);
    size.cy = std::max(size.cy, cy + margin.top + margin.bottom);
  }
  // Without visible children the box needs nothing but its padding; the
  // start value must not leak out as a negative size.
  size.cx = std::max<LONG>(size.cx, 0);
  size.cy = std::max<LONG>(size.cy, 0);
  size.cx += mPadding.left + mPadding.right;
  size.cy += mPadding.top + mPadding.bottom;
  return size;
}

RECT Layout::GetPadding() const {
  return mPadding;
}

void Layout::SetPadding(RECT padding, bool needDpiScale) {
  if (needDpiScale) padding = ScaleDpiRect(padding);
  mPadding = padding;
  if (mOwner) mOwner->Arrange();
}

int Layout::GetChildMargin() const {
  return mChildMargin;
}

void Layout::SetChildMargin(int margin) {
  mChildMargin = ScaleDpi(margin);
  if (mOwner) mOwner->Arrange();
}

}  // namespace ui

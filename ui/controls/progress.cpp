/*
 * Draws the filled part of a bar from a minimum, a maximum and a value, in a colour, an image or
 * both. The setters for these three store what they get and ask for a repaint, so they may be
 * called in any order. PaintStatusImage then repairs the range in the fields and calls PaintFill,
 * which takes the filled rectangle from GetProgressPos and draws the image over the colour.
 */
#include "ui/controls/progress.h"

#include "base/log.h"
#include "base/string_util.h"
#include "ui/controls/image_string.h"
#include "ui/core/attribute_util.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"

namespace ui {

namespace {

constexpr int kDefaultHeight = 12;

struct Range {
  int min;
  int max;
  double value;
};

// What RepairRange makes of the fields, without changing them.
Range Repaired(int min, int max, double value) {
  Range range = {min, max, value};
  // The maximum is put right first because the value is then clipped to it: min 50, max 20 and
  // value 70 become 50, 51 and 51. The span of one keeps the divisions in GetProgressPos away from
  // zero.
  if (range.min >= range.max) range.max = range.min + 1;
  if (range.value > range.max) range.value = range.max;
  if (range.value < range.min) range.value = range.min;
  return range;
}

}  // namespace

std::wstring TrimColorValue(const std::wstring& value) {
  // Tabs and line breaks count as blanks here, trailing ones stay. A value of blanks alone becomes
  // empty, which means no fill colour.
  size_t start = 0;
  while (start < value.size() && value[start] <= L' ') ++start;
  return value.substr(start);
}

Progress::Progress() : mProgressImage(std::make_unique<Image>()) {
  // Replaces the inherited style as a whole, so the text is centred and has no end ellipsis.
  mTextStyle = DT_CENTER | DT_SINGLELINE;
  SetFixedHeight(kDefaultHeight);
}

Progress::~Progress() = default;

RECT Progress::GetProgressPos() {
  const Range range = Repaired(mMin, mMax, mValue);
  // Widened before the subtraction, so a very low minimum with a high maximum does not overflow
  // int.
  const double span = static_cast<double>(range.max) - range.min;
  const double width = mItemRect.right - mItemRect.left;
  const double height = mItemRect.bottom - mItemRect.top;
  if (mHorizontal) {
    // A bar 200 wide with range 0 to 50 and value 20 is filled up to 200 * 20 / 50 = 80; the cast
    // drops a fraction.
    return RECT{0, 0, static_cast<LONG>(width * (range.value - range.min) / span),
                static_cast<LONG>(height)};
  }
  // A vertical bar fills from the bottom, so the top edge carries the value: height 100, range 0
  // to 50 and value 20 give a top of 30 * 100 / 50 = 60, and the lower 40 are filled.
  return RECT{0, static_cast<LONG>((range.max - range.value) * height / span),
              static_cast<LONG>(width), static_cast<LONG>(height)};
}

void Progress::SetValue(double value) {
  mValue = value;
  Invalidate();
}

void Progress::SetMinValue(int min) {
  mMin = min;
  Invalidate();
}

void Progress::SetMaxValue(int max) {
  mMax = max;
  Invalidate();
}

void Progress::SetHorizontal(bool horizontal) {
  if (horizontal == mHorizontal) return;
  mHorizontal = horizontal;
  Invalidate();
}

void Progress::SetStretchForeImage(bool stretch) {
  if (stretch == mStretchForeImage) return;
  mStretchForeImage = stretch;
  Invalidate();
}

std::wstring Progress::GetProgressImage() const {
  return mProgressImage->mSimpleImageString;
}

void Progress::SetProgressImage(const std::wstring& imageString) {
  AssignImageString(*mProgressImage, imageString);
  Invalidate();
}

void Progress::SetProgressColor(const std::wstring& colorName) {
  if (colorName == mProgressColor) return;
  mProgressColor = colorName;
  Invalidate();
}

void Progress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"hor") {
    SetHorizontal(IsTrueAttribute(value));
  } else if (name == L"min") {
    SetMinValue(ParseIntAttribute(value));
  } else if (name == L"max") {
    SetMaxValue(ParseIntAttribute(value));
  } else if (name == L"value") {
    SetValue(ParseIntAttribute(value));
  } else if (name == L"progressimage") {
    SetProgressImage(value);
  } else if (name == L"isstretchfore") {
    SetStretchForeImage(IsTrueAttribute(value));
  } else if (name == L"progresscolor") {
    SetProgressColor(TrimColorValue(value));
  } else {
    ButtonTemplate<Control>::SetAttribute(name, value);
  }
}

void Progress::RepairRange() {
  const Range range = Repaired(mMin, mMax, mValue);
  // The minimum is not written back, since the repair moves only the other two.
  mMax = range.max;
  mValue = range.value;
}

void Progress::PaintStatusImage(IRenderContext* render) {
  RepairRange();
  PaintFill(render, mItemRect);
}

void Progress::PaintFill(IRenderContext* render, const RECT& bounds) {
  const RECT fill = GetProgressPos();
  if (!mProgressColor.empty()) {
    const uint32_t color = GlobalResources::GetColorByName(mProgressColor);
    // Zero stands for a name that was not found, so a colour whose value is zero is logged and
    // left out as well.
    if (color == 0) {
      LogPrintfW(L"progress colour not found: %s", mProgressColor.c_str());
    } else {
      RECT part = bounds;
      if (mHorizontal) {
        part.right = part.left + fill.right;
      } else {
        part.top += fill.top;
      }
      render->DrawColor(part, color, 255);
    }
  }
  if (mProgressImage->mImageName.empty()) return;
  // The image's dest is relative to the control; bounds may lie inside it.
  const int dx = bounds.left - mItemRect.left;
  const int dy = bounds.top - mItemRect.top;
  if (mStretchForeImage) {
    mImageModify = nbase::FormatString(L"destscale='false' dest='%d,%d,%d,%d'", fill.left + dx,
                                       fill.top + dy, fill.right + dx, fill.bottom + dy);
  } else {
    // The source repeats the filled rectangle without dx and dy, so a growing value uncovers more
    // of the image instead of scaling it.
    mImageModify = nbase::FormatString(
        L"destscale='false' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", fill.left + dx,
        fill.top + dy, fill.right + dx, fill.bottom + dy, fill.left, fill.top, fill.right,
        fill.bottom);
  }
  DrawImage(render, *mProgressImage, mImageModify);
}

void Progress::ClearImageCache() {
  ButtonTemplate<Control>::ClearImageCache();
  // This image is a member of its own beside the base's images, so its cache is cleared
  // separately.
  mProgressImage->ClearCache();
}

}  // namespace ui

/*
 * Turns mouse, pointer and wheel input into a value and paints the fill and thumb that show it.
 * GetThumbRect maps the value to a place on the track, ValueFromPoint maps a place back to a
 * value, and GetProgressPos ends the fill at the thumb's centre, so the three must keep the same
 * geometry. A drag starts on the thumb and lives in the mouse-focused flag; moves only change the
 * value and repaint, and the release reports it.
 */
#include "ui/controls/slider.h"

#include <algorithm>
#include <cmath>

#include "base/string_util.h"
#include "ui/controls/image_string.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"

namespace ui {

namespace {

// The two arrays run in parallel, so their order must match: "thumbhotimage" matches at index 1
// and gives kControlStateHot. Without a match *state stays as the caller set it.
bool MatchThumbImage(const std::wstring& name, ControlStateType* state) {
  static const wchar_t* const kWords[] = {L"normal", L"hot", L"pushed", L"disabled"};
  static const ControlStateType kStates[] = {kControlStateNormal, kControlStateHot,
                                             kControlStatePushed, kControlStateDisabled};
  for (int i = 0; i < 4; ++i) {
    if (name == std::wstring(L"thumb") + kWords[i] + L"image") {
      *state = kStates[i];
      return true;
    }
  }
  return false;
}

}  // namespace

Slider::Slider() {
  mTextStyle = DT_CENTER | DT_SINGLELINE;
  mThumbImages.SetControl(this);
}

double Slider::Span() const {
  // An empty or reversed range counts as one unit, as the bar's paint makes it.
  return mMax > mMin ? static_cast<double>(mMax) - mMin : 1.0;
}

// The track is the slider's length minus the thumb's, so the thumb stays inside at both ends: in a
// slider 110 wide with a thumb of 10, value 50 of 0 to 100 puts the left edge at r.left + 50.
RECT Slider::GetThumbRect() const {
  const RECT& r = mItemRect;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const int tw = mThumbSize.cx;
  const int th = mThumbSize.cy;
  const double moved = mValue - mMin;
  RECT thumb;
  if (mHorizontal) {
    thumb.top = (r.bottom + r.top - th) / 2;
    thumb.left = r.left + static_cast<LONG>(moved * (width - tw) / Span());
    thumb.right = thumb.left + tw;
    thumb.bottom = thumb.top + th;
  } else {
    thumb.left = (r.right + r.left - tw) / 2;
    thumb.right = thumb.left + tw;
    // Vertical values grow upwards: at the minimum the thumb rests on r.bottom.
    thumb.top = r.bottom - th - static_cast<LONG>(moved * (height - th) / Span());
    thumb.bottom = thumb.top + th;
  }
  return thumb;
}

// Unlike GetThumbRect, the result is relative to the slider's own corner. With width 110, thumb 10
// and value 50 of 0 to 100 the fill ends at floor(50 + 5 + 0.5) = 55, the middle of a thumb
// spanning 50 to 60.
RECT Slider::GetProgressPos() {
  const int width = mItemRect.right - mItemRect.left;
  const int height = mItemRect.bottom - mItemRect.top;
  const int tw = mThumbSize.cx;
  const int th = mThumbSize.cy;
  if (mHorizontal) {
    const double right = (width - tw) * (mValue - mMin) / Span() + tw / 2 + 0.5;
    return RECT{0, 0, static_cast<LONG>(std::floor(right)), height};
  }
  const double top = (height - th) * (mMax - mValue) / Span() + th / 2 + 0.5;
  return RECT{0, static_cast<LONG>(std::floor(top)), width, height};
}

// Half a thumb at each end snaps to the limit; between them this inverts GetThumbRect: with width
// 110, thumb 10 and range 0 to 100, x = r.left + 55 gives (55 - 5) * 100 / 100 = 50.
double Slider::ValueFromPoint(POINT point) const {
  const RECT& r = mItemRect;
  const int halfWidth = mThumbSize.cx / 2;
  const int halfHeight = mThumbSize.cy / 2;
  const double min = mMin;
  const double max = mMin + Span();
  if (mHorizontal) {
    const int track = r.right - r.left - mThumbSize.cx;
    if (point.x >= r.right - halfWidth) return max;
    // A slider no wider than its thumb has no track to divide.
    if (point.x > r.left + halfWidth && track > 0) {
      return std::min(max, min + static_cast<double>(point.x - halfWidth - r.left) * Span() / track);
    }
    return min;
  }
  const int track = r.bottom - r.top - mThumbSize.cy;
  // Tested before the top, so where the end zones overlap, in a slider shorter than its thumb, the
  // minimum wins.
  if (point.y >= r.bottom - halfHeight) return min;
  if (point.y <= r.top + halfHeight) return max;
  if (track <= 0) return min;
  return std::min(max, min + static_cast<double>(r.bottom - halfHeight - point.y) * Span() / track);
}

void Slider::SetThumbSize(SIZE size, bool needDpiScale) {
  if (needDpiScale) {
    size.cx = ScaleDpi(size.cx);
    size.cy = ScaleDpi(size.cy);
  }
  mThumbSize = size;
  Invalidate();
}

void Slider::SetProgressBarPadding(RECT padding, bool needDpiScale) {
  if (needDpiScale) padding = ScaleDpiRect(padding);
  mProgressBarPadding = padding;
  // With an automatic size the ancestor arranges again; with both sizes fixed a repaint is enough.
  if (mFixedWidth == kSizeAuto || mFixedHeight == kSizeAuto) {
    ArrangeAncestor();
  } else {
    Invalidate();
  }
}

void Slider::SetThumbStateImage(ControlStateType state, const std::wstring& imageString) {
  AssignImageString(mThumbImages[state], imageString);
  Invalidate();
}

std::wstring Slider::GetThumbStateImage(ControlStateType state) const {
  return const_cast<StateImage&>(mThumbImages)[state].mSimpleImageString;
}

void Slider::SetAttribute(const std::wstring& name, const std::wstring& value) {
  ControlStateType state = kControlStateNormal;
  if (name == L"step") {
    SetChangeStep(ParseIntAttribute(value));
  } else if (MatchThumbImage(name, &state)) {
    SetThumbStateImage(state, value);
  } else if (name == L"thumbsize") {
    SetThumbSize(ParseSizeAttribute(value), true);
  } else if (name == L"progressbarpadding") {
    SetProgressBarPadding(ParseRectAttribute(value), true);
  } else {
    Progress::SetAttribute(name, value);
  }
}

void Slider::ClearImageCache() {
  Progress::ClearImageCache();
  mThumbImages.ClearCache();
}

void Slider::NotifyValueChange() {
  if (mWindow) mWindow->NotifyControl(this, kEventValueChange, 0, 0);
}

bool Slider::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  const bool mouse = IsMouseEvent(type) || type == kEventPointerDown ||
                     type == kEventPointerMove || type == kEventPointerUp;
  if (mouse && !IsMouseEnabled()) return PassToParent(args);

  // Points come in window coordinates; the slider's rectangle is in those of
  // its scrolled content.
  POINT point = args.mMousePoint;
  const POINT scroll = GetScrollOffset();
  point.x += scroll.x;
  point.y += scroll.y;
  switch (type) {
    case kEventButtonDown:
    case kEventInternalDoubleClick:
    case kEventPointerDown:
      if (IsEnabled()) {
        const RECT thumb = GetThumbRect();
        // A press beside the thumb starts no drag, yet the release still moves the value there.
        if (::PtInRect(&thumb, point)) SetMouseFocused(true);
      }
      return true;
    case kEventInternalMenu:
      return true;
    case kEventMouseMove:
    case kEventPointerMove:
      if (IsMouseFocused()) {
        mValue = ValueFromPoint(point);
        Invalidate();
      }
      return true;
    case kEventButtonUp:
    case kEventPointerUp: {
      // Cleared before the enabled test, so a slider disabled in mid-drag still lets go of the
      // thumb.
      SetMouseFocused(false);
      if (!IsEnabled()) return true;
      mValue = ValueFromPoint(point);
      // An event handler may destroy this slider; the flag, taken before the call, tells whether
      // it may still be touched afterwards.
      const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
      NotifyValueChange();
      if (!alive.expired()) Invalidate();
      return true;
    }
    // Adding Span keeps the upper bound above the lower one even for a reversed range, as
    // std::clamp requires. With step 5 in 0 to 100, 98 goes to 100, not 103. The repaint comes
    // before the event, so nothing here touches the slider after the handlers ran.
    case kEventScrollWheel: {
      const double step = WheelDelta(args) > 0 ? mStep : -mStep;
      // Kept inside the range, as dragging keeps it.
      mValue = std::clamp(mValue + step, static_cast<double>(mMin), mMin + Span());
      Invalidate();
      NotifyValueChange();
      return true;
    }
    default:
      return Progress::HandleMessage(args);
  }
}

void Slider::PaintStatusImage(IRenderContext* render) {
  RepairRange();
  RECT bounds = mItemRect;
  bounds.left += mProgressBarPadding.left;
  bounds.top += mProgressBarPadding.top;
  bounds.right -= mProgressBarPadding.right;
  bounds.bottom -= mProgressBarPadding.bottom;
  PaintFill(render, bounds);

  const RECT thumb = GetThumbRect();
  // The dest numbers count from the slider's corner: with mItemRect.left at 200 and the thumb at
  // 250 to 260, they run from 50 to 60.
  mThumbModify = nbase::FormatString(L"destscale='false' dest='%d,%d,%d,%d'",
                                     thumb.left - mItemRect.left, thumb.top - mItemRect.top,
                                     thumb.right - mItemRect.left, thumb.bottom - mItemRect.top);
  // If the pushed image does not draw during a drag, the normal one takes its place.
  if (IsDragging() && DrawImage(render, mThumbImages[kControlStatePushed], mThumbModify)) return;
  DrawImage(render, mThumbImages[kControlStateNormal], mThumbModify);
}

}  // namespace ui

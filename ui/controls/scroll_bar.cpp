/*
 * Lays out, paints and drives a scroll bar that either serves a ScrollableBox or stands alone.
 * Changes of range, position or button visibility run through SetPos, which derives the button and
 * thumb rectangles that painting and hit testing then read. HandleMessage turns a press into a
 * first step and starts a repeating timer; moves merely record a drag offset, and the timer tick
 * applies it or repeats the step until the release cancels the timer. With an owner, steps go to
 * the box, which writes the resulting position back through SetScrollPos; without one the bar
 * changes its own position.
 */
#include "ui/controls/scroll_bar.h"

#include <algorithm>

#include "base/string_util.h"
#include "ui/controls/button.h"
#include "ui/controls/image_string.h"
#include "ui/controls/scrollable_box.h"
#include "ui/core/animation_clock.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/render_context.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// Zero or negative extent counts as empty; SetPos leaves such a thumb rectangle when the track has
// no room.
bool IsEmptyRect(const RECT& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

// A double click counts as a press, so the second of two quick clicks on an arrow or the track
// steps again.
bool IsPressEvent(EventType type) {
  return type == kEventButtonDown || type == kEventInternalDoubleClick ||
         type == kEventPointerDown;
}

bool IsReleaseEvent(EventType type) {
  return type == kEventButtonUp || type == kEventPointerUp;
}

// MatchImageAttribute pairs these by index with its word list, so both must keep the same order
// and length.
constexpr ControlStateType kAllStates[] = {kControlStateNormal, kControlStateHot,
                                           kControlStatePushed, kControlStateDisabled};

// "<prefix><state word>image" attribute names.
bool MatchImageAttribute(const std::wstring& name, const wchar_t* prefix,
                         ControlStateType* state) {
  static const wchar_t* const kWords[] = {L"normal", L"hot", L"pushed", L"disabled"};
  // With the prefix button1, the name button1hotimage matches at index 1 and yields the hot state.
  // The whole name is compared, so callers may try their prefixes in any order. Without a match
  // *state stays as it was.
  for (int i = 0; i < 4; ++i) {
    if (name == std::wstring(prefix) + kWords[i] + L"image") {
      *state = kAllStates[i];
      return true;
    }
  }
  return false;
}

}  // namespace

ScrollBar::ScrollBar() {
  // A new bar is vertical, so its thickness is the fixed width. The fixed height of 0 tells
  // SetHorizontal that no horizontal thickness has been chosen yet.
  mFixedWidth = kDefaultThickness;
  mFixedHeight = 0;
  mFloat = true;
  SetButtonUpOnFocusLoss(true);
  mBkImages.SetControl(this);
  mButton1Images.SetControl(this);
  mButton2Images.SetControl(this);
  mThumbImages.SetControl(this);
  mRailImages.SetControl(this);
}

ScrollBar::~ScrollBar() {
  // The timer callback captures this, so the timer must not outlive the bar.
  mRepeatFlag.Cancel();
}

int ScrollBar::Thickness() const {
  return mHorizontal ? mFixedHeight : mFixedWidth;
}

void ScrollBar::SetHorizontal(bool horizontal) {
  if (horizontal == mHorizontal) return;
  mHorizontal = horizontal;
  // The default thickness moves to the other axis only if that axis still has 0. A fixed height
  // set before the bar was turned horizontal is therefore kept as its thickness.
  if (horizontal && mFixedHeight == 0) {
    mFixedWidth = 0;
    mFixedHeight = kDefaultThickness;
  } else if (!horizontal && mFixedWidth == 0) {
    mFixedWidth = kDefaultThickness;
    mFixedHeight = 0;
  }
  if (mOwner) {
    mOwner->Arrange();
  } else {
    ArrangeAncestor();
  }
}

void ScrollBar::SetScrollRange(int64_t range) {
  if (range == mRange) return;
  mRange = std::max<int64_t>(range, 0);
  if (mPosition > mRange) mPosition = mRange;
  // An auto-hide bar that gains a range stays hidden here; ScrollableBox::MouseEnter fades it in
  // later. Only a bar without auto-hide shows itself at once.
  if (mRange == 0) {
    SetVisible(false);
  } else if (!mAutoHide && !IsVisible()) {
    SetFadeVisible(true);
  }
  // Thumb length and place both depend on the range, so the bar is laid out again in its present
  // rectangle.
  SetPos(mItemRect);
}

void ScrollBar::SetScrollPos(int64_t position) {
  if (position == mPosition) return;
  // With range 0 the position can only be 0. Callers may pass a target beyond either end, as the
  // steps and the drag do, and rely on this clamp.
  mPosition = std::clamp<int64_t>(position, 0, mRange);
  SetPos(mItemRect);
}

void ScrollBar::SetShowButton1(bool show) {
  mShowButton1 = show;
  SetPos(mItemRect);
}

void ScrollBar::SetShowButton2(bool show) {
  mShowButton2 = show;
  SetPos(mItemRect);
}

void ScrollBar::SetPos(RECT rect) {
  Control::SetPos(rect);
  // The layout goes by the rectangle the base class stored, not by the argument.
  rect = mItemRect;
  const RECT oldThumb = mThumbRect;
  const int t = Thickness();
  // Work along the bar: a horizontal bar directly, a vertical one with x and
  // y exchanged.
  auto along = [this](const RECT& r, bool start) {
    return mHorizontal ? (start ? r.left : r.right) : (start ? r.top : r.bottom);
  };
  const int begin = along(rect, true);
  const int end = along(rect, false);
  // The near edge across the bar; make() adds the thickness to it, so the parts share one edge.
  const int cross = mHorizontal ? rect.top : rect.left;
  auto make = [this, cross](int from, int to, int thickness) {
    return mHorizontal ? RECT{from, cross, to, cross + thickness}
                       : RECT{cross, from, cross + thickness, to};
  };

  const int length = end - begin;
  int avail = length;
  if (mShowButton1) avail -= t;
  if (mShowButton2) avail -= t;

  // Example with thickness 16 and both buttons: a length of 20 gives each button min(10, 16) = 10,
  // and a length of 40 gives each 16 with a gap of 8 between them. The empty thumb stops Paint
  // before it draws thumb and rail.
  if (avail <= t) {
    // No room for a thumb: the buttons share what there is.
    const int b = std::min(length / 2, t);
    // A hidden button gets an empty rectangle at its end of the bar. It can't be hit, but its edge
    // still marks where the track begins or ends.
    mButton1Rect = mShowButton1 ? make(begin, begin + b, t) : make(begin, begin, 0);
    mButton2Rect = mShowButton2 ? make(end - b, end, t) : make(end, end, 0);
    mThumbRect = RECT{0, 0, 0, 0};
  } else {
    mButton1Rect = mShowButton1 ? make(begin, begin + t, t) : make(begin, begin, 0);
    mButton2Rect = mShowButton2 ? make(end - t, end, t) : make(end, end, 0);
    const int trackStart = along(mButton1Rect, false);
    const int trackEnd = along(mButton2Rect, true);
    // Nothing to scroll: the thumb fills the track. This case also keeps the division by mRange
    // below from dividing by zero.
    if (mRange == 0) {
      mThumbRect = make(trackStart, trackEnd, t);
    } else {
      // The thumb covers the share of the track that the bar length has in length plus range.
      // Length 200, two buttons of 16 and range 100 give avail 168 and a thumb of 200 * 168 / 300
      // = 112. The 64-bit product keeps large values from overflowing.
      int64_t thumb = static_cast<int64_t>(length) * avail / (length + mRange);
      thumb = std::max<int64_t>(thumb, mThumbMinLength);
      // The thumb's free travel is avail - thumb, and the position takes its share of it. In the
      // same example, position 50 on a bar beginning at 0 gives 16 + 56 * 50 / 100 = 44, and
      // position 100 gives 72, so that the thumb ends at 184, where the second button starts.
      int64_t start = trackStart + (avail - thumb) * mPosition / mRange;
      int64_t stop = start + thumb;
      if (stop > trackEnd) {
        stop = trackEnd;
        start = stop - thumb;
      }
      mThumbRect = make(static_cast<int>(start), static_cast<int>(stop), t);
    }
  }
  // A moved thumb shows at once, also when the bar itself did not move.
  if (!::EqualRect(&oldThumb, &mThumbRect)) Invalidate();
}

void ScrollBar::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  Control::SetEnabled(enabled);
  // All three parts take the same state, so a part that was pushed or hot when the bar changed
  // loses that look.
  const ControlStateType parts = enabled ? kControlStateNormal : kControlStateDisabled;
  if (enabled) {
    mState = kControlStateNormal;
    mHotAlpha = 0;
  }
  mButton1State = parts;
  mButton2State = parts;
  mThumbState = parts;
  Invalidate();
}

void ScrollBar::SetVisible(bool visible) {
  if (visible == mVisible) return;
  // Control::SetVisible drops the keyboard focus of a hidden control and
  // arranges again when the effective visibility changed.
  Control::SetVisible(visible);
}

void ScrollBar::SetFocus() {
  if (mOwner) {
    mOwner->SetFocus();
  } else if (!IsNoFocus()) {
    Control::SetFocus();
  }
}

void ScrollBar::SetBkStateImage(ControlStateType state, const std::wstring& imageString) {
  AssignImageString(mBkImages[state], imageString);
  Invalidate();
}

void ScrollBar::SetButton1StateImage(ControlStateType state, const std::wstring& imageString) {
  AssignImageString(mButton1Images[state], imageString);
  Invalidate();
}

void ScrollBar::SetButton2StateImage(ControlStateType state, const std::wstring& imageString) {
  AssignImageString(mButton2Images[state], imageString);
  Invalidate();
}

void ScrollBar::SetThumbStateImage(ControlStateType state, const std::wstring& imageString) {
  AssignImageString(mThumbImages[state], imageString);
  Invalidate();
}

void ScrollBar::SetRailStateImage(ControlStateType state, const std::wstring& imageString) {
  AssignImageString(mRailImages[state], imageString);
  Invalidate();
}

std::wstring ScrollBar::GetThumbStateImage(ControlStateType state) const {
  return const_cast<StateImage&>(mThumbImages)[state].mSimpleImageString;
}

void ScrollBar::SetAttribute(const std::wstring& name, const std::wstring& value) {
  ControlStateType state = kControlStateNormal;
  if (MatchImageAttribute(name, L"button1", &state)) {
    SetButton1StateImage(state, value);
  } else if (MatchImageAttribute(name, L"button2", &state)) {
    SetButton2StateImage(state, value);
  } else if (MatchImageAttribute(name, L"thumb", &state)) {
    SetThumbStateImage(state, value);
  } else if (MatchImageAttribute(name, L"rail", &state)) {
    SetRailStateImage(state, value);
  } else if (MatchImageAttribute(name, L"bk", &state)) {
    SetBkStateImage(state, value);
  } else if (name == L"hor") {
    SetHorizontal(IsTrueAttribute(value));
  } else if (name == L"linesize") {
    // Lengths in pixels are scaled for the DPI, while range and value below are taken as written.
    SetLineSize(ScaleDpi(ParseIntAttribute(value)));
  } else if (name == L"thumbminlength") {
    SetThumbMinLength(ScaleDpi(ParseIntAttribute(value)));
  } else if (name == L"range") {
    SetScrollRange(ParseIntAttribute(value));
  } else if (name == L"value") {
    // The value is clamped to the range in force at this moment. With the default range of 100, a
    // value of 300 applied before a range of 500 ends as 100, so range has to be applied first.
    SetScrollPos(ParseIntAttribute(value));
  } else if (name == L"showbutton1") {
    SetShowButton1(IsTrueAttribute(value));
  } else if (name == L"showbutton2") {
    SetShowButton2(IsTrueAttribute(value));
  } else if (name == L"autohidescroll") {
    SetAutoHideScroll(IsTrueAttribute(value));
  } else {
    Control::SetAttribute(name, value);
  }
}

// Painting -------------------------------------------------------------------

Image* ScrollBar::PickImage(StateImage& images, ControlStateType state) {
  // A state without an image of its own falls back: pushed to hot and then normal, hot and
  // disabled to normal. The result is never null, but the normal image it ends on may have no
  // name.
  auto has = [&images](ControlStateType s) { return !images[s].mImageName.empty(); };
  switch (state) {
    case kControlStateDisabled:
      if (has(kControlStateDisabled)) return &images[kControlStateDisabled];
      break;
    case kControlStatePushed:
      if (has(kControlStatePushed)) return &images[kControlStatePushed];
      if (has(kControlStateHot)) return &images[kControlStateHot];
      break;
    case kControlStateHot:
      if (has(kControlStateHot)) return &images[kControlStateHot];
      break;
    default:
      break;
  }
  return &images[kControlStateNormal];
}

void ScrollBar::PaintPart(IRenderContext* render, StateImage& images, ControlStateType state,
                          const RECT& part, bool ownFade) {
  // The destination is relative to the bar's own corner. For a bar at (100, 50), a thumb of
  // 100,94,116,206 becomes '0,44,16,156'.
  mImageModify = nbase::FormatString(L"destscale='false' dest='%d,%d,%d,%d'",
                                     part.left - mItemRect.left, part.top - mItemRect.top,
                                     part.right - mItemRect.left, part.bottom - mItemRect.top);
  // With ownFade the image set paints itself for the state; otherwise PickImage chooses one image,
  // with its fallbacks, and that one is drawn.
  if (ownFade) {
    images.PaintStatusImage(render, state, mImageModify);
    return;
  }
  if (Image* image = PickImage(images, state)) DrawImage(render, *image, mImageModify);
}

void ScrollBar::Paint(IRenderContext* render, const RECT& paint) {
  if (!::IntersectRect(&mPaintRect, &paint, &mItemRect)) return;
  mBkImages.PaintStatusImage(render, mState);

  // A button looks hot also while the thumb is dragged.
  auto buttonState = [this](ControlStateType state) {
    return (mThumbState == kControlStatePushed && state == kControlStateNormal)
               ? kControlStateHot
               : state;
  };
  if (mShowButton1) PaintPart(render, mButton1Images, buttonState(mButton1State), mButton1Rect, false);
  if (mShowButton2) PaintPart(render, mButton2Images, buttonState(mButton2State), mButton2Rect, false);
  // The buttons above are painted even when the thumb has no room; thumb and rail are not.
  if (IsEmptyRect(mThumbRect)) return;
  PaintPart(render, mThumbImages, mThumbState, mThumbRect, true);

  // The rail (the grip) is a square centred on the thumb.
  const int cx = (mThumbRect.left + mThumbRect.right) / 2;
  const int cy = (mThumbRect.top + mThumbRect.bottom) / 2;
  // A vertical thumb from 44 to 156 on a bar 16 wide at x 0 has its centre at (8, 100), so the
  // rail is 0,92,16,108. Adding the full size after subtracting half keeps odd sizes whole: 15
  // runs from -7 to +8.
  RECT rail;
  if (mHorizontal) {
    const int along = mFixedHeight;
    const int across = mThumbRect.bottom - mThumbRect.top;
    rail = RECT{cx - along / 2, cy - across / 2, cx - along / 2 + along, cy - across / 2 + across};
  } else {
    const int across = mThumbRect.right - mThumbRect.left;
    const int along = mFixedWidth;
    rail = RECT{cx - across / 2, cy - along / 2, cx - across / 2 + across, cy - along / 2 + along};
  }
  PaintPart(render, mRailImages, mThumbState, rail, false);
}

void ScrollBar::ClearImageCache() {
  Control::ClearImageCache();
  mBkImages.ClearCache();
  mButton1Images.ClearCache();
  mButton2Images.ClearCache();
  mThumbImages.ClearCache();
  mRailImages.ClearCache();
}

// Steps ----------------------------------------------------------------------

void ScrollBar::StepButton1() {
  // The line size counts only for a bar without an owner. An owner gets -1, which means one whole
  // scroll unit of the box; vertical steps are animated, horizontal ones jump.
  if (!mOwner) {
    SetScrollPos(mPosition - mLineSize);
  } else if (mHorizontal) {
    mOwner->LineLeft(-1);
  } else {
    mOwner->LineUp(-1, true);
  }
}

void ScrollBar::StepButton2() {
  if (!mOwner) {
    SetScrollPos(mPosition + mLineSize);
  } else if (mHorizontal) {
    mOwner->LineRight(-1);
  } else {
    mOwner->LineDown(-1, true);
  }
}

void ScrollBar::PageTowardsStart() {
  if (!mOwner) {
    // Without an owner a page is the bar's own length, as there is no view to measure.
    SetScrollPos(mPosition - (mHorizontal ? mItemRect.right - mItemRect.left
                                          : mItemRect.bottom - mItemRect.top));
  } else if (mHorizontal) {
    mOwner->PageLeft();
  } else {
    mOwner->PageUp();
  }
}

void ScrollBar::PageTowardsEnd() {
  if (!mOwner) {
    SetScrollPos(mPosition + (mHorizontal ? mItemRect.right - mItemRect.left
                                          : mItemRect.bottom - mItemRect.top));
  } else if (mHorizontal) {
    mOwner->PageRight();
  } else {
    mOwner->PageDown();
  }
}

POINT ScrollBar::GetCursorPoint() const {
  // A timer tick carries no mouse event, so the pointer has to be asked for.
  if (Window* window = GetWindow()) {
    POINT point = {0, 0};
    if (window->GetHWND() && ::GetCursorPos(&point) && ::ScreenToClient(window->GetHWND(), &point)) {
      return point;
    }
  }
  // Without a native window the host's last mouse position stands in.
  return mWindow ? mWindow->GetLastMousePos() : POINT{-1, -1};
}

void ScrollBar::OnRepeatTimer() {
  ++mRepeatTicks;
  // A drag scrolls here and not in the move handler: each tick goes to the press position plus the
  // latest offset. The target may lie outside the range, since the setters clamp it.
  if (mThumbState == kControlStatePushed) {
    const int64_t target = mPressPosition + mDragOffset;
    if (mOwner) {
      SIZE pos = mOwner->GetScrollPos();
      if (mHorizontal) {
        pos.cx = static_cast<LONG>(target);
      } else {
        pos.cy = static_cast<LONG>(target);
      }
      mOwner->SetScrollPos(pos);
    } else {
      SetScrollPos(target);
    }
    return;
  }
  // The press itself made the first step. Ticks 1 to 5 are skipped and the sixth repeats it, which
  // at 300 ms a tick is about 1.8 s after the press.
  if (mRepeatTicks <= kRepeatDelayTicks) return;
  if (mButton1State == kControlStatePushed) {
    StepButton1();
  } else if (mButton2State == kControlStatePushed) {
    StepButton2();
  } else {
    // A held track pages towards the pointer and rests once the thumb has reached it, because
    // neither comparison holds any more.
    const POINT point = GetCursorPoint();
    const int at = mHorizontal ? point.x : point.y;
    const int thumbStart = mHorizontal ? mThumbRect.left : mThumbRect.top;
    const int thumbEnd = mHorizontal ? mThumbRect.right : mThumbRect.bottom;
    if (at < thumbStart) {
      PageTowardsStart();
    } else if (at > thumbEnd) {
      PageTowardsEnd();
    }
  }
}

// Events ---------------------------------------------------------------------

void ScrollBar::OnButtonDown(EventArgs& args) {
  mDragOffset = 0;
  mRepeatTicks = 0;
  // A timer left from an earlier press is dropped first, so two presses in a row never run two
  // timers.
  mRepeatFlag.Cancel();
  AnimationClock::Get()->AddRepeatingTimer(mRepeatFlag.ObtainWeakFlag(),
                                           ToWeakCallback([this]() { OnRepeatTimer(); }),
                                           kRepeatIntervalMs);
  const POINT point = args.mMousePoint;
  // The step can scroll the owner and send its scroll event, and a handler may destroy the bar.
  // Nothing of the bar may be touched until this flag has been checked.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  if (::PtInRect(&mButton1Rect, point)) {
    mButton1State = kControlStatePushed;
    StepButton1();
  } else if (::PtInRect(&mButton2Rect, point)) {
    mButton2State = kControlStatePushed;
    StepButton2();
  } else if (::PtInRect(&mThumbRect, point)) {
    mThumbState = kControlStatePushed;
    SetMouseFocused(true);
    // The drag is measured from this fixed point and position, not from the previous move, so
    // rounding does not add up.
    mPressPoint = point;
    mPressPosition = mPosition;
  } else {
    const int at = mHorizontal ? point.x : point.y;
    const int thumbStart = mHorizontal ? mThumbRect.left : mThumbRect.top;
    if (at < thumbStart) {
      PageTowardsStart();
    } else {
      PageTowardsEnd();
    }
  }
  if (alive.expired()) return;
  Control::ButtonDown(args);
}

void ScrollBar::OnButtonUp(EventArgs& args) {
  mRepeatTicks = 0;
  mDragOffset = 0;
  mRepeatFlag.Cancel();
  // This has to come before ButtonUp, which gives up the mouse focus tested here.
  if (IsMouseFocused()) {
    mThumbState = ::PtInRect(&mItemRect, args.mMousePoint) ? kControlStateHot : kControlStateNormal;
  }
  // A pressed arrow button comes back up on every release (the mouse focus
  // that a press on the bar also takes must not keep it drawn pressed).
  if (mButton1State == kControlStatePushed) mButton1State = kControlStateNormal;
  if (mButton2State == kControlStatePushed) mButton2State = kControlStateNormal;
  Invalidate();
  ButtonUp(args);
}

bool ScrollBar::ButtonUp(EventArgs& args) {
  bool activated = false;
  // Only a press that still holds the mouse focus can activate; released outside the bar, it ends
  // without activation and the return value is false.
  if (IsMouseFocused()) {
    SetMouseFocused(false);
    Invalidate();
    if (::PtInRect(&mItemRect, args.mMousePoint)) {
      mState = kControlStateHot;
      mHotAlpha = 255;
      Activate();
      activated = true;
    } else {
      mState = kControlStateNormal;
      mHotAlpha = 0;
    }
  }
  if (mAutoHide && mOwner) {
    const RECT ownerRect = mOwner->GetPos();
    if (!::PtInRect(&ownerRect, args.mMousePoint)) SetFadeVisible(false);
  }
  return activated;
}

bool ScrollBar::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  // Pointer events are added by hand, so that a bar with the mouse turned off passes them to its
  // owner along with the mouse events.
  const bool mouse = IsMouseEvent(type) || IsPressEvent(type) || IsReleaseEvent(type) ||
                     type == kEventPointerMove;
  if (!mouse || IsMouseEnabled()) {
    if (IsPressEvent(type)) {
      // A disabled bar swallows the press, so it does not reach the content beneath.
      if (IsEnabled()) OnButtonDown(args);
      return true;
    }
    if (IsReleaseEvent(type)) {
      // No enabled check here: a bar disabled during a press still cancels its repeat timer on
      // release.
      OnButtonUp(args);
      return true;
    }
    if (type == kEventMouseMove || type == kEventPointerMove) {
      if (IsMouseFocused()) {
        const int thickness = Thickness();
        // The thumb's travel is the bar less thumb and shown buttons, the same as avail - thumb in
        // SetPos. With 200 - 112 - 32 = 56 and range 100, a move of 14 pixels gives an offset of
        // 14 * 100 / 56 = 25. A thumb without travel leaves the offset alone, which avoids
        // dividing by zero.
        int64_t track = mHorizontal ? (mItemRect.right - mItemRect.left) -
                                          (mThumbRect.right - mThumbRect.left)
                                    : (mItemRect.bottom - mItemRect.top) -
                                          (mThumbRect.bottom - mThumbRect.top);
        if (mShowButton1) track -= thickness;
        if (mShowButton2) track -= thickness;
        if (track != 0) {
          const int moved = mHorizontal ? args.mMousePoint.x - mPressPoint.x
                                        : args.mMousePoint.y - mPressPoint.y;
          mDragOffset = moved * mRange / track;
        }
      }
      return true;
    }
    if (type == kEventMouseEnter || type == kEventMouseLeave) {
      const bool enter = type == kEventMouseEnter;
      const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
      const bool handled = enter ? MouseEnter(args) : MouseLeave(args);
      if (alive.expired()) return false;
      if (handled && IsEnabled()) {
        const ControlStateType parts = enter ? kControlStateHot : kControlStateNormal;
        mButton1State = parts;
        mButton2State = parts;
        // A dragged thumb keeps its pushed state when the pointer leaves the bar, because
        // OnRepeatTimer recognises the drag by that state.
        if (mThumbState != kControlStatePushed) mThumbState = parts;
        Invalidate();
      }
      // ScrollableBox::MouseLeave reads the thumb state to decide whether the bar may fade, so the
      // states are set before the event goes on.
      if (mOwner) mOwner->HandleMessageTemplate(args);
      return true;
    }
    if (type == kEventSetCursor) {
      // Arrow and hand are set here; for other cursor types the owner decides.
      if (mCursorType == kCursorArrow || mCursorType == kCursorHand) {
        ::SetCursor(::LoadCursorW(nullptr, mCursorType == kCursorHand ? IDC_HAND : IDC_ARROW));
        return true;
      }
      if (mOwner) return mOwner->HandleMessageTemplate(args);
      return true;
    }
    // The test relies on the order of the EventType values: whatever lies between these two is
    // consumed and never reaches the owner.
    if (type >= kEventInternalMenu && type <= kEventInternalKillFocus) return true;
  }
  // Keys, the wheel and the mouse of a bar that does not take it belong to
  // the owner box.
  if (mOwner) return mOwner->HandleMessageTemplate(args);
  return true;
}

}  // namespace ui

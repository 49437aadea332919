/*
 * Shows content that may be larger than the box. Arranging measures the content against the view
 * and gives the excess to a vertical and a horizontal ScrollBar as their ranges; the bars, which
 * exist only while enabled, also hold the scroll position. Keys, wheel, touch and the bars' own
 * steps end in SetScrollPos, which moves the bars, refreshes the image caches, repaints and sends
 * the scroll event. Painting and hit testing then shift the items by that position. One animation
 * player drives vertical line steps, the other the render offset that softens a jump to the end.
 */
#include "ui/controls/scrollable_box.h"

#include <algorithm>
#include <cstdlib>

#include "ui/controls/button.h"
#include "ui/core/animation_player.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/render_context.h"

namespace ui {

namespace {

// The first paint of any scrollable box runs the image-cache pass once.
bool g_firstPaintImagePassDone = false;

// The kLine values shape the motion in AnimateLine, the kBounce values the one in EndDown.
constexpr double kLineSpeedDownFactor = -0.012;
constexpr double kLineSpeedDownRatio = 0.5;
constexpr double kBounceSpeedUpRatio = 0.3;
constexpr double kBounceSpeedUpFactor = 0.003;
constexpr double kBounceSpeedDownRatio = 0.7;

RECT Deflate(RECT rect, const RECT& by) {
  rect.left += by.left;
  rect.top += by.top;
  rect.right -= by.right;
  rect.bottom -= by.bottom;
  return rect;
}

}  // namespace

ScrollableBox::ScrollableBox(Layout* layout)
    : Box(layout),
      mScrollPlayer(std::make_unique<AnimationPlayer>()),
      mBouncePlayer(std::make_unique<AnimationPlayer>()) {}

// The players, then the bars go before the box destroys its children.
ScrollableBox::~ScrollableBox() {
  // The players' callbacks capture this and scroll through the bars, so they have to be gone
  // before the bars are.
  mScrollPlayer.reset();
  mBouncePlayer.reset();
  mHorizontalScrollBar.reset();
  mVerticalScrollBar.reset();
}

// Seam -----------------------------------------------------------------------

bool ScrollableBox::HasVerticalScrollRange() const {
  return HasRange(mVerticalScrollBar.get());
}

bool ScrollableBox::HasHorizontalScrollRange() const {
  return HasRange(mHorizontalScrollBar.get());
}

POINT ScrollableBox::GetContentScrollOffset() const {
  // An axis without a bar or without a range contributes 0.
  const SIZE pos = GetScrollPos();
  return POINT{pos.cx, pos.cy};
}

// Overrides of the box ---------------------------------------------------------

void ScrollableBox::SetWindow(ControlHost* window, Box* parent, bool init) {
  Box::SetWindow(window, parent, init);
  // The bars are kept apart from the items, so the window, the mouse flag and the cache calls have
  // to be handed to them one by one.
  if (mVerticalScrollBar) mVerticalScrollBar->SetWindow(window, this, init);
  if (mHorizontalScrollBar) mHorizontalScrollBar->SetWindow(window, this, init);
}

void ScrollableBox::SetMouseEnabled(bool enabled) {
  Box::SetMouseEnabled(enabled);
  if (mVerticalScrollBar) mVerticalScrollBar->SetMouseEnabled(enabled);
  if (mHorizontalScrollBar) mHorizontalScrollBar->SetMouseEnabled(enabled);
}

void ScrollableBox::SetPos(RECT rect) {
  // This is read before arranging, which may change the range. If the box stood at 100 of 100 and
  // the content grows the range to 150, it moves on to 150. A box that had no range does not count
  // as standing at its end.
  const bool atEnd = mHoldEnd && HasVerticalScrollRange() &&
                     mVerticalScrollBar->GetScrollPos() == mVerticalScrollBar->GetScrollRange();
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  ArrangeAt(rect);
  if (alive.expired()) return;
  // The content has just been arranged, so EndDown need not do it again, and it jumps without
  // animation.
  if (atEnd && HasVerticalScrollRange()) EndDown(false, false);
}

void ScrollableBox::ArrangeAt(RECT rect) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  // The base Control only stores the rectangle here; the items are arranged by CalcRequiredSize
  // below, which needs the bars' present state.
  Control::SetPos(rect);
  if (alive.expired()) return;
  rect = mItemRect;
  const RECT inner = Deflate(rect, GetLayout()->GetPadding());
  const SIZE required = CalcRequiredSize(inner);
  // Either call may run ArrangeAt again when its bar appears, disappears or has its position cut
  // back, so this method is re-entered.
  ProcessVScrollBar(rect, required.cy);
  ProcessHScrollBar(rect, required.cx);
}

SIZE ScrollableBox::CalcRequiredSize(const RECT& rect) {
  // Without items nothing is required, so bars that had a range lose it.
  if (GetItems().empty()) return SIZE{0, 0};
  RECT area = rect;
  if (!mScrollBarFloat) {
    // Bars that take room from the content.
    if (HasVerticalScrollRange()) area.right -= mVerticalScrollBar->GetFixedWidth();
    if (HasHorizontalScrollRange()) area.bottom -= mHorizontalScrollBar->GetFixedHeight();
  }
  // This does more than measure: the layout places the items in the area while it works out their
  // size.
  return GetLayout()->ArrangeChild(GetItems(), area);
}

void ScrollableBox::ProcessVScrollBar(RECT rect, int requiredHeight) {
  ScrollBar* bar = mVerticalScrollBar.get();
  if (!bar) return;
  const RECT padding = GetLayout()->GetPadding();
  const RECT& pad = mScrollBarPadding;
  // The view excludes the layout's padding, but the bar itself is placed from the box's outer edge
  // by its own padding. In a box 300 wide at x 0, a bar of 16 with a right padding of 2 lies from
  // 282 to 298.
  FitScrollBar(bar, rect.bottom - rect.top - padding.top - padding.bottom, requiredHeight,
               RECT{rect.right - pad.right - bar->GetFixedWidth(), rect.top + pad.top,
                    rect.right - pad.right, rect.bottom - pad.bottom});
}

void ScrollableBox::ProcessHScrollBar(RECT rect, int requiredWidth) {
  ScrollBar* bar = mHorizontalScrollBar.get();
  if (!bar) return;
  const RECT padding = GetLayout()->GetPadding();
  const RECT& pad = mScrollBarPadding;
  FitScrollBar(bar, rect.right - rect.left - padding.left - padding.right, requiredWidth,
               RECT{rect.left + pad.left, rect.bottom - pad.bottom - bar->GetFixedHeight(),
                    rect.right - pad.right, rect.bottom - pad.bottom});
}

void ScrollableBox::FitScrollBar(ScrollBar* bar, int view, int required, const RECT& barRect) {
  // Content of 260 in a view of 200 gives a new range of 60 from position 0.
  if (required > view && bar->GetScrollRange() == 0) {
    // The bar is needed only now: arrange again with it present.
    bar->SetScrollRange(required - view);
    bar->SetScrollPos(0);
    // The flag keeps the nested pass from removing the bar again. Otherwise content that fits once
    // it is arranged beside the bar could make it come and go without end.
    mProcessing = true;
    ArrangeAt(mItemRect);
    mProcessing = false;
    return;
  }
  // Not needed and already without a range: the bar is hidden and needs no place.
  if (bar->GetScrollRange() == 0) return;
  const int over = required - view;
  // The content fits again. Range 0 hides the bar, and another pass gives the items the room that
  // a non-floating bar had taken.
  if (over <= 0 && !mProcessing) {
    bar->SetScrollPos(0);
    bar->SetScrollRange(0);
    ArrangeAt(mItemRect);
    return;
  }
  // The bar is placed before the range is compared, so it follows a moved or resized box even when
  // the range stays the same.
  bar->SetPos(barRect);
  if (bar->GetScrollRange() == over) return;
  // Example: at position 90 of 100, content that shrinks to an excess of 60 cuts the position to
  // 60, and the items are arranged again. If the nested pass finds the same excess, it returns at
  // the comparison above, which ends the recursion.
  const int64_t oldPos = bar->GetScrollPos();
  bar->SetScrollRange(std::abs(over));
  if (bar->GetScrollRange() == 0) bar->SetScrollPos(0);
  // A position the new range cut back moves the content: arrange again.
  if (bar->GetScrollPos() < oldPos) ArrangeAt(mItemRect);
}

Control* ScrollableBox::FindControl(FindControlProc visitor, LPVOID data, UINT flags,
                                    int /*scrollX*/, int /*scrollY*/) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  // For a hit test data points to a POINT; for other searches it is passed on unread.
  if (flags & kFindHitTest) {
    const POINT* point = static_cast<const POINT*>(data);
    if (!point || !::PtInRect(&mItemRect, *point)) return nullptr;
  }
  // The bars are painted over the items, so they are asked first and win where both lie under the
  // point.
  for (ScrollBar* bar : {mVerticalScrollBar.get(), mHorizontalScrollBar.get()}) {
    if (!bar) continue;
    if (Control* found = bar->FindControl(visitor, data, flags)) return found;
  }
  // When the children take no mouse the box answers for itself, though its bars can still be hit.
  if ((flags & kFindHitTest) && !IsMouseChildEnabled()) {
    return Control::FindControl(visitor, data, flags);
  }
  // The incoming scroll arguments are unused: the items move by this box's own position, so that
  // is what the search needs.
  const SIZE scroll = GetScrollPos();
  return Box::FindControl(visitor, data, flags, scroll.cx, scroll.cy);
}

void ScrollableBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"vscrollbar") {
    // The other bar's present state is passed along, so switching one bar leaves the other as it
    // is.
    EnableScrollBar(IsTrueAttribute(value), mHorizontalScrollBar != nullptr);
  } else if (name == L"vscrollbarstyle") {
    // The style is applied to the bar object, so the bar is created first if it does not exist.
    EnableScrollBar(true, mHorizontalScrollBar != nullptr);
    mVerticalScrollBar->ApplyAttributeList(value);
  } else if (name == L"hscrollbar") {
    EnableScrollBar(mVerticalScrollBar != nullptr, IsTrueAttribute(value));
  } else if (name == L"hscrollbarstyle") {
    EnableScrollBar(mVerticalScrollBar != nullptr, true);
    mHorizontalScrollBar->ApplyAttributeList(value);
  } else if (name == L"scrollbarpadding") {
    SetScrollBarPadding(ParseRectAttribute(value), true);
  } else if (name == L"vscrollunit") {
    SetVerticalScrollUnit(ScaleDpi(ParseIntAttribute(value)));
  } else if (name == L"hscrollunit") {
    SetHorizontalScrollUnit(ScaleDpi(ParseIntAttribute(value)));
  } else if (name == L"scrollbarfloat") {
    SetScrollBarFloat(IsTrueAttribute(value));
  } else if (name == L"defaultdisplayscrollbar") {
    mDefaultDisplay = IsTrueAttribute(value);
  } else if (name == L"holdend") {
    SetHoldEnd(IsTrueAttribute(value));
  } else {
    Box::SetAttribute(name, value);
  }
}

void ScrollableBox::SetScrollBarFloat(bool isFloat) {
  mScrollBarFloat = isFloat;
  Arrange();
}

void ScrollableBox::SetScrollBarPadding(RECT padding, bool needDpiScale) {
  if (needDpiScale) padding = ScaleDpiRect(padding);
  mScrollBarPadding = padding;
  Arrange();
}

void ScrollableBox::PaintChild(IRenderContext* render, const RECT& paint) {
  RECT meet;
  if (!::IntersectRect(&meet, &paint, &mItemRect)) return;
  const RECT inner = GetPaddingPos();
  const SIZE scroll = GetScrollPos();
  for (Control* child : GetItems()) {
    if (!child->IsVisible()) continue;
    // Floating children do not scroll: they are painted with the original area and no clip to the
    // padding.
    if (child->IsFloat()) {
      child->AlphaPaint(render, paint);
      continue;
    }
    RECT area;
    if (!::IntersectRect(&area, &paint, &inner)) continue;
    ::OffsetRect(&area, scroll.cx + mRenderOffset.x, scroll.cy + mRenderOffset.y);
    // The clip is set before the origin moves, because inner is in unscrolled coordinates.
    AutoClip clip(render, inner, IsClip());
    // Items keep their arranged coordinates and the origin is shifted instead. At scroll position
    // 50, an item arranged at y 120 appears at 70. The former origin is put back after each child,
    // so the shifts do not add up.
    const POINT origin = render->OffsetWindowOrg(scroll.cx, scroll.cy);
    child->AlphaPaint(render, area);
    render->SetWindowOrg(origin.x, origin.y);
  }
  // The bars come last and without the shift, so they lie over the items and stay in place.
  if (mHorizontalScrollBar && mHorizontalScrollBar->IsVisible()) {
    mHorizontalScrollBar->AlphaPaint(render, paint);
  }
  if (mVerticalScrollBar && mVerticalScrollBar->IsVisible()) {
    mVerticalScrollBar->AlphaPaint(render, paint);
  }
  if (!g_firstPaintImagePassDone) {
    g_firstPaintImagePassDone = true;
    UpdateChildImageCache(true);
  }
}

void ScrollableBox::ClearImageCache() {
  Box::ClearImageCache();
  if (mHorizontalScrollBar) mHorizontalScrollBar->ClearImageCache();
  if (mVerticalScrollBar) mVerticalScrollBar->ClearImageCache();
}

void ScrollableBox::UpdateChildImageCache(bool towardsEnd) {
  const SIZE scroll = GetScrollPos();
  // Item positions do not include scrolling, so the visible area is moved into their coordinates.
  // At position 500 a box from 0 to 200 covers 500 to 700, widened by the margin above and below
  // but not sideways.
  RECT area = mItemRect;
  ::OffsetRect(&area, scroll.cx + mRenderOffset.x, scroll.cy + mRenderOffset.y);
  area.top -= kImageCacheMargin;
  area.bottom += kImageCacheMargin;
  const std::vector<Control*>& items = GetItems();
  const int count = static_cast<int>(items.size());
  for (int k = 0; k < count; ++k) {
    // Towards the end the walk goes from first to last item, otherwise from last to first, so
    // caches load in the direction of scrolling.
    Control* child = items[towardsEnd ? k : count - 1 - k];
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT pos = child->GetPos();
    RECT meet;
    if (::IntersectRect(&meet, &area, &pos)) {
      child->LoadImageCache();
    } else {
      child->UnLoadImageCache();
    }
  }
}

// Events ---------------------------------------------------------------------

bool ScrollableBox::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  // A box that takes no mouse passes mouse events to its parent, even if its bars have a range.
  if (!IsMouseEnabled() && IsMouseEvent(type)) {
    if (mParent) return mParent->HandleMessageTemplate(args);
    return Box::HandleMessage(args);
  }
  ScrollBar* vertical = mVerticalScrollBar.get();
  ScrollBar* horizontal = mHorizontalScrollBar.get();
  // The vertical bar comes first. The horizontal one gets keys and wheel only when the vertical
  // one has no range or is disabled. A handled key is consumed even if the position is already at
  // its end.
  if (HasRange(vertical) && vertical->IsEnabled()) {
    if (type == kEventKeyDown) {
      switch (args.mKeyChar) {
        case VK_PRIOR:
          PageUp();
          return true;
        case VK_NEXT:
          PageDown();
          return true;
        case VK_END:
          EndDown(true, true);
          return true;
        case VK_HOME:
          HomeUp();
          return true;
        case VK_UP:
          LineUp(-1, true);
          return true;
        case VK_DOWN:
          LineDown(-1, true);
          return true;
        default:
          break;
      }
    } else if (type == kEventScrollWheel) {
      // The size of the wheel delta caps the step: LineStep takes the smaller of it and the scroll
      // unit. The horizontal branch passes -1 and always moves a whole unit.
      const int delta = WheelDelta(args);
      if (delta > 0) {
        LineUp(std::abs(delta), true);
      } else {
        LineDown(std::abs(delta), true);
      }
      return true;
    } else if (type == kEventTouchDown || type == kEventPointerDown) {
      if (IsEnabled()) {
        // The mouse focus marks a running touch drag; moves and releases without it fall through
        // to the base box.
        SetMouseFocused(true);
        mLastPointer = args.mMousePoint;
        return true;
      }
    } else if (type == kEventTouchMove || type == kEventPointerMove) {
      if (IsMouseFocused()) {
        // Measured from the previous move, not from the press, so each event scrolls just by what
        // has been added since.
        const int dy = args.mMousePoint.y - mLastPointer.y;
        if (dy == 0) return true;
        mLastPointer = args.mMousePoint;
        // The content follows the finger.
        if (dy > 0) {
          ScrollUpBy(dy);
        } else {
          ScrollDownBy(-dy);
        }
        return true;
      }
    } else if (type == kEventTouchUp || type == kEventPointerUp) {
      if (IsMouseFocused()) {
        SetMouseFocused(false);
        mLastPointer = args.mMousePoint;
        return true;
      }
    }
  } else if (HasRange(horizontal) && horizontal->IsEnabled()) {
    if (type == kEventKeyDown) {
      switch (args.mKeyChar) {
        case VK_PRIOR:
          PageLeft();
          return true;
        case VK_NEXT:
          PageRight();
          return true;
        case VK_END:
          EndRight();
          return true;
        case VK_HOME:
          HomeLeft();
          return true;
        case VK_UP:
          LineLeft(-1);
          return true;
        case VK_DOWN:
          LineRight(-1);
          return true;
        default:
          break;
      }
    } else if (type == kEventScrollWheel) {
      if (WheelDelta(args) > 0) {
        LineLeft(-1);
      } else {
        LineRight(-1);
      }
      return true;
    }
  }
  return Box::HandleMessage(args);
}

bool ScrollableBox::MouseEnter(EventArgs& args) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  // The base class may run handlers that destroy the box, hence the flag is tested before the bars
  // are touched.
  if (!Box::MouseEnter(args) || alive.expired()) return false;
  for (ScrollBar* bar : {mVerticalScrollBar.get(), mHorizontalScrollBar.get()}) {
    if (HasRange(bar) && bar->IsEnabled() && bar->IsAutoHideScroll()) bar->SetFadeVisible(true);
  }
  return true;
}

bool ScrollableBox::MouseLeave(EventArgs& args) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  if (!Box::MouseLeave(args) || alive.expired()) return false;
  for (ScrollBar* bar : {mVerticalScrollBar.get(), mHorizontalScrollBar.get()}) {
    if (!HasRange(bar) || !bar->IsEnabled() || !bar->IsAutoHideScroll()) continue;
    const ControlStateType thumb = bar->GetThumbState();
    // The pointer has gone onto the bar or is dragging its thumb, so the bar has to stay in view.
    if (thumb == kControlStateHot || thumb == kControlStatePushed) continue;
    bar->SetFadeVisible(false);
  }
  return true;
}

// Scrolling ------------------------------------------------------------------

SIZE ScrollableBox::GetScrollPos() const {
  SIZE pos = {0, 0};
  if (HasRange(mVerticalScrollBar.get())) {
    pos.cy = static_cast<LONG>(mVerticalScrollBar->GetScrollPos());
  }
  if (HasRange(mHorizontalScrollBar.get())) {
    pos.cx = static_cast<LONG>(mHorizontalScrollBar->GetScrollPos());
  }
  return pos;
}

SIZE ScrollableBox::GetScrollRange() const {
  SIZE range = {0, 0};
  if (HasRange(mVerticalScrollBar.get())) {
    range.cy = static_cast<LONG>(mVerticalScrollBar->GetScrollRange());
  }
  if (HasRange(mHorizontalScrollBar.get())) {
    range.cx = static_cast<LONG>(mHorizontalScrollBar->GetScrollRange());
  }
  return range;
}

void ScrollableBox::SetScrollPos(SIZE pos) {
  const int rangeY = GetScrollRange().cy;
  // Line animations may aim beyond the range; reaching an end stops them here instead of letting
  // them push on. With range 100, a position of 130 becomes 100. The horizontal value needs no
  // check, since the bar clamps it.
  if (pos.cy < 0) {
    pos.cy = 0;
    StopScroll();
  } else if (pos.cy > rangeY) {
    pos.cy = rangeY;
    StopScroll();
  }
  int dy = 0;
  int dx = 0;
  if (HasRange(mVerticalScrollBar.get())) {
    const int64_t old = mVerticalScrollBar->GetScrollPos();
    mVerticalScrollBar->SetScrollPos(pos.cy);
    // The real movement after the bar's clamp, so a step that changes nothing causes no repaint
    // and no event.
    dy = static_cast<int>(mVerticalScrollBar->GetScrollPos() - old);
  }
  if (HasRange(mHorizontalScrollBar.get())) {
    const int64_t old = mHorizontalScrollBar->GetScrollPos();
    mHorizontalScrollBar->SetScrollPos(pos.cx);
    dx = static_cast<int>(mHorizontalScrollBar->GetScrollPos() - old);
  }
  if (dx == 0 && dy == 0) return;
  UpdateChildImageCache(dy > 0);
  Invalidate();
  if (mWindow) {
    // The event comes last because a handler may destroy the box. Callers that go on after
    // scrolling must guard against that.
    SendEvent(kEventScrollChange, 0, 0, 0, 0.0f, mWindow->GetLastMousePos());
  }
}

void ScrollableBox::SetScrollPosY(int y) {
  SIZE pos = GetScrollPos();
  pos.cy = y;
  SetScrollPos(pos);
}

void ScrollableBox::SetScrollPosX(int x) {
  SIZE pos = GetScrollPos();
  pos.cx = x;
  SetScrollPos(pos);
}

int ScrollableBox::LineStep(int unit, int delta) {
  // A delta of -1 means a whole unit, other values are an upper limit. With a unit of 40, -1 gives
  // 40, 10 gives 10 and 120 gives 40. A unit of 0 falls back to kZeroUnitStep.
  int step = unit == 0 ? kZeroUnitStep : unit;
  if (delta != -1) step = std::min(step, delta);
  return step;
}

void ScrollableBox::StopScroll() {
  mScrollPlayer->StopPlayer();
  mScrollPlayer->Init();
}

bool ScrollableBox::IsScrollAnimating() const {
  return mScrollPlayer->IsPlaying();
}

int ScrollableBox::GetScrollAnimationTarget() const {
  // AnimateLine does not clamp its target, so this value can lie outside the scroll range.
  return mScrollPlayer->GetEndValue();
}

void ScrollableBox::AnimateLine(int step) {
  const int y = GetScrollPos().cy;
  // The end value is read before the player is stopped and initialised again below.
  const int running = mScrollPlayer->GetEndValue();
  // Quick repeated steps add up while the running target lies ahead.
  const bool ahead = mScrollPlayer->IsPlaying() && (step < 0 ? running <= y : running >= y);
  // A step of 40 from 100 aims at 140. A second one at 110 builds on that and aims at 180. A step
  // back of 40 at 110 ignores the old target and aims at 70.
  const int target = (ahead ? running : y) + step;
  mScrollPlayer->StopPlayer();
  mScrollPlayer->Init();
  mScrollPlayer->SetStartValue(y);
  mScrollPlayer->SetEndValue(target);
  mScrollPlayer->SetSpeedUpRatio(0);
  mScrollPlayer->SetSpeedDownFactor(kLineSpeedDownFactor);
  mScrollPlayer->SetSpeedDownRatio(kLineSpeedDownRatio);
  mScrollPlayer->SetTotalMillSeconds(-1);
  mScrollPlayer->SetCallback([this](int value) { SetScrollPosY(value); });
  mScrollPlayer->StartPlayer();
}

void ScrollableBox::LineUp(int delta, bool animate) {
  const SIZE pos = GetScrollPos();
  // Already at the top: no animation is started, so a running one is left alone.
  if (pos.cy <= 0) return;
  const int step = LineStep(mVerticalScrollUnit, delta);
  if (animate) {
    AnimateLine(-step);
  } else {
    // The column is passed through unchanged, because SetScrollPos sets both axes.
    SetScrollPos(SIZE{pos.cx, std::max(0, static_cast<int>(pos.cy) - step)});
  }
}

void ScrollableBox::LineDown(int delta, bool animate) {
  const SIZE pos = GetScrollPos();
  if (pos.cy >= GetScrollRange().cy) return;
  const int step = LineStep(mVerticalScrollUnit, delta);
  if (animate) {
    AnimateLine(step);
  } else {
    // No limit is applied here; SetScrollPos cuts the sum to the range.
    SetScrollPos(SIZE{pos.cx, pos.cy + step});
  }
}

void ScrollableBox::LineLeft(int delta) {
  const SIZE pos = GetScrollPos();
  if (pos.cx < 1) return;
  const int step = LineStep(mHorizontalScrollUnit, delta);
  SetScrollPos(SIZE{std::max(0, static_cast<int>(pos.cx) - step), pos.cy});
}

void ScrollableBox::LineRight(int delta) {
  const SIZE pos = GetScrollPos();
  const int range = GetScrollRange().cx;
  if (pos.cx >= range) return;
  const int step = LineStep(mHorizontalScrollUnit, delta);
  SetScrollPos(SIZE{std::min(range, static_cast<int>(pos.cx) + step), pos.cy});
}

void ScrollableBox::PageUp() {
  const RECT padding = GetLayout()->GetPadding();
  int page = mItemRect.bottom - mItemRect.top - padding.top - padding.bottom;
  // The horizontal bar's height is taken off while it has a range: a height of 300 with padding 10
  // above and below and a bar of 16 makes a page of 264. SetScrollPos cuts what goes past an end.
  if (HasHorizontalScrollRange()) page -= mHorizontalScrollBar->GetFixedHeight();
  const SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx, pos.cy - page});
}

void ScrollableBox::PageDown() {
  const RECT padding = GetLayout()->GetPadding();
  int page = mItemRect.bottom - mItemRect.top - padding.top - padding.bottom;
  if (HasHorizontalScrollRange()) page -= mHorizontalScrollBar->GetFixedHeight();
  const SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx, pos.cy + page});
}

void ScrollableBox::HomeUp() {
  SetScrollPos(SIZE{GetScrollPos().cx, 0});
}

void ScrollableBox::EndDown(bool arrange, bool animate) {
  // Arranging first brings the range up to date with items added since. It can run handlers, so
  // the box may be gone afterwards.
  if (arrange) {
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    ArrangeAt(mItemRect);
    if (alive.expired()) return;
  }
  const int range = GetScrollRange().cy;
  // The offset of a running bounce is counted in. From 440 of 500 the distance is 60. Called again
  // with the position at 500 and the offset at -20, it is 20, so the new motion starts where the
  // old one is.
  const int distance = range - GetScrollPos().cy - mRenderOffset.y;
  if (animate && HasVerticalScrollRange() && distance > 0) {
    mBouncePlayer->StopPlayer();
    mBouncePlayer->Init();
    // The position jumps to the end at once, below, while the offset runs from -distance to 0. At
    // 500 with an offset of -60 the content still shows as at 440 and then glides to the end.
    mBouncePlayer->SetStartValue(-distance);
    mBouncePlayer->SetEndValue(0);
    mBouncePlayer->SetSpeedUpRatio(kBounceSpeedUpRatio);
    mBouncePlayer->SetSpeedUpFactor(kBounceSpeedUpFactor);
    mBouncePlayer->SetSpeedDownRatio(kBounceSpeedDownRatio);
    mBouncePlayer->SetTotalMillSeconds(-1);
    mBouncePlayer->SetMaxTotalMillSeconds(kEndBounceMaxMs);
    mBouncePlayer->SetCallback([this](int value) { SetRenderOffsetY(value); });
    mBouncePlayer->StartPlayer();
  }
  SetScrollPos(SIZE{GetScrollPos().cx, range});
}

void ScrollableBox::PageLeft() {
  const RECT padding = GetLayout()->GetPadding();
  const int page = mItemRect.right - mItemRect.left - padding.left - padding.right;
  const SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx - page, pos.cy});
}

void ScrollableBox::PageRight() {
  const RECT padding = GetLayout()->GetPadding();
  const int page = mItemRect.right - mItemRect.left - padding.left - padding.right;
  const SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx + page, pos.cy});
}

void ScrollableBox::HomeLeft() {
  SetScrollPos(SIZE{0, GetScrollPos().cy});
}

void ScrollableBox::EndRight() {
  SetScrollPos(SIZE{GetScrollRange().cx, GetScrollPos().cy});
}

void ScrollableBox::ScrollUpBy(int distance) {
  const SIZE pos = GetScrollPos();
  // At the top a further pull does nothing. Otherwise the distance is applied directly, without
  // animation, so the content keeps up with the finger.
  if (pos.cy < 1) return;
  SetScrollPos(SIZE{pos.cx, pos.cy - distance});
}

void ScrollableBox::ScrollDownBy(int distance) {
  const SIZE pos = GetScrollPos();
  if (pos.cy >= GetScrollRange().cy) return;
  SetScrollPos(SIZE{pos.cx, pos.cy + distance});
}

// Bars -----------------------------------------------------------------------

void ScrollableBox::EnableScrollBar(bool vertical, bool horizontal) {
  auto make = [this](bool isHorizontal) {
    auto bar = std::make_unique<ScrollBar>();
    bar->SetOwner(this);
    // A new ScrollBar starts with a range of 100. Setting it to 0 and hiding the bar makes
    // FitScrollBar treat it as not needed until the content proves too large.
    bar->SetScrollRange(0);
    bar->SetVisible(false);
    bar->SetWindow(mWindow, this, mWindow != nullptr);
    // This asks the owner to arrange while the new bar is not yet stored in its member, so the
    // Arrange at the end of the method is still needed.
    if (isHorizontal) bar->SetHorizontal(true);
    bar->SetClass(isHorizontal ? L"hscrollbar" : L"vscrollbar");
    return bar;
  };
  // An existing bar is kept when it stays enabled, with its style and position; only turning it
  // off destroys it.
  if (!vertical) {
    mVerticalScrollBar.reset();
  } else if (!mVerticalScrollBar) {
    mVerticalScrollBar = make(false);
  }
  if (!horizontal) {
    mHorizontalScrollBar.reset();
  } else if (!mHorizontalScrollBar) {
    mHorizontalScrollBar = make(true);
  }
  Arrange();
}

ScrollBar* ScrollableBox::GetVerticalScrollBar() const {
  // Null when the bar is not enabled. The box keeps ownership, and the pointer dies when
  // EnableScrollBar turns the bar off.
  return mVerticalScrollBar.get();
}

ScrollBar* ScrollableBox::GetHorizontalScrollBar() const {
  return mHorizontalScrollBar.get();
}

}  // namespace ui

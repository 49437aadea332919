/*
 * Keeps an element's geometry and turns changes to it into repaint and layout requests. Size
 * setters store the new value and usually go to ArrangeAncestor, which looks for the box where
 * layout must restart and calls its ArrangeSelf. ArrangeSelf only marks the element, invalidates
 * it and tells the window that layout is needed. Invalidation shifts the rectangle by the scroll
 * offset before it reaches the window.
 */
#include "ui/core/place_holder.h"

#include "ui/core/box.h"
#include "ui/core/control_host.h"
#include "ui/core/control_kinds.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/render_context.h"

namespace ui {

int ScaleDpi(int value) {
  return DpiScaler::Instance()->ScaleInt(value);
}

RECT ScaleDpiRect(RECT rect) {
  DpiScaler::Instance()->ScaleRect(rect);
  return rect;
}

PlaceHolder::PlaceHolder() = default;

// Out of line: the off-screen copy's type is complete only here.
PlaceHolder::~PlaceHolder() = default;

Window* PlaceHolder::GetWindow() const {
  return mWindow ? mWindow->AsWindow() : nullptr;
}

void PlaceHolder::SetWindow(ControlHost* window) {
  mWindow = window;
}

void PlaceHolder::SetWindow(ControlHost* window, Box* parent, bool init) {
  mWindow = window;
  mParent = parent;
  // An element attached without a parent is not initialised here, even when init is true.
  if (init && mParent) Init();
}

void PlaceHolder::Init() {
  DoInit();
}

void PlaceHolder::DoInit() {}

bool PlaceHolder::IsVisible() const {
  return mVisible && mInternVisible;
}

SIZE PlaceHolder::EstimateSize(SIZE /*available*/) {
  return SIZE{mFixedWidth, mFixedHeight};
}

RECT PlaceHolder::GetPos(bool /*containShadow*/) const {
  return mItemRect;
}

void PlaceHolder::SetPos(RECT rect) {
  mItemRect = rect;
}

void PlaceHolder::Arrange() {
  // With an automatic size on either axis, new content can change the element's size and so its
  // surroundings; otherwise its own layout is enough.
  if (mFixedWidth == kSizeAuto || mFixedHeight == kSizeAuto) {
    ArrangeAncestor();
  } else {
    ArrangeSelf();
  }
}

void PlaceHolder::ArrangeAncestor() {
  mReEstimate = true;
  if (mWindow && mWindow->GetRoot()) {
    // Auto-sized ancestors grow with their content: flag them for
    // re-estimation and lay out from the first one whose size is known.
    for (Box* ancestor = mParent; ancestor; ancestor = ancestor->GetParent()) {
      // Stretch counts as known here. For an automatic label in an automatic box in a stretching
      // box, the inner box is flagged and the outer one laid out.
      if (ancestor->GetFixedWidth() != kSizeAuto && ancestor->GetFixedHeight() != kSizeAuto) {
        ancestor->ArrangeSelf();
        return;
      }
      ancestor->SetReEstimateSize(true);
    }
    // Reached when the walk finds no ancestor with both sizes known, so layout restarts at the
    // root.
    static_cast<PlaceHolder*>(mWindow->GetRoot())->ArrangeSelf();
    return;
  }
  // Without a window or root there is nothing to walk up to, and the direct parent takes the
  // request.
  if (mParent) {
    mParent->ArrangeSelf();
  } else {
    ArrangeSelf();
  }
}

void PlaceHolder::Invalidate() {
  if (!IsVisible()) return;
  mCacheDirty = true;
  InvalidateWindowRect(GetPos(true));
}

void PlaceHolder::ArrangeSelf() {
  // A hidden element returns before its flags are set, so this call leaves no layout pending on
  // it.
  if (!IsVisible()) return;
  mReEstimate = true;
  mArrangePending = true;
  Invalidate();
  if (mWindow) mWindow->SetArrangeNeeded();
}

void PlaceHolder::SetFixedWidth(int cx, bool arrange, bool needDpiScale) {
  if (cx < 0 && cx != kSizeStretch && cx != kSizeAuto) return;
  // Only positive values are scaled, which keeps the stretch and automatic markers intact: at 150
  // percent, 100 becomes 150 but -1 stays -1. The comparison below must follow, as the stored
  // width is already scaled.
  if (needDpiScale && cx > 0) cx = ScaleDpi(cx);
  if (cx == mFixedWidth) return;
  mFixedWidth = cx;
  if (arrange) {
    ArrangeAncestor();
  } else {
    mReEstimate = true;
  }
}

void PlaceHolder::SetFixedHeight(int cy, bool needDpiScale) {
  if (cy < 0 && cy != kSizeStretch && cy != kSizeAuto) return;
  if (needDpiScale && cy > 0) cy = ScaleDpi(cy);
  if (cy == mFixedHeight) return;
  mFixedHeight = cy;
  ArrangeAncestor();
}

void PlaceHolder::SetMinWidth(int cx) {
  cx = ScaleDpi(cx);
  if (cx < 0 || cx == mMinWidth) return;
  mMinWidth = cx;
  // A float child is placed on its own, so its siblings need no new layout unless its size is
  // automatic.
  if (mFloat) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void PlaceHolder::SetMinHeight(int cy) {
  cy = ScaleDpi(cy);
  if (cy < 0 || cy == mMinHeight) return;
  mMinHeight = cy;
  if (mFloat) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void PlaceHolder::SetMaxWidth(int cx) {
  if (cx > 0) cx = ScaleDpi(cx);
  if (cx == mMaxWidth) return;
  mMaxWidth = cx;
  if (mFloat) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void PlaceHolder::SetMaxHeight(int cy) {
  if (cy > 0) cy = ScaleDpi(cy);
  if (cy == mMaxHeight) return;
  mMaxHeight = cy;
  if (mFloat) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

POINT PlaceHolder::GetScrollOffset() const {
  const POINT none = {0, 0};
  if (mParent) {
    // Float children of a scrolled box do not move with its content.
    auto* direct = dynamic_cast<const ScrollOffsetProvider*>(mParent);
    // Only a direct parent with a vertical range exempts a float child; a horizontal range alone
    // does not.
    if (direct && direct->HasVerticalScrollRange() && mFloat) return none;
  }
  for (Box* ancestor = mParent; ancestor; ancestor = ancestor->GetParent()) {
    auto* scroller = dynamic_cast<const ScrollOffsetProvider*>(ancestor);
    if (scroller && (scroller->HasVerticalScrollRange() || scroller->HasHorizontalScrollRange())) {
      // The nearest scroller wins and offsets of outer ones are not added.
      return scroller->GetContentScrollOffset();
    }
  }
  return none;
}

void PlaceHolder::InvalidateWindowRect(RECT rect) const {
  if (!mWindow) return;
  // Positions are stored unscrolled: a top of 500 with a scroll of 120 is repainted at 380.
  const POINT scroll = GetScrollOffset();
  ::OffsetRect(&rect, -scroll.x, -scroll.y);
  mWindow->InvalidateClientRect(rect);
}

}  // namespace ui

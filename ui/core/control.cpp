/*
 * Keeps the geometry, visibility, focus and look of a control and answers the tree's questions
 * about them. EstimateSize measures and caches until mReEstimate is set; SetPos stores the
 * resulting rectangle, raises kEventResize and hands old and new areas to InvalidateMove. Setters
 * that affect only the look end in Invalidate, while margin and effective visibility changes go to
 * ArrangeAncestor. Margins, border sizes, border rounding and tooltip width are DPI-scaled on the
 * way in; corner radius and render offset are stored as given.
 */
#include "ui/core/control.h"

#include <algorithm>

#include "base/string_util.h"
#include "ui/core/animation_manager.h"
#include "ui/core/box.h"
#include "ui/core/control_host.h"
#include "ui/core/image.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/render_context.h"
#include "ui/core/render_objects.h"

namespace ui {

// mAnimationManager is the last member declared, so it is built after the maps and the image and
// destroyed before them.
Control::Control()
    : mStateColorMap(std::make_unique<StateColorMap>()),
      mBkImage(std::make_unique<Image>()),
      mStateImageMap(std::make_unique<StateImageMap>()),
      mAnimationManager(std::make_unique<AnimationManager>(this)) {
  mStateColorMap->SetControl(this);
  mStateImageMap->SetControl(this);
}

Control::~Control() {
  // Runs while the members are still intact, but the derived part is already gone: a virtual call
  // made back from here lands in Control's own version.
  if (mWindow) mWindow->ForgetControl(this);
  // Timers of the animated background image must not outlive the control.
  mImagePlayFlag.Cancel();
}

SIZE Control::EstimateSize(SIZE available) {
  // A stretch side counts as settled too and is returned unchanged as its marker value.
  if (mFixedWidth != kSizeAuto && mFixedHeight != kSizeAuto) {
    return SIZE{mFixedWidth, mFixedHeight};
  }
  // The cache is not keyed by the available size; an EstimateText whose result depends on that
  // size has to keep mReEstimate set.
  if (!mReEstimate) return mEstimateCache;

  SIZE size = {mFixedWidth, mFixedHeight};
  if (Image* image = GetEstimateImage()) {
    const RECT dest = image->mDest;
    // A -1 on any side means there is no complete destination. With 10,10,42,34 the control
    // becomes 32 by 24, replacing even a side that was fixed before.
    if (dest.left != -1 && dest.top != -1 && dest.right != -1 && dest.bottom != -1) {
      // The destination is already DPI-scaled by the image attribute; the
      // control takes its size as it is and keeps it.
      SetFixedWidth(dest.right - dest.left, true, false);
      SetFixedHeight(dest.bottom - dest.top, false);
      return SIZE{mFixedWidth, mFixedHeight};
    }
    GetImage(*image);
    // Without image data an auto side is left to the text below.
    if (image->mImageInfo) {
      if (mFixedWidth == kSizeAuto) size.cx = ScaleDpi(image->mImageInfo->mWidth);
      if (mFixedHeight == kSizeAuto) size.cy = ScaleDpi(image->mImageInfo->mHeight);
    }
  }

  // Cleared before the call so that EstimateText can raise it again and have the next estimate
  // measure afresh; otherwise the result below stays cached.
  mReEstimate = false;
  const SIZE text = EstimateText(available, &mReEstimate);
  // The larger of image and text wins on an auto side: a 16 pixel image with 40 pixel text gives
  // 40.
  if (mFixedWidth == kSizeAuto) size.cx = std::max(size.cx, text.cx);
  if (mFixedHeight == kSizeAuto) size.cy = std::max(size.cy, text.cy);
  mEstimateCache = size;
  return size;
}

RECT Control::GetPos(bool containShadow) const {
  RECT rect = mItemRect;
  // mItemRect counts from the window's outer edge including the shadow: with a left padding of 10,
  // an item at 30 is reported at 20.
  if (!containShadow && mWindow) {
    const RECT padding = mWindow->GetShadowPadding();
    ::OffsetRect(&rect, -padding.left, -padding.top);
  }
  return rect;
}

void Control::SetPos(RECT rect) {
  // An inverted rectangle collapses to zero size at its left or top edge.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  // An unchanged rectangle raises no resize event and repaints nothing; it only settles the
  // pending arrange.
  if (::EqualRect(&rect, &mItemRect)) {
    mArrangePending = false;
    return;
  }
  RECT oldRect = mItemRect;
  if (::IsRectEmpty(&oldRect)) oldRect = rect;
  mItemRect = rect;
  // Without a window the rectangle is kept, but there is no event, no repaint and no change to
  // mArrangePending.
  if (!mWindow) return;

  if (!mInResizeNotification) {
    // A resize handler that moves the control again must not re-raise it.
    mInResizeNotification = true;
    EventArgs args;
    args.mType = kEventResize;
    args.mSender = this;
    args.mTimestamp = ::GetTickCount();
    args.mMousePoint = mWindow->GetLastMousePos();
    // A resize handler may delete this control, so the flag is tested before any member is touched
    // again.
    std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    HandleMessageTemplate(args);
    if (alive.expired()) return;
    mInResizeNotification = false;
  }
  mArrangePending = false;
  // Uses the local rectangles: if a handler moved the control again, that nested call has already
  // invalidated its own move.
  InvalidateMove(oldRect, rect);
}

void Control::InvalidateMove(const RECT& oldRect, const RECT& newRect) {
  if (!mWindow) return;
  RECT dirty;
  ::UnionRect(&dirty, &oldRect, &newRect);
  // Item rectangles are in unscrolled coordinates: with a scroll of 50, a top of 120 is on screen
  // at 70.
  const POINT scroll = GetScrollOffset();
  ::OffsetRect(&dirty, -scroll.x, -scroll.y);
  for (Box* ancestor = mParent; ancestor; ancestor = ancestor->GetParent()) {
    const RECT bounds = ancestor->GetPos(true);
    // An empty intersection means the move is hidden by an ancestor, so nothing needs repainting.
    if (!::IntersectRect(&dirty, &dirty, &bounds)) return;
  }
  mWindow->InvalidateClientRect(dirty);
}

std::wstring Control::GetToolTipText() const {
  // Literal text wins over the id, and the id is looked up on each call instead of being stored as
  // text.
  if (mToolTipText.empty() && !mToolTipTextId.empty()) {
    return LangStringTable::Instance().GetString(mToolTipTextId);
  }
  return mToolTipText;
}

std::string Control::GetUTF8ToolTipText() const {
  return nbase::WideToUtf8(GetToolTipText());
}

void Control::SetToolTipText(const std::wstring& text) {
  std::wstring stored = text;
  // Layout files write line breaks of tooltips as "<n>".
  nbase::ReplaceAll(L"<n>", L"\r\n", stored);
  mToolTipText = stored;
  Invalidate();
}

void Control::SetUTF8ToolTipText(const std::string& text) {
  const std::wstring wide = nbase::Utf8ToWide(text);
  if (wide.empty()) {
    mToolTipText.clear();
    Invalidate();
    return;
  }
  // The stored text has its "<n>" marks already replaced, so text containing them never compares
  // equal and is set again.
  if (wide != mToolTipText) SetToolTipText(wide);
}

void Control::SetToolTipTextId(const std::wstring& id) {
  if (id == mToolTipTextId) return;
  mToolTipTextId = id;
  Invalidate();
}

void Control::SetUTF8ToolTipTextId(const std::string& id) {
  SetToolTipTextId(nbase::Utf8ToWide(id));
}

void Control::SetToolTipWidth(int width) {
  mToolTipWidth = ScaleDpi(width);
}

int Control::GetToolTipWidth() const {
  return mToolTipWidth;
}

CursorType Control::GetCursorType() const {
  return mCursorType;
}

bool Control::IsContextMenuUsed() const {
  return mContextMenuUsed;
}

void Control::SetContextMenuUsed(bool used) {
  mContextMenuUsed = used;
}

std::wstring Control::GetDataID() const {
  return mDataId;
}

std::string Control::GetUTF8DataID() const {
  return nbase::WideToUtf8(mDataId);
}

void Control::SetDataID(const std::wstring& id) {
  mDataId = id;
}

void Control::SetUTF8DataID(const std::string& id) {
  mDataId = nbase::Utf8ToWide(id);
}

UserDataBase* Control::GetUserDataBase() const {
  return mUserData.get();
}

// Takes ownership and deletes the previous object; null just drops it. Never pass the pointer
// already held, as reset would delete it and keep the dangling address.
void Control::SetUserDataBase(UserDataBase* userData) {
  mUserData.reset(userData);
}

void Control::SetFadeVisible(bool visible) {
  if (visible) {
    mAnimationManager->Appear();
  } else {
    mAnimationManager->Disappear();
  }
}

void Control::SetInternVisible(bool visible) {
  mInternVisible = visible;
  if (!visible && mWindow && mWindow->GetFocusControl() == this) {
    mWindow->SetFocusControl(nullptr);
  }
  if (!IsVisible()) StopGifPlay(-1);
}

void Control::SetVisible(bool visible) {
  if (mVisible == visible) return;
  // Effective visibility is read before the change, so ancestors are arranged again only if the
  // control really appears or disappears.
  const bool wasVisible = IsVisible();
  mFocused = false;
  mVisible = visible;
  if (!visible && mWindow && mWindow->GetFocusControl() == this) {
    mWindow->SetFocusControl(nullptr);
  }
  if (IsVisible() != wasVisible) ArrangeAncestor();
  if (!IsVisible()) StopGifPlay(-1);
}

bool Control::IsEnabled() const {
  return mEnabled;
}

void Control::SetEnabled(bool enabled) {
  if (mEnabled == enabled) return;
  mEnabled = enabled;
  // Enabling returns to the normal state whatever the control was in before it was disabled.
  if (enabled) {
    mState = kControlStateNormal;
    mHotAlpha = 0;
  } else {
    mState = kControlStateDisabled;
  }
  Invalidate();
}

bool Control::IsMouseEnabled() const {
  return mMouseEnabled;
}

void Control::SetMouseEnabled(bool enabled) {
  mMouseEnabled = enabled;
}

bool Control::IsKeyboardEnabled() const {
  return mKeyboardEnabled;
}

void Control::SetKeyboardEnabled(bool enabled) {
  mKeyboardEnabled = enabled;
}

bool Control::IsFocused() const {
  return mFocused;
}

void Control::SetFocus() {
  if (mNoFocus) return;
  if (mWindow) mWindow->SetFocusControl(this);
}

bool Control::IsAllowTabStop() const {
  return true;
}

bool Control::IsMouseFocused() const {
  return mMouseFocused;
}

void Control::SetMouseFocused(bool focused) {
  mMouseFocused = focused;
}

bool Control::IsActivatable() const {
  return IsVisible() && IsEnabled();
}

void Control::Activate() {}

// Each flag is a filter that must pass before the visitor runs. The scroll arguments are not used
// at this level.
Control* Control::FindControl(FindControlProc visitor, LPVOID data, UINT flags, int /*scrollX*/,
                              int /*scrollY*/) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  if (flags & kFindHitTest) {
    if (!mMouseEnabled) return nullptr;
    // With kFindHitTest, data must point to a POINT; the visitor receives the same pointer. Right
    // and bottom edges do not count as hits.
    const POINT* point = static_cast<const POINT*>(data);
    if (!point || !::PtInRect(&mItemRect, *point)) return nullptr;
  }
  return visitor ? visitor(this, data) : nullptr;
}

RECT Control::GetMargin() const {
  return mMargin;
}

void Control::SetMargin(RECT margin, bool needDpiScale) {
  if (needDpiScale) margin = ScaleDpiRect(margin);
  // Compared after scaling, because mMargin holds scaled values.
  if (::EqualRect(&margin, &mMargin)) return;
  mMargin = margin;
  ArrangeAncestor();
}

// A plain control has no text; leaving the flag alone lets EstimateSize cache its result.
SIZE Control::EstimateText(SIZE /*available*/, bool* /*reEstimate*/) {
  return SIZE{0, 0};
}

// The reverse of the shift in InvalidateMove: with a scroll of 50, a point at 70 is tested at 120.
bool Control::IsPointInWithScrollOffset(POINT point) const {
  const POINT scroll = GetScrollOffset();
  point.x += scroll.x;
  point.y += scroll.y;
  return ::PtInRect(&mItemRect, point);
}

void Control::SetState(ControlStateType state) {
  // Pushed and disabled leave mHotAlpha as it was.
  if (state == kControlStateNormal) {
    mHotAlpha = 0;
  } else if (state == kControlStateHot) {
    mHotAlpha = 255;
  }
  mState = state;
  Invalidate();
}

void Control::SetBkColor(const std::wstring& colorName) {
  if (colorName == mBkColor) return;
  mBkColor = colorName;
  Invalidate();
}

void Control::SetBorderColor(const std::wstring& colorName) {
  if (colorName == mBorderColor) return;
  mBorderColor = colorName;
  Invalidate();
}

void Control::SetBorderSize(int size) {
  size = ScaleDpi(size);
  if (size == mBorderSize) return;
  mBorderSize = size;
  Invalidate();
}

void Control::SetBorderSize(RECT sides) {
  mSideBorderSize = ScaleDpiRect(sides);
  Invalidate();
}

void Control::SetBorderRound(SIZE round) {
  mBorderRound.cx = ScaleDpi(round.cx);
  mBorderRound.cy = ScaleDpi(round.cy);
  Invalidate();
}

void Control::SetCornerRadius(int radius) {
  mCornerRadius = radius;
  // Lets an explicit radius of 0 be told from the default 0.
  mCornerRadiusSet = true;
  Invalidate();
}

void Control::SetAlpha(int alpha) {
  mAlpha = alpha;
  Invalidate();
}

void Control::SetHotAlpha(int alpha) {
  mHotAlpha = alpha;
  Invalidate();
}

void Control::SetRenderOffset(POINT offset) {
  mRenderOffset = offset;
  Invalidate();
}

void Control::SetRenderOffsetX(int x) {
  mRenderOffset.x = x;
  Invalidate();
}

void Control::SetRenderOffsetY(int y) {
  mRenderOffset.y = y;
  Invalidate();
}

}  // namespace ui

// A box whose content may be larger than the box: it owns up to two scroll
// bars as private children, derives the scroll ranges from the size its
// layout needs, scrolls by lines, pages, wheel notches, touch drags and keys
// (line steps and the jump to the end animated), paints its children
// shifted by the scroll position and keeps the background images of
// children far outside the view unloaded. Every list is one. UI thread only.
//
// Children are laid out in content coordinates, as if nothing were
// scrolled; the position is applied when painting and hit-testing. The
// position and range of each direction live in that direction's bar; a
// direction without a bar, or whose range is 0, has position and range 0.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/controls/scroll_bar.h"
#include "ui/core/box.h"
#include "ui/core/control_kinds.h"

namespace ui {

class AnimationPlayer;

class ScrollableBox : public Box, public ScrollOffsetProvider {
 public:
  static constexpr int kDefaultScrollUnit = 30;
  // Line step when a scroll unit of 0 is set.
  static constexpr int kZeroUnitStep = 20;
  // How far outside the view children keep their background images.
  static constexpr int kImageCacheMargin = 730;
  static constexpr int kEndBounceMaxMs = 650;

  // Takes ownership of the layout.
  explicit ScrollableBox(Layout* layout);
  ~ScrollableBox() override;

  // Overrides of the box.
  using Box::SetWindow;
  void SetWindow(ControlHost* window, Box* parent, bool init) override;
  void SetMouseEnabled(bool enabled) override;
  void SetPos(RECT rect) override;
  Control* FindControl(FindControlProc visitor, LPVOID data, UINT flags, int scrollX = 0,
                       int scrollY = 0) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintChild(IRenderContext* render, const RECT& paint) override;
  void ClearImageCache() override;
  bool HandleMessage(EventArgs& args) override;
  bool MouseEnter(EventArgs& args) override;
  bool MouseLeave(EventArgs& args) override;

  // Operations added after the box's, in contract order.
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE pos);
  virtual void SetScrollPosY(int y);
  virtual void SetScrollPosX(int x);
  // delta -1: one scroll unit; another delta replaces the unit when smaller.
  virtual void LineUp(int delta = -1, bool animate = true);
  virtual void LineDown(int delta = -1, bool animate = true);
  virtual void LineLeft(int delta = -1);
  virtual void LineRight(int delta = -1);
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  // arrange: lay the box out again first. animate: the content slides into
  // its final place (the render offset plays from -distance to 0).
  virtual void EndDown(bool arrange = true, bool animate = true);
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  virtual void ScrollUpBy(int distance);
  virtual void ScrollDownBy(int distance);
  virtual void EnableScrollBar(bool vertical = true, bool horizontal = false);
  virtual ScrollBar* GetVerticalScrollBar() const;
  virtual ScrollBar* GetHorizontalScrollBar() const;
  virtual void ProcessVScrollBar(RECT rect, int requiredHeight);
  virtual void ProcessHScrollBar(RECT rect, int requiredWidth);
  virtual SIZE CalcRequiredSize(const RECT& rect);

  // The seam of the control tree (control_kinds.h).
  bool HasVerticalScrollRange() const override;
  bool HasHorizontalScrollRange() const override;
  POINT GetContentScrollOffset() const override;

  // Stops the smooth line scroll.
  void StopScroll();
  bool IsScrollAnimating() const;
  // The target of the running (or last) line scroll.
  int GetScrollAnimationTarget() const;

  int GetVerticalScrollUnit() const { return mVerticalScrollUnit; }
  void SetVerticalScrollUnit(int unit) { mVerticalScrollUnit = unit; }
  int GetHorizontalScrollUnit() const { return mHorizontalScrollUnit; }
  void SetHorizontalScrollUnit(int unit) { mHorizontalScrollUnit = unit; }
  bool IsHoldEnd() const { return mHoldEnd; }
  void SetHoldEnd(bool holdEnd) { mHoldEnd = holdEnd; }
  bool IsScrollBarFloat() const { return mScrollBarFloat; }
  void SetScrollBarFloat(bool isFloat);
  bool IsDefaultDisplayScrollBar() const { return mDefaultDisplay; }
  RECT GetScrollBarPadding() const { return mScrollBarPadding; }
  void SetScrollBarPadding(RECT padding, bool needDpiScale = true);

 protected:
  // Steps 2 to 4 of the arrangement: place the box, lay the children out
  // and fit the bars to the size they need.
  void ArrangeAt(RECT rect);
  // Loads the background images of the children near the view and drops
  // those of children far from it, walking towards the end or the start.
  void UpdateChildImageCache(bool towardsEnd);
  // Fits one bar to the size the content needs in a view of that length:
  // gives it a range (arranging again when it appears or its position had
  // to shrink), takes it away when the content fits, places it at barRect.
  void FitScrollBar(ScrollBar* bar, int view, int required, const RECT& barRect);
  // Line step of a direction's unit and an explicit delta.
  static int LineStep(int unit, int delta);
  // (Re)starts the smooth line scroll towards y + step (up: negative).
  void AnimateLine(int step);

  std::unique_ptr<ScrollBar> mVerticalScrollBar;
  std::unique_ptr<ScrollBar> mHorizontalScrollBar;
  int mVerticalScrollUnit = kDefaultScrollUnit;
  int mHorizontalScrollUnit = kDefaultScrollUnit;
  bool mHoldEnd = false;
  bool mScrollBarFloat = true;
  bool mDefaultDisplay = true;  // stored only
  RECT mScrollBarPadding = {0, 0, 0, 0};
  bool mProcessing = false;
  POINT mLastPointer = {-1, -1};
  std::unique_ptr<AnimationPlayer> mScrollPlayer;
  std::unique_ptr<AnimationPlayer> mBouncePlayer;
};

}  // namespace ui

// The scroll bar a scrollable box makes for each direction ("ScrollBar" in a
// layout stands alone): it holds the direction's range and position, lays
// out two arrow buttons, a track and a proportional thumb, paints them from
// five sets of state images, and turns presses, drags and held buttons into
// scroll steps of its owner, repeated from a timer while held. UI thread
// only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/weak_callback.h"
#include "ui/core/control.h"
#include "ui/core/image.h"

namespace ui {

class ScrollableBox;

class ScrollBar : public Control {
 public:
  static constexpr int kDefaultThickness = 16;
  static constexpr int kRepeatIntervalMs = 300;
  // Timer ticks before a held button or track repeats its step.
  static constexpr int kRepeatDelayTicks = 5;

  ScrollBar();
  ~ScrollBar() override;

  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  // Hands the focus to the owner box.
  void SetFocus() override;
  // Lays out the buttons and the thumb in the rectangle.
  void SetPos(RECT rect) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(IRenderContext* render, const RECT& paint) override;
  void ClearImageCache() override;
  bool HandleMessage(EventArgs& args) override;
  // Ends a press: hot and activated when released on the bar; an auto-hide
  // bar released outside its owner fades out.
  bool ButtonUp(EventArgs& args) override;

  ScrollableBox* GetOwner() const { return mOwner; }
  void SetOwner(ScrollableBox* owner) { mOwner = owner; }

  bool IsHorizontal() const { return mHorizontal; }
  void SetHorizontal(bool horizontal);
  int64_t GetScrollRange() const { return mRange; }
  // A negative range counts as 0; range 0 hides the bar.
  void SetScrollRange(int64_t range);
  int64_t GetScrollPos() const { return mPosition; }
  // Clamped to 0..range.
  void SetScrollPos(int64_t position);
  int GetLineSize() const { return mLineSize; }
  void SetLineSize(int size) { mLineSize = size; }
  int GetThumbMinLength() const { return mThumbMinLength; }
  void SetThumbMinLength(int length) { mThumbMinLength = length; }
  bool IsShowButton1() const { return mShowButton1; }
  void SetShowButton1(bool show);
  bool IsShowButton2() const { return mShowButton2; }
  void SetShowButton2(bool show);
  bool IsAutoHideScroll() const { return mAutoHide; }
  void SetAutoHideScroll(bool autoHide) { mAutoHide = autoHide; }

  RECT GetButton1Rect() const { return mButton1Rect; }
  RECT GetButton2Rect() const { return mButton2Rect; }
  RECT GetThumbRect() const { return mThumbRect; }
  ControlStateType GetButton1State() const { return mButton1State; }
  ControlStateType GetButton2State() const { return mButton2State; }
  ControlStateType GetThumbState() const { return mThumbState; }

  // The five image sets.
  void SetBkStateImage(ControlStateType state, const std::wstring& imageString);
  void SetButton1StateImage(ControlStateType state, const std::wstring& imageString);
  void SetButton2StateImage(ControlStateType state, const std::wstring& imageString);
  void SetThumbStateImage(ControlStateType state, const std::wstring& imageString);
  void SetRailStateImage(ControlStateType state, const std::wstring& imageString);
  std::wstring GetThumbStateImage(ControlStateType state) const;

 private:
  // One repeat-timer tick while a press lasts.
  void OnRepeatTimer();
  void StepButton1();
  void StepButton2();
  void PageTowardsStart();
  void PageTowardsEnd();
  void OnButtonDown(EventArgs& args);
  void OnButtonUp(EventArgs& args);
  // The point where the pointer is now, in the window's client coordinates.
  POINT GetCursorPoint() const;
  // Thickness across the bar: the fixed height of a horizontal bar, the
  // fixed width of a vertical one.
  int Thickness() const;
  // The image a button or the rail shows for a state.
  static Image* PickImage(StateImage& images, ControlStateType state);
  void PaintPart(IRenderContext* render, StateImage& images, ControlStateType state,
                 const RECT& part, bool ownFade);

  bool mHorizontal = false;
  bool mShowButton1 = true;
  bool mShowButton2 = true;
  bool mAutoHide = true;
  int64_t mRange = 100;
  int64_t mPosition = 0;
  int mLineSize = 8;
  int mThumbMinLength = 30;
  ScrollableBox* mOwner = nullptr;  // not owned
  int64_t mPressPosition = 0;
  int64_t mDragOffset = 0;
  int mRepeatTicks = 0;
  POINT mPressPoint = {0, 0};
  RECT mButton1Rect = {0, 0, 0, 0};
  RECT mButton2Rect = {0, 0, 0, 0};
  RECT mThumbRect = {0, 0, 0, 0};
  ControlStateType mButton1State = kControlStateNormal;
  ControlStateType mButton2State = kControlStateNormal;
  ControlStateType mThumbState = kControlStateNormal;
  std::wstring mImageModify;
  StateImage mBkImages;
  StateImage mButton1Images;
  StateImage mButton2Images;
  StateImage mThumbImages;
  StateImage mRailImages;
  nbase::WeakCallbackFlag mRepeatFlag;  // the repeat timer
};

// A bar that is there and has something to scroll.
inline bool HasRange(const ScrollBar* bar) { return bar && bar->GetScrollRange() != 0; }

}  // namespace ui

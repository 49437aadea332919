// A progress bar with a draggable thumb ("Slider"): the user sets the value
// by dragging the thumb, by pressing and releasing anywhere on the slider,
// or with the wheel; each change the user makes is reported with
// kEventValueChange. UI thread only.
#pragma once

#include <string>

#include "ui/controls/progress.h"
#include "ui/core/image.h"

namespace ui {

class Slider : public Progress {
 public:
  Slider();

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void ClearImageCache() override;
  bool HandleMessage(EventArgs& args) override;
  // The fill inside the progress-bar padding, then the thumb.
  void PaintStatusImage(IRenderContext* render) override;
  // The fill ends under the thumb's centre.
  RECT GetProgressPos() override;

  // The thumb's rectangle in window coordinates.
  RECT GetThumbRect() const;
  // The value a point on the slider stands for (within the range).
  double ValueFromPoint(POINT point) const;

  int GetChangeStep() const { return mStep; }
  void SetChangeStep(int step) { mStep = step; }
  SIZE GetThumbSize() const { return mThumbSize; }
  void SetThumbSize(SIZE size, bool needDpiScale = true);
  RECT GetProgressBarPadding() const { return mProgressBarPadding; }
  void SetProgressBarPadding(RECT padding, bool needDpiScale = true);
  void SetThumbStateImage(ControlStateType state, const std::wstring& imageString);
  std::wstring GetThumbStateImage(ControlStateType state) const;
  bool IsDragging() const { return IsMouseFocused(); }

 private:
  // The range's span, at least 1.
  double Span() const;
  void NotifyValueChange();

  int mStep = 1;
  SIZE mThumbSize = {10, 10};
  StateImage mThumbImages;
  RECT mProgressBarPadding = {0, 0, 0, 0};
  std::wstring mThumbModify;
};

}  // namespace ui

// A bar that shows a value between a minimum and a maximum as the filled part
// of the control, painted with a colour, an image or both ("Progress"). It is
// a button, so it keeps the label's text and the click. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/button.h"

namespace ui {

class Image;

class Progress : public ButtonTemplate<Control> {
 public:
  Progress();
  ~Progress() override;

  // Operation added after the label's, in contract order. The filled part
  // relative to the control's top-left corner; a range whose maximum is not
  // above its minimum counts as one unit wide and the value is kept inside
  // the range, as the paint does.
  virtual RECT GetProgressPos();

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // The fill (colour, then image); the control's state images are not painted.
  void PaintStatusImage(IRenderContext* render) override;
  void ClearImageCache() override;

  // Repaints; the value is put into the range at the next paint.
  void SetValue(double value);
  double GetValue() const { return mValue; }
  int GetMinValue() const { return mMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return mMax; }
  void SetMaxValue(int max);
  bool IsHorizontal() const { return mHorizontal; }
  void SetHorizontal(bool horizontal);
  bool IsStretchForeImage() const { return mStretchForeImage; }
  void SetStretchForeImage(bool stretch);
  std::wstring GetProgressImage() const;
  void SetProgressImage(const std::wstring& imageString);
  const std::wstring& GetProgressColor() const { return mProgressColor; }
  void SetProgressColor(const std::wstring& colorName);
  // The dest / source string of the last image drawn.
  const std::wstring& GetProgressImageModify() const { return mImageModify; }

 protected:
  // Puts min, max and value back into a usable range (max above min, value
  // between them), in the fields themselves.
  void RepairRange();
  // Paints the fill (GetProgressPos) into bounds, a rectangle of window
  // coordinates: the colour, then the image.
  void PaintFill(IRenderContext* render, const RECT& bounds);

  bool mHorizontal = true;
  bool mStretchForeImage = true;
  int mMax = 100;
  int mMin = 0;
  double mValue = 0;
  std::unique_ptr<Image> mProgressImage;
  std::wstring mProgressColor;
  std::wstring mImageModify;
};

// A colour name of an attribute value without its leading blanks and control
// characters.
std::wstring TrimColorValue(const std::wstring& value);

}  // namespace ui

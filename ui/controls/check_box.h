// A button with a selected state: activating it toggles the state, which has
// its own images, state colours and text colour. Built over ui::Control
// ("CheckBox") and ui::Box ("CheckBoxBox"); both instantiations live in
// check_box.cpp. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/button.h"

namespace ui {

class Image;
class StateColorMap;

template <typename B>
class CheckBoxTemplate : public ButtonTemplate<B> {
 public:
  CheckBoxTemplate();
  ~CheckBoxTemplate() override;

  // Operation added after the label's, in contract order. Changes the state;
  // with fireEvent and a window, reports kEventSelect or kEventUnselect.
  virtual void Selected(bool select, bool fireEvent = true);

  Image* GetEstimateImage() override;
  // Toggles the state (no click event).
  void Activate() override;
  bool HasHotState() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintStatusColor(IRenderContext* render) override;
  void PaintStatusImage(IRenderContext* render) override;
  void PaintText(IRenderContext* render) override;

  bool IsSelected() const { return mSelected; }
  const std::wstring& GetSelectedTextColor() const { return mSelectedTextColor; }
  void SetSelectedTextColor(const std::wstring& colorName);
  std::wstring GetSelectedStateColor(ControlStateType state) const;
  // Unlike the label's hot text colour, no hover fade is switched on.
  void SetSelectedStateColor(ControlStateType state, const std::wstring& colorName);
  std::wstring GetSelectedStateImage(ControlStateType state) const;
  void SetSelectedStateImage(ControlStateType state, const std::wstring& imageString);
  std::wstring GetSelectedForeStateImage(ControlStateType state) const;
  void SetSelectedForeStateImage(ControlStateType state, const std::wstring& imageString);

 protected:
  bool mSelected = false;
  std::wstring mSelectedTextColor;
  std::unique_ptr<StateColorMap> mSelectedColorMap;
};

extern template class CheckBoxTemplate<Control>;
extern template class CheckBoxTemplate<Box>;

using CheckBox = CheckBoxTemplate<Control>;
using CheckBoxBox = CheckBoxTemplate<Box>;

}  // namespace ui

// A check box that may belong to a named group of its window: selecting one
// member deselects the others. Built over ui::Control ("Option") and ui::Box
// ("OptionBox", the base of the list item); both instantiations live in
// option.cpp. UI thread only.
#pragma once

#include <string>

#include "ui/controls/check_box.h"

namespace ui {

template <typename B>
class OptionTemplate : public CheckBoxTemplate<B> {
 public:
  OptionTemplate() = default;
  // Leaves its group.
  ~OptionTemplate() override;

  // Operations added after Selected, in contract order.
  virtual std::wstring GetGroup() const;
  // Leaves the former group, joins the new one (an empty name: none) and
  // applies the group rule to the current state at once.
  virtual void SetGroup(const std::wstring& group);

  using CheckBoxTemplate<B>::SetWindow;
  // Joins the group when the option gets its window.
  void SetWindow(ControlHost* window, Box* parent, bool init) override;
  // kEventClick, then selects itself.
  void Activate() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // Selecting deselects the other members of the group. With a window,
  // kEventSelect is reported when selecting with fireEvent, and kEventUnselect
  // on every deselection whatever fireEvent says.
  void Selected(bool select, bool fireEvent = true) override;

 protected:
  std::wstring mGroup;
};

extern template class OptionTemplate<Control>;
extern template class OptionTemplate<Box>;

using Option = OptionTemplate<Control>;
using OptionBox = OptionTemplate<Box>;

}  // namespace ui

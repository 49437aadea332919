#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ui {

class Box;
class Control;

// Positions the children of a box. The base layout places every child on its
// own inside the box by its alignment ("float" placement).
class Layout {
 public:
  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // The order of these operations is part of the contract: derived layouts
  // override SetAttribute, ArrangeChild and AjustSizeByChild.
  virtual ~Layout() = default;
  // True when the name belongs to the layout ("padding", "childmargin").
  virtual bool SetAttribute(const std::wstring& name, const std::wstring& value);
  // Places the children inside rect (the box's rectangle less its padding);
  // returns the size they need.
  virtual SIZE ArrangeChild(const std::vector<Control*>& items, RECT rect);
  // The size the children need, padding included, for an auto-sized box.
  virtual SIZE AjustSizeByChild(const std::vector<Control*>& items, SIZE available);
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT padding, bool needDpiScale = true);
  virtual int GetChildMargin() const;
  virtual void SetChildMargin(int margin);

  void SetOwner(Box* owner) { mOwner = owner; }
  Box* GetOwner() const { return mOwner; }

  // Places one control inside a container by its margin, size and alignment;
  // returns its placed size. Invisible controls are not moved.
  static SIZE SetFloatPos(Control* control, RECT container);

 protected:
  RECT mPadding = {0, 0, 0, 0};
  int mChildMargin = 0;
  Box* mOwner = nullptr;  // not owned
};

// Size clamps shared by the layouts. A maximum applies only when it is 0 or
// more, so "stretch" or "auto" as a maximum leaves the size alone.
int ClampWidthToBounds(int cx, const Control* control);
int ClampHeightToBounds(int cy, const Control* control);

}  // namespace ui

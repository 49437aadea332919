// The drop shadow a form draws itself: the layout's root is wrapped in a box
// whose padding is the shadow's width on each side and whose background is a
// nine-part shadow picture, so the shadow lies inside the (layered,
// translucent) window. Maximising collapses the padding; restoring brings it
// back. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/core/box.h"

namespace ui {

// The shadow box: the window's root, with the layout's root as its only
// child. It repaints its own layers only when a repaint reaches into the
// shadow area.
class ShadowBox : public Box {
 public:
  ShadowBox();

  void Paint(IRenderContext* render, const RECT& paint) override;
};

// The shadow settings of one window ("shadowattached", "shadowimage",
// "shadowcorner" of its layout).
class WindowShadow {
 public:
  static constexpr wchar_t kDefaultImage[] =
      L"file='../public/bk/bk_shadow.png' corner='10,10,10,10'";
  // Corner rounding of the root while the built-in picture is used.
  static constexpr SIZE kDefaultRootRound = {3, 3};

  // Padding 6 on every side, DPI-scaled with the scale in force now.
  WindowShadow();

  // The control to use as the window's root: a new shadow box around root,
  // or root itself when the shadow is not attached (null for a null root).
  Box* Attach(Box* root);

  // Collapses the padding while maximised and restores it afterwards.
  void MaximizedOrRestored(bool maximized);

  bool IsAttached() const { return mAttached; }
  void SetAttached(bool attached) { mAttached = attached; }

  // Whether the painted shadow is flattened into an opaque edge (see
  // translucency.h): where the desktop cannot blend translucent pixels. The
  // platform decides; a window may be told otherwise.
  bool IsFlattened() const { return mFlattened; }
  void SetFlattened(bool flattened) { mFlattened = flattened; }

  bool IsDefaultImage() const { return mDefaultImage; }
  const std::wstring& GetImageAttribute() const { return mImageAttribute; }
  // A picture of the layout's own; the root then keeps its corners.
  void SetImageAttribute(const std::wstring& attribute);

  // Current padding (DPI-scaled; 0 while maximised).
  RECT GetPadding() const { return mPadding; }
  RECT GetUnscaledPadding() const { return mUnscaledPadding; }
  RECT GetSavedPadding() const { return mSavedPadding; }
  // Stores the padding as written and its DPI-scaled value as the current
  // and the saved padding.
  void SetPadding(const RECT& unscaled);
  // Scales the unscaled padding again with the current DPI scale (a DPI
  // change) into the current and saved padding and the box's layout.
  void RescalePadding();

  // The box made by Attach; owned by the window's tree. Null before.
  ShadowBox* GetShadowBox() const { return mShadowBox; }
  // The window tells the record about every control that dies.
  void ForgetControl(const Control* control) {
    if (control == mShadowBox) mShadowBox = nullptr;
  }

 private:
  bool mAttached = true;
  bool mFlattened;
  bool mDefaultImage = true;
  std::wstring mImageAttribute = kDefaultImage;
  RECT mPadding = {6, 6, 6, 6};
  RECT mUnscaledPadding = {6, 6, 6, 6};
  RECT mSavedPadding = {6, 6, 6, 6};
  ShadowBox* mShadowBox = nullptr;  // not owned
};

}  // namespace ui

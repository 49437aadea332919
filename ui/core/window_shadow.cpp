/*
 * Wraps a window's root in a box whose padding makes room for the shadow picture, and keeps that
 * padding in step with DPI and maximising. Attach reads the picture once, so it must be set
 * before. Later changes reach the tree through mShadowBox and skip it once that is null.
 */
#include "ui/core/window_shadow.h"

#include "ui/core/dpi_scaler.h"
#include "ui/core/layout.h"
#include "ui/core/translucency.h"

namespace ui {

ShadowBox::ShadowBox() : Box(new Layout()) {}

void ShadowBox::Paint(IRenderContext* render, const RECT& paint) {
  // A repaint inside the content leaves the shadow as it is.
  const RECT inner = GetPaddingPos();
  // One pixel past a side is enough: with inner.left at 6, a paint starting at 5 redraws the
  // shadow.
  if (paint.left < inner.left || paint.top < inner.top || paint.right > inner.right ||
      paint.bottom > inner.bottom) {
    Control::Paint(render, paint);
  }
}

WindowShadow::WindowShadow() : mFlattened(!DesktopBlendsTranslucentPixels()) {
  SetPadding(mUnscaledPadding);
}

void WindowShadow::SetImageAttribute(const std::wstring& attribute) {
  mImageAttribute = attribute;
  mDefaultImage = false;
}

// Changes only the stored values; a box already attached keeps its layout's padding until
// RescalePadding or MaximizedOrRestored passes it on.
void WindowShadow::SetPadding(const RECT& unscaled) {
  mUnscaledPadding = unscaled;
  RECT scaled = unscaled;
  DpiScaler::Instance()->ScaleRect(scaled);
  mPadding = scaled;
  mSavedPadding = scaled;
}

void WindowShadow::RescalePadding() {
  SetPadding(mUnscaledPadding);
  if (mAttached && mShadowBox) mShadowBox->GetLayout()->SetPadding(mUnscaledPadding, true);
}

Box* WindowShadow::Attach(Box* root) {
  if (!mAttached || !root) return root;
  auto* box = new ShadowBox();
  mShadowBox = box;
  box->GetLayout()->SetPadding(mPadding, false);

  // A fixed root grows by the shadow; stretch and auto pass through.
  int width = root->GetFixedWidth();
  // With 6 on each side, a fixed width of 400 becomes 412; 0 stays 0.
  if (width > 0) width += mPadding.left + mPadding.right;
  if (width >= 0 || width == kSizeStretch || width == kSizeAuto) {
    box->SetFixedWidth(width, true, false);
  }
  int height = root->GetFixedHeight();
  if (height > 0) height += mPadding.top + mPadding.bottom;
  if (height >= 0 || height == kSizeStretch || height == kSizeAuto) {
    box->SetFixedHeight(height, false);
  }

  if (mDefaultImage) root->SetBorderRound(kDefaultRootRound);
  box->Add(root);
  box->SetBkImage(mImageAttribute);
  return box;
}

void WindowShadow::MaximizedOrRestored(bool maximized) {
  if (!mAttached || !mShadowBox) return;
  // Maximising leaves mSavedPadding alone, so restoring needs no new scaling.
  mPadding = maximized ? RECT{0, 0, 0, 0} : mSavedPadding;
  mShadowBox->GetLayout()->SetPadding(mPadding, false);
  if (!mDefaultImage) return;
  if (Control* content = mShadowBox->GetItemAt(0)) {
    content->SetBorderRound(maximized ? SIZE{0, 0} : kDefaultRootRound);
  }
}

}  // namespace ui

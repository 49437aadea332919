// The drawing half of ui::Control: the paint pipeline, its layers, state
// colours and images, and the animated background image.
#include "ui/core/control.h"

#include <shlwapi.h>

#include "base/string_util.h"
#include "ui/core/animation_clock.h"
#include "ui/core/animation_manager.h"
#include "ui/core/control_host.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/path_gdiplus.h"
#include "ui/core/render_context.h"
#include "ui/core/render_factory.h"

namespace ui {

namespace {

// These two are selectors for GetGifFrameIndex; any other number stands for the frame of that
// index.
constexpr int kFrameLast = 0xffff;
constexpr int kFrameCurrent = -1;
// Must equal the key under which AddImagePlayStopHandler stores its callbacks, or FinishGifPlay
// would not find them.
constexpr EventType kImagePlayFinished = static_cast<EventType>(1);

// One side of -1 is enough to mark the rectangle as not given: {-1, 0, 10, 10} counts as absent,
// so a real rectangle cannot use -1 on any side.
bool IsRectGiven(const RECT& rect) {
  return rect.left != -1 && rect.top != -1 && rect.right != -1 && rect.bottom != -1;
}

}  // namespace

// Colours and images per state -------------------------------------------

std::wstring Control::GetStateColor(ControlStateType state) const {
  return mStateColorMap->GetColor(state);
}

void Control::SetStateColor(ControlStateType state, const std::wstring& colorName) {
  // Setting the colour already in place costs no repaint and leaves the fade setting alone.
  if (mStateColorMap->GetColor(state) == colorName) return;
  if (state == kControlStateHot) mAnimationManager->SetFadeHot(true);
  (*mStateColorMap)[state] = colorName;
  Invalidate();
}

std::wstring Control::GetBkImage() const {
  return mBkImage->mSimpleImageString;
}

void Control::SetBkImage(const std::wstring& text) {
  // StopGifPlay needs the frame count of the old image, so it runs before the cache is cleared.
  StopGifPlay(kFrameCurrent);
  mImagePlayFlag.Cancel();
  mBkImage->ClearCache();
  mBkImage->Init();
  mBkImage->mSimpleImageString = text;
  mBkImage->mImageName = text;
  // Runs after the defaults and the name are set, so that what it takes from the text stands over
  // them. The play count read next depends on it as well.
  mBkImage->ModifyAttribute(text);
  mImageAutoPlay = mBkImage->mPlayCount != 0;
  // An automatic width or height may follow the image, so the layout has to be done again; with
  // both sizes fixed a repaint is enough.
  if (mFixedWidth == kSizeAuto || mFixedHeight == kSizeAuto) {
    ArrangeAncestor();
  } else {
    Invalidate();
  }
}

std::wstring Control::GetStateImage(ControlStateType state) const {
  return mStateImageMap->GetImagePath(kStateImageBk, state);
}

void Control::SetStateImage(ControlStateType state, const std::wstring& text) {
  if (state == kControlStateHot) mAnimationManager->SetFadeHot(true);
  mStateImageMap->SetImage(kStateImageBk, state, text);
  if (mFixedWidth == kSizeAuto || mFixedHeight == kSizeAuto) {
    ArrangeAncestor();
  } else {
    Invalidate();
  }
}

std::wstring Control::GetForeStateImage(ControlStateType state) const {
  return mStateImageMap->GetImagePath(kStateImageFore, state);
}

void Control::SetForeStateImage(ControlStateType state, const std::wstring& text) {
  if (state == kControlStateHot) mAnimationManager->SetFadeHot(true);
  mStateImageMap->SetImage(kStateImageFore, state, text);
  Invalidate();
}

// MouseEnter and MouseLeave ask this to skip the fade and the repaint when the hot state looks no
// different.
bool Control::HasHotState() {
  return mStateColorMap->HasHotColor() || !GetStateImage(kControlStateHot).empty() ||
         !GetForeStateImage(kControlStateHot).empty();
}

Image* Control::GetEstimateImage() {
  // The background image decides the size estimate when it is named; the state images are only the
  // fallback.
  if (!mBkImage->mImageName.empty()) return mBkImage.get();
  return mStateImageMap->GetEstimateImage(kStateImageBk);
}

// Paint pipeline -------------------------------------------------------------

IRenderContext* Control::GetRenderContext() {
  // Created on first use. Without a factory it stays null, AlphaPaint then draws nothing on its
  // buffered path, and the next call tries again.
  if (!mCacheRenderContext) {
    if (IRenderFactory* factory = GlobalResources::GetRenderFactory()) {
      mCacheRenderContext = factory->CreateRenderContext();
    }
  }
  return mCacheRenderContext.get();
}

void Control::ClearRenderContext() {
  mCacheRenderContext.reset();
}

// Paints the control and its children by one of two paths. A translucent or cached control is
// drawn into an off-screen copy that is blended onto the target; any other is drawn straight onto
// the target under its clips.
void Control::AlphaPaint(IRenderContext* render, const RECT& paint) {
  if (mAlpha == 0) return;
  RECT visible;
  if (!::IntersectRect(&visible, &paint, &mItemRect)) return;
  const bool roundClip = mBorderRound.cx > 0 || mBorderRound.cy > 0;
  const bool translucent = mAlpha < 255;

  if (translucent || mUseCache) {
    IRenderContext* copy = GetRenderContext();
    if (!copy) return;
    const int width = mItemRect.right - mItemRect.left;
    const int height = mItemRect.bottom - mItemRect.top;
    // A true result from Resize means the old picture no longer serves, so the copy is drawn
    // again.
    if (copy->Resize(width, height)) mCacheDirty = true;
    // With a clean copy Paint is not called at all, so a change in the look of a cached control
    // shows only once mCacheDirty is set.
    if (mCacheDirty) {
      copy->Clear();
      {
        // The clips live in this inner block, so they are lifted from the copy before it is
        // blended below.
        const RECT whole = {0, 0, width, height};
        AutoClip clip(copy, whole, mClip);
        AutoClip roundedClip(copy, whole, mBorderRound.cx, mBorderRound.cy, roundClip);
        // The copy starts transparent: images must be blended into it so that
        // their own transparency survives the final blend.
        const bool wasTransparent = copy->SetRenderTransparent(true);
        // A control at (100, 50) without a render offset moves the origin by (100, 50), so what
        // Paint draws at mItemRect lands at (0, 0) of the copy.
        const POINT origin =
            copy->OffsetWindowOrg(mItemRect.left + mRenderOffset.x, mItemRect.top + mRenderOffset.y);
        // Paints the whole control and not just the dirty part, because a cached copy also serves
        // later paints of other parts.
        Paint(copy, mItemRect);
        // The children of a translucent control belong to its copy, so that
        // they fade with it instead of showing through at full strength.
        if (translucent) PaintChild(copy, mItemRect);
        copy->SetWindowOrg(origin.x, origin.y);
        copy->SetRenderTransparent(wasTransparent);
      }
      mCacheDirty = false;
    }
    // Only the visible part is blended. For a control at left 100 whose visible part starts at
    // 130, the source starts at x 30 of the copy.
    render->AlphaBlend(visible.left, visible.top, visible.right - visible.left,
                       visible.bottom - visible.top, copy->GetDC(), visible.left - mItemRect.left,
                       visible.top - mItemRect.top, visible.right - visible.left,
                       visible.bottom - visible.top, static_cast<uint8_t>(translucent ? mAlpha : 255));
    if (translucent) {
      // The translucent path keeps no copy between paints.
      ClearRenderContext();
    } else {
      // Children of an opaque cached control are not in the copy; they go onto the target at each
      // paint, so their changes do not make the copy dirty.
      PaintChild(render, paint);
    }
    return;
  }

  AutoClip clip(render, mItemRect, mClip);
  AutoClip roundedClip(render, mItemRect, mBorderRound.cx, mBorderRound.cy, roundClip);
  const POINT origin = render->OffsetWindowOrg(mRenderOffset.x, mRenderOffset.y);
  Paint(render, paint);
  PaintChild(render, paint);
  // Puts the origin back for the siblings painted next; the two clips end after it, in reverse
  // order of their creation.
  render->SetWindowOrg(origin.x, origin.y);
}

void Control::Paint(IRenderContext* render, const RECT& paint) {
  // Sets mPaintRect, which the colour and image layers below read. They rely on Paint having run
  // this first.
  if (!::IntersectRect(&mPaintRect, &paint, &mItemRect)) return;
  const int radius = mCornerRadius;
  if (radius > 0) {
    if (!mRoundPath) mRoundPath = std::make_unique<Path_Gdiplus>();
    if (mCornerRadiusSet) {
      // Colour fills fill this path, so the corners stay unpainted.
      const int l = mItemRect.left;
      const int t = mItemRect.top;
      const int r = mItemRect.right;
      const int b = mItemRect.bottom;
      const int d = radius * 2;
      IPath* path = mRoundPath.get();
      path->Reset();
      path->AddArc(l, t, d, d, 180, 90);
      // The edges are joined clockwise from the top left corner. With radius 10 a control 100 wide
      // gets a line from l + 10 to r - 10, while one 20 wide gets none because its arcs already
      // meet.
      if (d < r - l) path->AddLine(l + radius, t, r - radius, t);
      path->AddArc(r - d, t, d, d, 270, 90);
      if (d < b - t) path->AddLine(r, t + radius, r, b - radius);
      path->AddArc(r - d, b - d, d, d, 0, 90);
      if (d < r - l) path->AddLine(r - radius, b, l + radius, b);
      path->AddArc(l, b - d, d, d, 90, 90);
      if (d < b - t) path->AddLine(l, b - radius, l, t + radius);
    }
    render->SetFillPath(mRoundPath.get());
  }

  // The order is the stacking order: each layer covers the ones before it, and the border comes
  // out on top.
  PaintBkColor(render);
  PaintBkImage(render);
  PaintStatusColor(render);
  PaintStatusImage(render);
  PaintText(render);
  PaintBorder(render);

  // Unset again, or the children and siblings drawn next on this context would be filled through
  // this control's path.
  if (radius > 0) render->SetFillPath(nullptr);
}

void Control::PaintChild(IRenderContext* /*render*/, const RECT& /*paint*/) {}

void Control::PaintBkColor(IRenderContext* render) {
  if (mBkColor.empty()) return;
  // A missing name is logged by the colour table and draws nothing.
  const uint32_t color = GlobalResources::GetColorByName(mBkColor);
  if (color == 0) return;
  // A translucent colour covers the whole control even when only part of it
  // is repainted, so that it does not build up where paints overlap.
  if ((color >> 24) == 0xFF) {
    // Painting an opaque colour over itself changes nothing, so the dirty part is enough here.
    render->DrawColor(mPaintRect, color);
  } else {
    render->DrawColor(mItemRect, color);
  }
}

void Control::PaintBkImage(IRenderContext* render) {
  DrawImage(render, *mBkImage);
}

void Control::PaintStatusColor(IRenderContext* render) {
  mStateColorMap->PaintStatusColor(render, mPaintRect, mState);
}

void Control::PaintStatusImage(IRenderContext* render) {
  mStateImageMap->PaintStatusImage(render, kStateImageBk, mState);
  // Drawn second, so that the foreground image lies over the background one.
  mStateImageMap->PaintStatusImage(render, kStateImageFore, mState);
}

void Control::PaintText(IRenderContext* /*render*/) {}

void Control::PaintBorder(IRenderContext* render) {
  if (mBorderColor.empty()) return;
  const uint32_t color = GlobalResources::GetColorByName(mBorderColor);
  if (color == 0) return;
  const LONG l = mItemRect.left;
  const LONG t = mItemRect.top;
  const LONG r = mItemRect.right;
  const LONG b = mItemRect.bottom;
  const RECT& sides = mSideBorderSize;
  // One positive side width switches to separate lines; mBorderSize and the rounding are then
  // ignored.
  if (sides.left > 0 || sides.top > 0 || sides.right > 0 || sides.bottom > 0) {
    // A one-pixel line stops one pixel short, inside the control.
    if (const LONG w = sides.left; w > 0) {
      // The line is centred on its coordinate: a width of 3 gives l + 1 and covers l to l + 2.
      const LONG x = l + w / 2;
      render->DrawLine(RECT{x, t, x, w == 1 ? b - 1 : b}, w, color);
    }
    if (const LONG w = sides.top; w > 0) {
      const LONG y = t + w / 2;
      render->DrawLine(RECT{l, y, w == 1 ? r - 1 : r, y}, w, color);
    }
    if (const LONG w = sides.right; w > 0) {
      // Rounds the half up because r itself is outside the control: width 1 gives r - 1, and width
      // 3 gives r - 2, covering r - 3 to r - 1.
      const LONG x = r - (w + 1) / 2;
      render->DrawLine(RECT{x, t, x, w == 1 ? b - 1 : b}, w, color);
    }
    if (const LONG w = sides.bottom; w > 0) {
      const LONG y = b - (w + 1) / 2;
      render->DrawLine(RECT{l, y, w == 1 ? r - 1 : r, y}, w, color);
    }
    return;
  }
  if (mBorderSize > 0) {
    // The pen straddles the outline, so the rectangle is moved in by half its width. For size 3
    // that is 1, and the odd size takes one more off the right and bottom, leaving r - 2 and b -
    // 2.
    const int half = mBorderSize / 2;
    RECT rect = {l + half, t + half, r - half, b - half};
    if (mBorderSize % 2 != 0) {
      rect.right -= 1;
      rect.bottom -= 1;
    }
    if (mBorderRound.cx != 0 || mBorderRound.cy != 0) {
      render->DrawRoundRect(rect, mBorderRound, mBorderSize, color);
    } else {
      render->DrawRect(rect, mBorderSize, color);
    }
  }
}

// Images ---------------------------------------------------------------------

std::wstring Control::ResolveImagePath(const std::wstring& imageName) const {
  std::wstring path = imageName;
  // A relative name is looked up below the resource path and the window's layout folder: "a.png"
  // with folder "basic" becomes the resource path plus "basic\a.png". Without a window the folder
  // part is empty.
  if (::PathIsRelativeW(path.c_str())) {
    std::wstring folder = mWindow ? mWindow->GetLayoutFolder() : std::wstring();
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    path = GlobalResources::GetResourcePath() + folder + path;
  }
  return nbase::NormalizeFilePath(path);
}

void Control::GetImage(Image& image) const {
  // An image already found is not looked up again; while the pointer is null, each draw tries
  // anew.
  if (image.mImageInfo) return;
  image.mImageInfo = GlobalResources::GetImage(ResolveImagePath(image.mImageName));
}

bool Control::DrawImage(IRenderContext* render, Image& image, const std::wstring& modify,
                        int fade) {
  if (image.mImageName.empty()) return false;
  GetImage(image);
  if (!image.mImageInfo) return false;
  const ImageInfo& info = *image.mImageInfo;

  // Works on a copy of the attributes, so that modify affects this one draw and not the stored
  // image.
  ImageAttribute attribute = image;
  if (!modify.empty()) attribute.ModifyAttribute(modify);

  RECT dest = mItemRect;
  if (IsRectGiven(attribute.mDest)) {
    // The given rectangle is relative to the control: {5, 5, 25, 25} in a control at (100, 50)
    // becomes {105, 55, 125, 75}.
    dest = RECT{mItemRect.left + attribute.mDest.left, mItemRect.top + attribute.mDest.top,
                mItemRect.left + attribute.mDest.right, mItemRect.top + attribute.mDest.bottom};
  } else if (mImageCentered) {
    // Centres the image at its natural size, dropping the fraction: 31 pixels in a control 100
    // wide at left 0 start at 34, from 34.5.
    const int x = static_cast<int>((mItemRect.right - mItemRect.left) * 0.5 + mItemRect.left -
                                   info.mWidth * 0.5);
    const int y = static_cast<int>((mItemRect.bottom - mItemRect.top) * 0.5 + mItemRect.top -
                                   info.mHeight * 0.5);
    dest = RECT{x, y, x + info.mWidth, y + info.mHeight};
  }
  RECT source = attribute.mSource;
  if (!IsRectGiven(source)) source = RECT{0, 0, info.mWidth, info.mHeight};

  // Only the background image plays; its timer repaints.
  if (&image == mBkImage.get() && info.GetFrameCount() > 1 && mImageAutoPlay && !image.mPlaying) {
    // Once PlayGif has set mPlaying, the repaint it asks for gets past this test and draws frame
    // 0.
    PlayGif();
    return true;
  }
  HBITMAP bitmap = info.GetHBitmap(image.mCurrentFrame);
  if (!bitmap) return false;
  // A fade of -1 means none was passed, and the image's own value applies.
  const uint8_t drawFade = fade != -1 ? static_cast<uint8_t>(fade) : attribute.mFade;
  render->DrawImage(mPaintRect, bitmap, info.mAlphaChannel, dest, source, attribute.mCorners,
                    drawFade, attribute.mXTiled, attribute.mYTiled);
  return true;
}

void Control::LoadImageCache() {
  if (mBkImage->mImageName.empty()) return;
  const std::wstring path = ResolveImagePath(mBkImage->mImageName);
  // Comparing resolved paths also notices a changed image name or layout folder, not just an image
  // that was never loaded.
  if (!mBkImage->mImageInfo || mBkImage->mImageInfo->mPath != path) {
    mBkImage->mImageInfo = GlobalResources::GetCachedImage(path);
  }
}

void Control::UnLoadImageCache() {
  mBkImage->ClearCache();
}

void Control::ClearImageCache() {
  mStateImageMap->ClearCache();
  mBkImage->ClearCache();
}

// Animated background image -------------------------------------------------

void Control::PlayGif() {
  // Serves both as the starter and as the timer callback: the call that finds mPlaying clear
  // begins at frame 0, and later ones move on by one frame.
  Image& image = *mBkImage;
  auto stop = [&]() {
    image.mPlaying = false;
    mImagePlayFlag.Cancel();
  };
  if (!image.mImageInfo || image.mImageInfo->GetFrameCount() < 2 || !image.CanPlay()) {
    stop();
    return;
  }
  auto addFrameTimer = [&](int delayMs) {
    // The timer hangs on mImagePlayFlag, so cancelling that flag is what ends it.
    AnimationClock::Get()->AddRepeatingTimer(mImagePlayFlag.ObtainWeakFlag(),
                                             ToWeakCallback([this]() { PlayGif(); }), delayMs);
  };

  if (!image.mPlaying) {
    image.mCurrentFrame = 0;
    // Drops an earlier timer first, so that two timers do not drive the same animation.
    mImagePlayFlag.Cancel();
    const int delay = image.GetCurrentFrameDelay();
    if (delay == 0) return;
    image.mPlaying = true;
    addFrameTimer(delay);
    Invalidate();
    return;
  }

  // Read before AdvanceFrame, which changes the frame the delay belongs to.
  const int oldDelay = image.GetCurrentFrameDelay();
  image.AdvanceFrame();
  const int newDelay = image.GetCurrentFrameDelay();
  if (!image.CanPlay()) {
    FinishGifPlay();
    Invalidate();
    return;
  }
  if (oldDelay == 0 || newDelay == 0) {
    stop();
    return;
  }
  // The timer repeats at a fixed interval and is replaced only when the delay changes. With delays
  // of 100, 100 and 50 ms it is kept for the first step and replaced at the second.
  if (newDelay == oldDelay) {
    Invalidate();
    return;
  }
  mImagePlayFlag.Cancel();
  addFrameTimer(newDelay);
  Invalidate();
}

void Control::StopGifPlay(int frameSelector) {
  Image& image = *mBkImage;
  // An image not loaded yet, or one with a single frame, has no playback to stop.
  if (!image.mImageInfo || image.mImageInfo->GetFrameCount() < 2) return;
  image.mPlaying = false;
  mImagePlayFlag.Cancel();
  image.mCurrentFrame = GetGifFrameIndex(frameSelector);
  Invalidate();
}

void Control::FinishGifPlay() {
  // Cleared before the repaint, or DrawImage would see an idle animation and call PlayGif again
  // instead of drawing the last frame.
  mImageAutoPlay = false;
  StopGifPlay(kFrameLast);
  EventArgs args;
  args.mType = kEventNone;
  args.mSender = this;
  bool result = true;
  RunHandlerList(mImagePlayStopMap, kImagePlayFinished, args, ObtainWeakFlag(), &result);
}

int Control::GetGifFrameIndex(int frameSelector) const {
  if (frameSelector == 0) return 0;
  if (frameSelector == kFrameLast) {
    // Ten frames give index 9; an image that is not loaded gives 0.
    const int frames = mBkImage->mImageInfo ? mBkImage->mImageInfo->GetFrameCount() : 0;
    return frames > 0 ? frames - 1 : 0;
  }
  if (frameSelector == kFrameCurrent) return mBkImage->mCurrentFrame;
  // Used as it is, without a range check, so the caller must pass an index the image has.
  return frameSelector;
}

}  // namespace ui

// ui::Window's paint cycle: the deferred layout of the tree, the paint of the
// dirty part into the back buffer, and its way to the screen (a layered
// window's buffer goes whole to UpdateLayeredWindow with the window's
// constant alpha); the first paint of a root fades the window in.
#include <algorithm>

#include "base/startup_trace.h"
#include "ui/core/animation_manager.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout.h"
#include "ui/core/render_context.h"
#include "ui/core/translucency.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// Repositioning one control may flag others; a broken tree that keeps
// flagging must not hang the paint.
constexpr int kMaxLayoutPasses = 100000;
// Shadow pixels at least this opaque (the innermost ring of bk_shadow.png)
// stay, as the edge, where the desktop cannot blend (translucency.h).
constexpr int kShadowEdgeAlpha = 40;

Control* ArrangePending(Control* control, LPVOID /*data*/) {
  return control->IsArrangePending() ? control : nullptr;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT result;
  if (!::IntersectRect(&result, &a, &b)) return RECT{0, 0, 0, 0};
  return result;
}

// Parts of a layered window beyond an edge of the virtual screen are drawn
// too: the whole buffer is handed to the system.
void ExtendOverScreenEdges(const RECT& frame, const RECT& client, RECT* update) {
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int right = left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int bottom = top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (frame.left < left && frame.left + update->left == left) update->left = client.left;
  if (frame.top < top && frame.top + update->top == top) update->top = client.top;
  if (frame.right > right && frame.left + update->right == right) update->right = client.right;
  if (frame.bottom > bottom && frame.top + update->bottom == bottom) {
    update->bottom = client.bottom;
  }
}

}  // namespace

void Window::PaintWindow() {
  if (::IsIconic(mHwnd) || !mRoot || !mRenderContext) {
    PAINTSTRUCT ps;
    ::BeginPaint(mHwnd, &ps);
    ::EndPaint(mHwnd, &ps);
    return;
  }

  // An auto-sized root sizes the window around its content. Maximums of
  // "stretch" or "auto" (negative) are no limits, and an empty auto box's
  // negative measure is no size.
  const bool autoSized =
      mRoot->GetFixedWidth() == kSizeAuto || mRoot->GetFixedHeight() == kSizeAuto;
  if (mLayoutPending && mRoot->IsArrangePending() && autoSized) {
    const SIZE size = mRoot->EstimateSize(SIZE{99999, 99999});
    int width = std::max<int>(size.cx, mRoot->GetMinWidth());
    if (mRoot->GetMaxWidth() >= 0) width = std::min(width, mRoot->GetMaxWidth());
    int height = std::max<int>(size.cy, mRoot->GetMinHeight());
    if (mRoot->GetMaxHeight() >= 0) height = std::min(height, mRoot->GetMaxHeight());
    RECT frame;
    ::GetWindowRect(mHwnd, &frame);
    ::MoveWindow(mHwnd, frame.left, frame.top, std::max(width, 0), std::max(height, 0), TRUE);
  }

  RECT update = {0, 0, 0, 0};
  const bool hasUpdate = ::GetUpdateRect(mHwnd, &update, FALSE) != FALSE;
  if (!hasUpdate && !mFirstPaintPending) return;

  RECT client;
  ::GetClientRect(mHwnd, &client);
  RECT frame;
  ::GetWindowRect(mHwnd, &frame);
  if (mLayered) ExtendOverScreenEdges(frame, client, &update);

  PAINTSTRUCT ps;
  ::BeginPaint(mHwnd, &ps);
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  bool firstPaint = false;

  if (mLayoutPending) {
    mLayoutPending = false;
    if (!::IsRectEmpty(&client)) {
      if (mRoot->IsArrangePending()) {
        mRoot->SetPos(client);
      } else {
        for (int pass = 0; pass < kMaxLayoutPasses && mRoot; ++pass) {
          Control* control =
              mRoot->FindControl(ArrangePending, nullptr, kFindVisible | kFindMeFirst);
          if (!control) break;
          const std::weak_ptr<nbase::WeakFlag> controlAlive = control->ObtainWeakFlag();
          control->SetPos(control->GetPos(true));
          if (alive.expired()) return;
          if (!controlAlive.expired() && control->IsArrangePending()) break;  // never settles
        }
      }
      if (alive.expired()) return;
      if (mFirstPaintPending) {
        mFirstPaintPending = false;
        ShowWithFade();
        if (alive.expired()) return;
        firstPaint = true;
      }
    }
  }
  if (!mRoot) {
    ::EndPaint(mHwnd, &ps);
    return;
  }

  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (mRenderContext->Resize(width, height)) {
    mRenderContext->SetRenderTransparent(!mShadow.IsAttached());
    update = client;
  }
  // All of the client area is painted below: what the layout above marked
  // dirty is in it, and a second paint of it would only repeat this one.
  // Not when the layout asked for another pass (a control that arranged
  // itself while laid out): that pass comes with the next paint.
  if (!mLayoutPending && ::EqualRect(&update, &client)) ::ValidateRect(mHwnd, nullptr);
  if (mLayered) mRenderContext->ClearAlpha(update, 0);
  {
    AutoClip clip(mRenderContext.get(), update);
    mRoot->Paint(mRenderContext.get(), update);
    mRoot->PaintChild(mRenderContext.get(), update);

    if (mLayered) {
      // GDI drawing leaves alpha 0: make the content opaque again and let
      // the shadow (or the window's own corners) keep theirs.
      if (mShadow.IsAttached()) {
        const RECT rect = Intersect(update, mRoot->GetPaddingPos());
        const RECT padding = mRoot->GetLayout()->GetPadding();
        const RECT corners = {padding.left + 1, padding.top + 1, padding.right + 1,
                              padding.bottom + 1};
        mRenderContext->RestoreAlpha(rect, corners, 0);
      } else if (mAlphaFixCorner.left > 0 || mAlphaFixCorner.top > 0 ||
                 mAlphaFixCorner.right > 0 || mAlphaFixCorner.bottom > 0) {
        RECT inner = mRoot->GetPaddingPos();
        inner.left += mAlphaFixCorner.left;
        inner.top += mAlphaFixCorner.top;
        inner.right -= mAlphaFixCorner.right;
        inner.bottom -= mAlphaFixCorner.bottom;
        mRenderContext->RestoreAlpha(Intersect(update, inner), RECT{0, 0, 0, 0}, 0);
      }
      if (mShadow.IsAttached() && mShadow.IsFlattened()) {
        // The shadow's innermost ring becomes the window's edge, the rest
        // is cut out (see translucency.h).
        FlattenTranslucent(static_cast<uint32_t*>(mRenderContext->GetBits()),
                           static_cast<size_t>(width) * height, kShadowEdgeAlpha);
      }
      // The fade started with this paint has run on by as long as the paint
      // took: its step now gives the first picture its alpha, so the window
      // shows with this one UpdateLayeredWindow (its timer's first message
      // waits behind every other message of the thread, at start-up a
      // quarter of a second).
      if (firstPaint) {
        if (AnimationPlayer* player = FadePlayer(); player && player->IsPlaying()) {
          mPaintTakesFadeStep = true;
          player->Play();
          mPaintTakesFadeStep = false;
          if (alive.expired()) return;
        }
      }
      const SIZE size = {width, height};
      mLayeredPictureSize = PutUpBackBuffer(POINT{frame.left, frame.top}, size) ? size : SIZE{0, 0};
    } else {
      ::BitBlt(ps.hdc, update.left, update.top, update.right - update.left,
               update.bottom - update.top, mRenderContext->GetDC(), update.left, update.top,
               SRCCOPY);
    }
    // The first picture a user can see (a fading-in window shows from its
    // first step above 0).
    if (!mLayered || mWindowAlpha > 0) MarkStartupPhase(kPhaseFirstPaint);
  }
  ::EndPaint(mHwnd, &ps);
  if (firstPaint) OnFirstPaint();
}

AnimationPlayer* Window::FadePlayer() {
  return mRoot ? mRoot->GetAnimationManager().GetAnimationPlayer(kAnimationAlpha) : nullptr;
}

void Window::ShowWithFade() {
  if (!mRoot || !GlobalResources::IsWindows6OrLater(0)) return;
  AnimationManager& animations = mRoot->GetAnimationManager();
  AnimationPlayer* player = animations.GetAnimationPlayer(kAnimationAlpha);
  if (!player) player = animations.SetFadeAlpha(true);
  mWindowAlpha = 0;
  player->SetCallback(MakeWeakClosure(&Window::OnFadeStep));
  mRoot->SetFadeVisible(true);
}

void Window::OnFadeStep(int alpha) {
  // A fade may outlive the native window (a close fading out): a null
  // handle would invalidate the whole desktop and post a thread message.
  if (!mRoot || !mHwnd) return;
  mWindowAlpha = std::clamp(alpha, 0, 255);
  if (mPaintTakesFadeStep) return;
  if (mLayered && PushWindowAlpha()) return;
  const RECT rect = mRoot->GetPos(true);
  ::InvalidateRect(mHwnd, &rect, FALSE);
  if (mLayered) ::PostMessageW(mHwnd, WM_PAINT, 0, 0);
}

bool Window::PushWindowAlpha() {
  // The back buffer holds what the screen shows when nothing waits to be
  // painted and the window kept its size: then a step puts that picture up
  // again with the new constant alpha, without painting the tree (a full
  // paint of a main window takes several frames' time under some desktops).
  // The picture itself goes again: not every desktop keeps a layered
  // window's pixels for an update of its alpha alone.
  RECT client;
  ::GetClientRect(mHwnd, &client);
  const SIZE size = {client.right - client.left, client.bottom - client.top};
  if (size.cx == 0 || size.cx != mLayeredPictureSize.cx || size.cy != mLayeredPictureSize.cy ||
      ::GetUpdateRect(mHwnd, nullptr, FALSE)) {
    return false;
  }
  RECT frame;
  ::GetWindowRect(mHwnd, &frame);
  if (!PutUpBackBuffer(POINT{frame.left, frame.top}, size)) return false;
  if (mWindowAlpha > 0) MarkStartupPhase(kPhaseFirstPaint);
  return true;
}

bool Window::PutUpBackBuffer(POINT destination, SIZE size) {
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(mWindowAlpha), AC_SRC_ALPHA};
  return ::UpdateLayeredWindow(mHwnd, nullptr, &destination, &size, mRenderContext->GetDC(),
                               &source, 0, &blend, ULW_ALPHA) != FALSE;
}

}  // namespace ui

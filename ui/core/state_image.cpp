// The per-state image and colour sets of a control (the painting half of image.h).
#include <windows.h>

#include "ui/core/animation_manager.h"
#include "ui/core/control.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"

namespace ui {
namespace {

// Whether the fade is active depends on the control having a hot animation player, not on the
// alpha, so such a control takes the fade paths below even when its hot alpha is 0 or 255.
HotFade HotFadeOf(Control* control) {
  HotFade fade;
  if (control) {
    fade.active = control->GetAnimationManager().GetAnimationPlayer(kAnimationHot) != nullptr;
    fade.hotAlpha = control->GetHotAlpha();
  }
  return fade;
}

bool IsNormalOrHot(ControlStateType state) {
  return state == kControlStateNormal || state == kControlStateHot;
}

}  // namespace

// StateImage ---------------------------------------------------------------

Image& StateImage::operator[](ControlStateType state) { return mStateImages[state]; }

// Linear mix of two opacities, truncated to an integer: hotAlpha 0 gives normalFade and 255 gives
// hotFade. For normalFade 200, hotFade 100 and hotAlpha 51, a is 0.2 and the result is 20 + 160 =
// 180.
int StateImage::BlendedFade(int normalFade, int hotFade, int hotAlpha) {
  const double a = hotAlpha / 255.0;
  return static_cast<int>(hotFade * a + (1 - a) * normalFade);
}

bool StateImage::PaintStatusImage(IRenderContext* render, ControlStateType state,
                                  const std::wstring& modify) {
  // The control does the drawing, so a set that has not been given one through SetControl paints
  // nothing.
  if (!mControl) return false;
  const HotFade fade = HotFadeOf(mControl);
  // While the fade is active, normal and hot paint the same way: hotAlpha alone decides how much
  // of the hot look shows.
  if (fade.active && IsNormalOrHot(state)) {
    Image& normal = (*this)[kControlStateNormal];
    Image& hot = (*this)[kControlStateHot];
    // Both states show the same part of the same picture, so one draw at the mixed opacity is
    // enough. Two translucent draws would add up and look denser than either state.
    if (!normal.mImageName.empty() && normal.mImageName == hot.mImageName &&
        ::EqualRect(&normal.mSource, &hot.mSource)) {
      return mControl->DrawImage(render, hot, modify,
                                 BlendedFade(normal.mFade, hot.mFade, fade.hotAlpha));
    }
    // With different pictures the normal one goes down first at its own opacity and the hot one
    // over it, scaled by the alpha: mFade 255 at hotAlpha 51 draws at 51. Only the result of the
    // hot draw is returned.
    mControl->DrawImage(render, normal, modify);
    return mControl->DrawImage(render, hot, modify,
                               static_cast<int>(hot.mFade * fade.hotAlpha / 255.0));
  }

  // The order of these tests matters: pushed without an image turns into hot, and the next test
  // can then take hot on to normal. Disabled falls back straight to normal.
  if (state == kControlStatePushed && (*this)[kControlStatePushed].mSimpleImageString.empty()) {
    state = kControlStateHot;
    (*this)[kControlStateHot].mFade = 255;
  }
  if (state == kControlStateHot && (*this)[kControlStateHot].mSimpleImageString.empty())
    return mControl->DrawImage(render, (*this)[kControlStateNormal], modify);
  if (state == kControlStateDisabled &&
      (*this)[kControlStateDisabled].mSimpleImageString.empty())
    state = kControlStateNormal;
  return mControl->DrawImage(render, (*this)[state], modify);
}

// Gives the first state that has an image name, in the order listed. It looks up with find, so
// asking adds no empty state to the map. The pointer is to the map's own element, and null means
// that none of the four has a picture.
Image* StateImage::GetEstimateImage() {
  for (ControlStateType state : {kControlStateNormal, kControlStateHot, kControlStatePushed,
                                 kControlStateDisabled}) {
    auto it = mStateImages.find(state);
    if (it != mStateImages.end() && !it->second.mImageName.empty()) return &it->second;
  }
  return nullptr;
}

void StateImage::ClearCache() {
  for (auto& entry : mStateImages) entry.second.ClearCache();
}

// StateImageMap --------------------------------------------------------------

StateImageMap::StateImageMap() {
  // All four types are made up front because SetControl walks only the entries that exist. A type
  // first made by a later SetImage would have no control and would paint nothing.
  for (StateImageType type :
       {kStateImageBk, kStateImageFore, kStateImageSelectedBk, kStateImageSelectedFore})
    mStateImageMap[type];
}

void StateImageMap::SetControl(Control* control) {
  for (auto& entry : mStateImageMap) entry.second.SetControl(control);
}

void StateImageMap::SetImage(StateImageType type, ControlStateType state,
                             const std::wstring& imageString) {
  Image& image = mStateImageMap[type][state];
  // The old picture's cache goes before the image is described anew. ModifyAttribute comes last,
  // so what it sets from the string stands over the values assigned before it.
  image.ClearCache();
  image.Init();
  // The string is kept as given: GetImagePath returns it, and painting takes an empty one to mean
  // that the state has no image.
  image.mSimpleImageString = imageString;
  image.mImageName = imageString;
  image.ModifyAttribute(imageString);
}

std::wstring StateImageMap::GetImagePath(StateImageType type, ControlStateType state) const {
  auto it = mStateImageMap.find(type);
  if (it == mStateImageMap.end()) return std::wstring();
  // The cast is needed because StateImage's operator[] is not const: asking for a state never set
  // adds an empty image for it, and the path returned is then empty.
  StateImage& images = const_cast<StateImage&>(it->second);
  return images[state].mSimpleImageString;
}

bool StateImageMap::PaintStatusImage(IRenderContext* render, StateImageType type,
                                     ControlStateType state, const std::wstring& modify) {
  auto it = mStateImageMap.find(type);
  if (it == mStateImageMap.end()) return false;
  return it->second.PaintStatusImage(render, state, modify);
}

Image* StateImageMap::GetEstimateImage(StateImageType type) {
  auto it = mStateImageMap.find(type);
  if (it == mStateImageMap.end()) return nullptr;
  return it->second.GetEstimateImage();
}

void StateImageMap::ClearCache() {
  for (auto& entry : mStateImageMap) entry.second.ClearCache();
}

// StateColorMap ----------------------------------------------------------------

std::wstring& StateColorMap::operator[](ControlStateType state) { return mStateColorMap[state]; }

// A state that was never set and one set to an empty string give the same answer, which the
// callers below read as "no colour".
std::wstring StateColorMap::GetColor(ControlStateType state) const {
  auto it = mStateColorMap.find(state);
  return it == mStateColorMap.end() ? std::wstring() : it->second;
}

bool StateColorMap::HasHotColor() const { return !GetColor(kControlStateHot).empty(); }

// Takes the fade from the set's own control; the other overload lets the caller supply it.
void StateColorMap::PaintStatusColor(IRenderContext* render, const RECT& rect,
                                     ControlStateType state) {
  PaintStatusColor(render, rect, state, HotFadeOf(mControl));
}

void StateColorMap::PaintStatusColor(IRenderContext* render, const RECT& rect,
                                     ControlStateType state, const HotFade& fade) {
  if (!render) return;
  // Without a hot colour there is nothing to fade to, so the call goes on to the plain fallbacks
  // below.
  if (fade.active && IsNormalOrHot(state) && HasHotColor()) {
    render->DrawColor(rect, GetColor(kControlStateNormal), 255);
    // The hot colour is laid over the full normal one, so its alpha alone sets the mix. The cast
    // keeps eight bits, so hotAlpha has to lie within 0 to 255.
    if (fade.hotAlpha > 0)
      render->DrawColor(rect, GetColor(kControlStateHot), static_cast<uint8_t>(fade.hotAlpha));
    return;
  }
  // Same chain as for images: pushed to hot, hot to normal, disabled to normal. Pushed must be
  // tested before hot for both steps to apply.
  if (state == kControlStatePushed && GetColor(kControlStatePushed).empty())
    state = kControlStateHot;
  if (state == kControlStateHot && GetColor(kControlStateHot).empty())
    state = kControlStateNormal;
  if (state == kControlStateDisabled && GetColor(kControlStateDisabled).empty())
    state = kControlStateNormal;
  render->DrawColor(rect, GetColor(state), 255);
}

}  // namespace ui

/*
 * Holds at most one animation player per animation type for a control and sets up what each one
 * drives: hot alpha, alpha, width, height or render offset. The SetFade methods create or remove
 * players without starting them. Appear plays the existing ones forwards and Disappear plays them
 * in reverse, then hides the control on completion. The player callbacks capture the control, not
 * the manager, and are wrapped as weak callbacks of the control.
 */
#include "ui/core/animation_manager.h"

#include "ui/core/control.h"

namespace ui {

namespace {

// The fades Appear and Disappear play, in this order.
constexpr AnimationType kAppearOrder[] = {
    kAnimationAlpha,          kAnimationWidth,           kAnimationHeight,
    kAnimationInoutXFromLeft, kAnimationInoutXFromRight, kAnimationInoutYFromTop,
    kAnimationInoutYFromBottom,
};

constexpr double kSpeedUpRatio = 0.3;
constexpr double kSpeedDownRatio = 0.7;
constexpr int kFadeMillSeconds = 250;
constexpr double kSizeFadeFactor = 0.00084;
constexpr double kSlideFactor = 0.006;

}  // namespace

AnimationManager::AnimationManager(Control* owner) : mControl(owner) {}

AnimationPlayer* AnimationManager::GetAnimationPlayer(AnimationType type) const {
  auto it = mAnimationMap.find(type);
  return it == mAnimationMap.end() ? nullptr : it->second.get();
}

AnimationPlayer* AnimationManager::MakePlayer(AnimationType type) {
  auto player = std::make_unique<AnimationPlayer>();
  player->SetSpeedUpRatio(kSpeedUpRatio);
  player->SetSpeedDownRatio(kSpeedDownRatio);
  AnimationPlayer* raw = player.get();
  // Replaces and destroys an earlier player of the same type, so pointers handed out for it become
  // invalid. The returned pointer is not owned and lasts until the next replacement or removal.
  mAnimationMap[type] = std::move(player);
  return raw;
}

void AnimationManager::RemovePlayer(AnimationType type) {
  mAnimationMap.erase(type);
}

SIZE AnimationManager::OwnerSize() const {
  // Offers a very large space, so that the estimate is not held down by the room at hand.
  return mControl->EstimateSize(SIZE{999999, 999999});
}

// The hot fade is not in kAppearOrder, so Appear and Disappear neither play it nor count it.
AnimationPlayer* AnimationManager::SetFadeHot(bool on) {
  if (!on) {
    RemovePlayer(kAnimationHot);
    return nullptr;
  }
  AnimationPlayer* player = MakePlayer(kAnimationHot);
  player->SetStartValue(0);
  player->SetEndValue(255);
  player->SetTotalMillSeconds(kFadeMillSeconds);
  Control* control = mControl;
  player->SetCallback(control->ToWeakCallback([control](int value) { control->SetHotAlpha(value); }));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeAlpha(bool on) {
  if (!on) {
    RemovePlayer(kAnimationAlpha);
    // The fade may have left the control partly or fully transparent, and no player remains to
    // bring it back.
    mControl->SetAlpha(255);
    return nullptr;
  }
  AnimationPlayer* player = MakePlayer(kAnimationAlpha);
  player->SetStartValue(0);
  player->SetEndValue(255);
  player->SetTotalMillSeconds(kFadeMillSeconds);
  Control* control = mControl;
  player->SetCallback(control->ToWeakCallback([control](int value) { control->SetAlpha(value); }));
  // Starts the control transparent, matching the start value; it stays so until the player runs or
  // the alpha is set elsewhere.
  mControl->SetAlpha(0);
  return player;
}

AnimationPlayer* AnimationManager::SetFadeWidth(bool on) {
  if (!on) {
    RemovePlayer(kAnimationWidth);
    return nullptr;
  }
  // Measured once, when the fade is set up. If the content changes size later, the end value stays
  // as it was until this is called again.
  const SIZE size = OwnerSize();
  AnimationPlayer* player = MakePlayer(kAnimationWidth);
  player->SetStartValue(0);
  player->SetEndValue(size.cx);
  player->SetSpeedUpFactor(kSizeFadeFactor);
  Control* control = mControl;
  player->SetCallback(control->ToWeakCallback(
      [control](int value) { control->SetFixedWidth(value, true, false); }));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeHeight(bool on) {
  if (!on) {
    RemovePlayer(kAnimationHeight);
    return nullptr;
  }
  const SIZE size = OwnerSize();
  AnimationPlayer* player = MakePlayer(kAnimationHeight);
  player->SetStartValue(0);
  player->SetEndValue(size.cy);
  player->SetSpeedUpFactor(kSizeFadeFactor);
  Control* control = mControl;
  player->SetCallback(
      control->ToWeakCallback([control](int value) { control->SetFixedHeight(value, false); }));
  return player;
}

// The two directions are separate types and can both be present, so switching one off needs the
// same fromRight it was made with.
AnimationPlayer* AnimationManager::SetFadeInoutX(bool on, bool fromRight) {
  const AnimationType type = fromRight ? kAnimationInoutXFromRight : kAnimationInoutXFromLeft;
  if (!on) {
    RemovePlayer(type);
    return nullptr;
  }
  int width = OwnerSize().cx;
  // An estimate that is zero or negative gives no distance to slide, so 100 stands in for it.
  if (width <= 0) width = 100;
  AnimationPlayer* player = MakePlayer(type);
  // A positive render offset moves the content to the left.
  player->SetStartValue(fromRight ? -width : width);
  player->SetEndValue(0);
  player->SetSpeedUpFactor(kSlideFactor);
  Control* control = mControl;
  player->SetCallback(
      control->ToWeakCallback([control](int value) { control->SetRenderOffsetX(value); }));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeInoutY(bool on, bool fromBottom) {
  const AnimationType type = fromBottom ? kAnimationInoutYFromBottom : kAnimationInoutYFromTop;
  if (!on) {
    RemovePlayer(type);
    return nullptr;
  }
  int height = OwnerSize().cy;
  if (height <= 0) height = 100;
  AnimationPlayer* player = MakePlayer(type);
  // The same sign rule applies vertically: a height of 80 entering from the bottom starts at -80.
  player->SetStartValue(fromBottom ? -height : height);
  player->SetEndValue(0);
  player->SetSpeedUpFactor(kSlideFactor);
  Control* control = mControl;
  player->SetCallback(
      control->ToWeakCallback([control](int value) { control->SetRenderOffsetY(value); }));
  return player;
}

void AnimationManager::Appear() {
  mControl->SetVisible(true);
  for (AnimationType type : kAppearOrder) {
    if (AnimationPlayer* player = GetAnimationPlayer(type)) {
      // Drops the hide callback of an earlier Disappear; otherwise the control would vanish when
      // the player finished appearing.
      player->SetCompleteCallback(nullptr);
      player->Continue();
    }
  }
}

void AnimationManager::Disappear() {
  Control* control = mControl;
  const AnimationCompleteCallback hide =
      control->ToWeakCallback([control]() { control->SetVisible(false); });
  bool any = false;
  for (AnimationType type : kAppearOrder) {
    if (AnimationPlayer* player = GetAnimationPlayer(type)) {
      any = true;
      // Each player found gets the same callback, so the first completion already hides the
      // control.
      player->SetCompleteCallback(hide);
      player->ReverseContinue();
    }
  }
  // Without a player there is no completion to wait for, so the control is hidden at once.
  if (!any) mControl->SetVisible(false);
}

}  // namespace ui

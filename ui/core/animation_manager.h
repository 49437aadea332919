#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "ui/core/animation_player.h"

namespace ui {

class Control;

// The fade animations a control carries: one player per type (hover fade,
// alpha fade, width and height fades, slides from the four sides), played by
// Appear and Disappear when the control is shown or hidden with fade.
class AnimationManager {
 public:
  explicit AnimationManager(Control* owner);
  AnimationManager(const AnimationManager&) = delete;
  AnimationManager& operator=(const AnimationManager&) = delete;

  AnimationPlayer* GetAnimationPlayer(AnimationType type) const;

  // Each Set: true makes a new player of its type (replacing an old one) and
  // returns it; false removes it and returns null.
  AnimationPlayer* SetFadeHot(bool on);
  // On also makes the control fully transparent until Appear; off makes it opaque.
  AnimationPlayer* SetFadeAlpha(bool on);
  AnimationPlayer* SetFadeWidth(bool on);
  AnimationPlayer* SetFadeHeight(bool on);
  AnimationPlayer* SetFadeInoutX(bool on, bool fromRight);
  AnimationPlayer* SetFadeInoutY(bool on, bool fromBottom);

  // Shows the control and plays every fade (except the hover fade) forward.
  void Appear();
  // Plays every fade backward and hides the control at the end (at once when
  // there is none).
  void Disappear();

 private:
  AnimationPlayer* MakePlayer(AnimationType type);
  void RemovePlayer(AnimationType type);
  // The control's own size with no limit, for size fades and slides.
  SIZE OwnerSize() const;

  Control* mControl;  // owner, not owned
  std::map<AnimationType, std::unique_ptr<AnimationPlayer>> mAnimationMap;
};

}  // namespace ui

// Event delivery of ui::Control: handler lists, default handling, bubbling and
// the interaction state machine.
#include "ui/core/control.h"

#include "ui/core/animation_manager.h"
#include "ui/core/animation_player.h"
#include "ui/core/box.h"
#include "ui/core/control_host.h"

namespace ui {

namespace {

// True when `node` is `root` or lies below it.
bool IsInSubtree(const Control* root, const Control* node) {
  // Climbs the parent links, so the cost is the depth of node. A null node ends the loop at once
  // and gives false.
  for (const Control* c = node; c; c = c->GetParent()) {
    if (c == root) return true;
  }
  return false;
}

void AppendHandler(EventMap& map, EventType type, const EventCallback& callback) {
  if (!callback) return;  // an empty callback would fail when run
  map[type].push_back(callback);
}

}  // namespace

// Handlers for one type run in the order they were added, and several may share a type. The other
// Add functions differ only in the type or the map they fill.
void Control::AddEventHandler(EventType type, const EventCallback& callback) {
  AppendHandler(mEventMap, type, callback);
}

void Control::AddClickHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventClick, callback);
}

void Control::AddSelectHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventSelect, callback);
}

void Control::AddUnselectHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventUnselect, callback);
}

void Control::AddTextChangeHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventTextChange, callback);
}

void Control::AddReturnHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventReturn, callback);
}

void Control::AddMouseLeaveHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventMouseLeave, callback);
}

void Control::AddMouseHoverHandler(const EventCallback& callback) {
  AppendHandler(mEventMap, kEventMouseHover, callback);
}

// Kept apart from mEventMap because these handlers run second, and only when those added in code
// let the event through.
void Control::AttachXmlEvent(EventType type, const EventCallback& callback) {
  AppendHandler(mXmlEventMap, type, callback);
}

void Control::AddImagePlayStopHandler(const EventCallback& callback) {
  // Stop kind 1: the play count is reached.
  AppendHandler(mImagePlayStopMap, static_cast<EventType>(1), callback);
}

// Runs the callbacks of one type in order until one returns false. *result is written only with
// kRan: kAbsent and kOwnerGone leave the caller's value as it was, so after several lists the
// outcome of the last one that ran stands.
Control::ListOutcome Control::RunHandlerList(const EventMap& map, EventType type,
                                             EventArgs& args,
                                             const std::weak_ptr<nbase::WeakFlag>& alive,
                                             bool* result) {
  auto it = map.find(type);
  if (it == map.end()) return ListOutcome::kAbsent;
  const EventCallbackList& list = it->second;
  bool outcome = true;
  // Indexing, with the size read anew each round, lets a callback append to this list; the new
  // handler then runs in the same pass.
  for (size_t i = 0; i < list.size(); ++i) {
    // A callback may destroy the control that owns the list, and with it the
    // list and the callback itself: run a copy and test the flag before
    // touching the list again.
    EventCallback callback = list[i];
    outcome = callback(&args);
    // Must come before the loop condition, which would read a list that died with its owner.
    if (alive.expired()) return ListOutcome::kOwnerGone;
    if (!outcome) break;
  }
  *result = outcome;
  return ListOutcome::kRan;
}

bool Control::SendEvent(EventType type, WPARAM wParam, LPARAM lParam, wchar_t keyChar,
                        float pressure, POINT mousePoint) {
  EventArgs args;
  args.mType = type;
  // The sender is what lets this control's own handlers run in HandleMessageTemplate; it stays the
  // same while the event climbs to the parents.
  args.mSender = this;
  args.mTimestamp = ::GetTickCount();
  args.mMousePoint = mousePoint;
  args.mKeyChar = keyChar;
  args.mWParam = wParam;
  args.mLParam = lParam;
  args.mPressure = pressure;
  return HandleMessageTemplate(args);
}

bool Control::HandleMessageTemplate(EventArgs& args) {
  // Relies on the order of the enumerators: a type placed between these two skips the handler
  // lists and goes straight to the default handling.
  if (args.mType >= kEventInternalDoubleClick && args.mType <= kEventInternalKillFocus) {
    return HandleMessage(args);
  }
  bool result = true;
  // A bubbled event still names the child as sender, so an ancestor's registered handlers are
  // skipped and only its HandleMessage sees the event.
  if (args.mSender == this) {
    // Taken before the first callback, since afterwards the control may no longer be there to ask.
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    if (RunHandlerList(mEventMap, args.mType, args, alive, &result) == ListOutcome::kOwnerGone ||
        RunHandlerList(mEventMap, kEventAll, args, alive, &result) == ListOutcome::kOwnerGone) {
      return false;
    }
    if (result) {
      if (RunHandlerList(mXmlEventMap, args.mType, args, alive, &result) ==
              ListOutcome::kOwnerGone ||
          RunHandlerList(mXmlEventMap, kEventAll, args, alive, &result) ==
              ListOutcome::kOwnerGone) {
        return false;
      }
    }
  }
  // A handler's false ends the event here: neither the default handling nor the parents see it.
  return result ? HandleMessage(args) : false;
}

bool Control::PassToParent(EventArgs& args) {
  // At the top of the tree an event nobody took counts as let through, hence true.
  if (!mParent) return true;
  return mParent->HandleMessageTemplate(args);
}

bool Control::HandleMessage(EventArgs& args) {
  const EventType type = args.mType;
  // A mouse-transparent control lets its parent see the mouse.
  if (!mMouseEnabled && type >= kEventMouseMove && type <= kEventScrollWheel) {
    // If the parent is mouse-transparent too, it passes the event on in the same way, up to the
    // first ancestor that is not.
    return PassToParent(args);
  }
  switch (type) {
    case kEventSetCursor: {
      LPCWSTR cursor = nullptr;
      if (mCursorType == kCursorArrow) {
        cursor = IDC_ARROW;
      } else if (mCursorType == kCursorHand) {
        // A disabled control shows the arrow, so that the hand does not promise a click.
        cursor = IsEnabled() ? IDC_HAND : IDC_ARROW;
      } else if (mCursorType == kCursorHandIbeam) {
        cursor = IDC_IBEAM;
      }
      // A cursor type outside the three above leaves the choice to the parent.
      if (!cursor) return PassToParent(args);
      ::SetCursor(::LoadCursorW(nullptr, cursor));
      return true;
    }
    case kEventInternalSetFocus:
      SetHotAlpha(255);
      mState = kControlStateHot;
      Invalidate();
      mFocused = true;
      Invalidate();
      return true;
    case kEventInternalKillFocus:
      SetHotAlpha(0);
      mState = kControlStateNormal;
      Invalidate();
      mFocused = false;
      Invalidate();
      return true;
    case kEventInternalMenu:
      if (IsEnabled() && IsContextMenuUsed()) {
        if (mWindow) mWindow->NotifyControl(this, kEventMenu, args.mWParam, args.mLParam);
        return true;
      }
      return PassToParent(args);
    case kEventMouseEnter: {
      if (args.mSender != this && mWindow) {
        // Bubbled from a child: act only while the mouse is inside this control.
        Control* hover = mWindow->GetHoverControl();
        if (!hover || !IsInSubtree(this, hover)) return true;
      }
      // The flag is taken before the call and tested after it, because PassToParent reads mParent.
      // The result of MouseEnter is dropped on purpose of the bubbling: a disabled control still
      // lets its ancestors see the event.
      const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
      MouseEnter(args);
      if (alive.expired()) return false;
      return PassToParent(args);
    }
    case kEventMouseLeave: {
      if (args.mSender != this && mWindow) {
        // The mouse moved onto a descendant: it is still inside.
        Control* hover = mWindow->GetHoverControl();
        if (hover && IsInSubtree(this, hover)) return true;
      }
      const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
      MouseLeave(args);
      if (alive.expired()) return false;
      return PassToParent(args);
    }
    case kEventButtonDown:
    case kEventInternalDoubleClick:
      // The second press of a double click counts as an ordinary press, so a matching button-up
      // activates again. Presses end here and do not reach the parent, even when the control is
      // disabled.
      return ButtonDown(args);
    case kEventButtonUp:
      return ButtonUp(args);
    case kEventPointerDown:
      if (mReceivePointer) return ButtonDown(args);
      return PassToParent(args);
    case kEventPointerUp:
      if (mReceivePointer) return ButtonUp(args);
      return PassToParent(args);
    default:
      return PassToParent(args);
  }
}

bool Control::MouseEnter(EventArgs& /*args*/) {
  if (!IsEnabled()) return false;
  // Only a normal control turns hot. A pushed one stays pushed when the mouse comes back with the
  // button held.
  if (mState != kControlStateNormal) return true;
  mState = kControlStateHot;
  if (HasHotState()) {
    if (AnimationPlayerBase* player = mAnimationManager->GetAnimationPlayer(kAnimationHot)) {
      player->Continue();
    }
    Invalidate();
  }
  return true;
}

bool Control::MouseLeave(EventArgs& /*args*/) {
  if (!IsEnabled()) return false;
  // A pushed control keeps its look while the mouse is outside; ButtonUp then settles the state.
  if (mState != kControlStateHot) return true;
  mState = kControlStateNormal;
  if (HasHotState()) {
    if (AnimationPlayerBase* player = mAnimationManager->GetAnimationPlayer(kAnimationHot)) {
      player->ReverseContinue();
    }
    Invalidate();
  }
  return true;
}

bool Control::ButtonDown(EventArgs& /*args*/) {
  if (!IsEnabled()) return false;
  mState = kControlStatePushed;
  // Marks the press as begun here; without it ButtonUp ignores the release.
  mMouseFocused = true;
  Invalidate();
  return true;
}

// Completes a press begun by ButtonDown. Released inside, the mouse leaves the control hot with
// alpha 255 and a pointer leaves it normal with alpha 0, and both activate. Released outside, the
// control becomes normal with alpha 0 and nothing is activated.
bool Control::ButtonUp(EventArgs& args) {
  if (!mMouseFocused) return false;
  mMouseFocused = false;
  const bool pointerUp = args.mType == kEventPointerUp;
  // A lifted pointer no longer hovers, whereas the mouse is still over the control.
  mState = pointerUp ? kControlStateNormal : kControlStateHot;
  if (AnimationPlayerBase* player = mAnimationManager->GetAnimationPlayer(kAnimationHot)) {
    // Ends a hot fade in progress before mHotAlpha gets its final value below.
    player->StopPlayer();
  }
  Invalidate();
  if (!IsPointInWithScrollOffset(args.mMousePoint)) {
    // Released outside: no activation.
    mState = kControlStateNormal;
    mHotAlpha = 0;
    return false;
  }
  mHotAlpha = pointerUp ? 0 : 255;
  // Comes last, so that no member is touched after whatever code the activation runs.
  Activate();
  return true;
}

}  // namespace ui

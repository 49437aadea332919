/*
 * Gives a check box exclusive selection within a named group whose members the window keeps. An
 * option without a window only remembers the group's name and joins when SetWindow brings one.
 * Selected applies the rule: it deselects the other members first, through their own Selected, and
 * then reports its own event. These calls run handlers that may delete options, so weak flags are
 * tested on the way.
 */
#include "ui/controls/option.h"

#include <memory>
#include <utility>
#include <vector>

#include "ui/core/control_host.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// Deselects one member of a group, whichever base its option is built on.
void DeselectMember(Control* member, bool fireEvent) {
  // The two instantiations are unrelated types, so each needs its own cast; a member that is
  // neither stays as it is.
  if (auto* option = dynamic_cast<OptionTemplate<Control>*>(member)) {
    option->Selected(false, fireEvent);
  } else if (auto* optionBox = dynamic_cast<OptionTemplate<Box>*>(member)) {
    optionBox->Selected(false, fireEvent);
  }
}

}  // namespace

template <typename B>
OptionTemplate<B>::~OptionTemplate() {
  if (mGroup.empty()) return;
  // The window's group holds plain pointers, so a destroyed option that stayed in it would be
  // reached by the next group walk.
  if (Window* window = this->GetWindow()) window->LeaveOptionGroup(mGroup, this);
}

template <typename B>
std::wstring OptionTemplate<B>::GetGroup() const {
  return mGroup;
}

template <typename B>
void OptionTemplate<B>::SetGroup(const std::wstring& group) {
  Window* window = this->GetWindow();
  if (!group.empty()) {
    if (group == mGroup) return;
    if (!mGroup.empty() && window) window->LeaveOptionGroup(mGroup, this);
    mGroup = group;
  } else {
    if (mGroup.empty()) return;
    if (window) window->LeaveOptionGroup(mGroup, this);
    mGroup.clear();
  }
  if (window && !mGroup.empty()) window->JoinOptionGroup(mGroup, this);
  // A selected option deselects the members of the group it has just joined. An unselected one
  // that has a window sends kEventUnselect here, although its state did not change.
  Selected(this->mSelected, true);
}

template <typename B>
void OptionTemplate<B>::SetWindow(ControlHost* window, Box* parent, bool init) {
  CheckBoxTemplate<B>::SetWindow(window, parent, init);
  if (!init || mGroup.empty()) return;
  if (Window* native = this->GetWindow()) native->JoinOptionGroup(mGroup, this);
}

template <typename B>
void OptionTemplate<B>::Activate() {
  if (!this->IsActivatable() || !this->mWindow) return;
  const std::weak_ptr<nbase::WeakFlag> alive = this->ObtainWeakFlag();
  this->SendEvent(kEventClick, 0, 0, 0, 0.0f, this->mWindow->GetLastMousePos());
  if (alive.expired() || !this->IsActivatable()) return;
  // Passes true instead of toggling: a click on a selected option keeps it selected and sends
  // kEventSelect again.
  Selected(true, true);
}

template <typename B>
void OptionTemplate<B>::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"group") {
    SetGroup(value);
  } else {
    CheckBoxTemplate<B>::SetAttribute(name, value);
  }
}

template <typename B>
void OptionTemplate<B>::Selected(bool select, bool fireEvent) {
  this->mSelected = select;
  // Without a window the flag alone changes: no group rule, no event.
  if (!this->mWindow) {
    this->Invalidate();
    return;
  }
  const std::weak_ptr<nbase::WeakFlag> alive = this->ObtainWeakFlag();
  EventType event = kEventUnselect;
  if (select) {
    Window* window = this->GetWindow();
    const std::vector<Control*>* members =
        (window && !mGroup.empty()) ? window->FindOptionGroup(mGroup) : nullptr;
    if (members) {
      // The handlers of the members' events may change the group or delete
      // members: walk a copy and skip what is gone.
      std::vector<std::pair<Control*, std::weak_ptr<nbase::WeakFlag>>> others;
      for (Control* member : *members) {
        if (member != this) others.emplace_back(member, member->ObtainWeakFlag());
      }
      for (auto& other : others) {
        if (other.second.expired()) continue;
        // A member told false skips the group walk, so these calls do not recurse through the
        // group.
        DeselectMember(other.first, fireEvent);
        if (alive.expired()) return;
      }
    }
    if (!fireEvent) {
      this->Invalidate();
      return;
    }
    event = kEventSelect;
  }
  this->SendEvent(event, 0, 0, 0, 0.0f, this->mWindow->GetLastMousePos());
  if (alive.expired()) return;
  this->Invalidate();
}

// The member bodies are visible only in this file, so a further base type needs its own line here
// to link.
template class OptionTemplate<Control>;
template class OptionTemplate<Box>;

}  // namespace ui

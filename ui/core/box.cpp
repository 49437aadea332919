/*
 * Implements the container of the control tree. Size, position, visibility, enabling, painting and
 * image cache calls arrive at the box and are passed on to its children, with the layout measuring
 * and placing them inside the padding. Searches and events also pass through here, the latter in a
 * fixed order of handler lists. Adding attaches a control to the window and parent before it
 * enters the list; removal takes it out of the list before disposing of it. Event handlers may
 * destroy the box, so paths that can run them check a weak flag.
 */
#include "ui/core/box.h"

#include <algorithm>

#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/control_kinds.h"

namespace ui {

namespace {

// Shrinks each side by its own amount: (0, 0, 100, 50) by (10, 5, 10, 5) gives (10, 5, 90, 45).
// Nothing is clamped, so padding larger than the box gives an inverted rectangle.
RECT Deflate(RECT rect, const RECT& by) {
  rect.left += by.left;
  rect.top += by.top;
  rect.right -= by.right;
  rect.bottom -= by.bottom;
  return rect;
}

}  // namespace

Box::Box() : Box(new Layout()) {}

Box::Box(Layout* layout) : mLayout(layout) {
  mLayout->SetOwner(this);
}

Box::~Box() {
  // Owned children go at once, and the window is not asked to repaint a tree
  // that is being torn down.
  mDelayedDestroy = false;
  // The list is emptied first, so anything that looks at this box while a child is being deleted
  // finds no dangling siblings.
  std::vector<Control*> children;
  children.swap(mItems);
  if (mAutoDestroy) DisposeChildren(std::move(children));
}

void Box::SetWindow(ControlHost* window, Box* parent, bool init) {
  // Children initialise before their box.
  for (Control* child : mItems) child->SetWindow(window, this, init);
  Control::SetWindow(window, parent, init);
}

SIZE Box::EstimateSize(SIZE available) {
  if (mFixedWidth != kSizeAuto && mFixedHeight != kSizeAuto) {
    return SIZE{mFixedWidth, mFixedHeight};
  }
  // The cache is returned whatever size is offered now; mReEstimate, not a different `available`,
  // causes a new measurement.
  if (!mReEstimate) return mEstimateCache;

  const RECT padding = mLayout->GetPadding();
  const SIZE inner = {available.cx - padding.left - padding.right,
                      available.cy - padding.top - padding.bottom};
  const SIZE size = mLayout->AjustSizeByChild(mItems, inner);

  // The box stays stale while an auto-sized child is.
  mReEstimate = false;
  for (Control* child : mItems) {
    // Hidden children are ignored here, since otherwise one that is never measured could keep the
    // box stale.
    if (!child->IsVisible()) continue;
    const bool autoSized =
        child->GetFixedWidth() == kSizeAuto || child->GetFixedHeight() == kSizeAuto;
    if (autoSized && child->IsReEstimateSize()) {
      mReEstimate = true;
      break;
    }
  }
  // A fixed side overrides the measured one: with fixed width 200, automatic height and a measured
  // 150 x 80, the result is 200 x 80.
  mEstimateCache.cx = mFixedWidth == kSizeAuto ? size.cx : mFixedWidth;
  mEstimateCache.cy = mFixedHeight == kSizeAuto ? size.cy : mFixedHeight;
  return mEstimateCache;
}

void Box::SetPos(RECT rect) {
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  Control::SetPos(rect);
  // The base call may end with this box destroyed, so the flag has to be tested before mItems is
  // read.
  if (alive.expired() || mItems.empty()) return;
  mLayout->ArrangeChild(mItems, Deflate(mItemRect, mLayout->GetPadding()));
}

void Box::SetInternVisible(bool visible) {
  Control::SetInternVisible(visible);
  // Children get the state the box has after the base call, not the argument, so anything else
  // that keeps the box hidden reaches them too.
  for (Control* child : mItems) child->SetInternVisible(IsVisible());
}

void Box::SetVisible(bool visible) {
  // The base runs only on a real change, but the children are brought into line on every call.
  if (mVisible != visible) Control::SetVisible(visible);
  for (Control* child : mItems) child->SetInternVisible(IsVisible());
}

void Box::SetEnabled(bool enabled) {
  // Without a change the children keep their own settings. On a change they all take the box's
  // state, so a child disabled by itself is enabled again once the box is switched off and on.
  if (mEnabled == enabled) return;
  Control::SetEnabled(enabled);
  for (Control* child : mItems) child->SetEnabled(enabled);
  if (!mItems.empty()) Invalidate();
}

bool Box::IsAllowTabStop() const {
  return false;
}

// Asks the box before or after its children depending on kFindMeFirst, and returns the first
// match. For a hit test, data must point to a POINT, and a point outside the box ends the search
// for the whole subtree.
Control* Box::FindControl(FindControlProc visitor, LPVOID data, UINT flags, int scrollX,
                          int scrollY) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  const bool hitTest = (flags & kFindHitTest) != 0;
  POINT point = {0, 0};
  if (hitTest) {
    if (!data) return nullptr;
    point = *static_cast<const POINT*>(data);
    if (!::PtInRect(&mItemRect, point)) return nullptr;
    // With child mouse input off, the box answers for everything inside its rectangle.
    if (!mMouseChildEnabled) return Control::FindControl(visitor, data, flags);
  }
  if (flags & kFindMeFirst) {
    if (Control* found = Control::FindControl(visitor, data, flags)) return found;
  }

  const RECT inner = Deflate(mItemRect, mLayout->GetPadding());
  const int count = static_cast<int>(mItems.size());
  const bool topFirst = (flags & kFindTopFirst) != 0;
  for (int k = 0; k < count; ++k) {
    // Painting runs from first to last, so the last child lies on top and a top-first search
    // counts down: of three children it tries 2, 1, 0.
    Control* child = mItems[topFirst ? count - 1 - k : k];
    if (!hitTest) {
      if (Control* found = child->FindControl(visitor, data, flags, 0, 0)) return found;
      continue;
    }
    // Children are tested in scrolled coordinates, while the padding check below uses the original
    // point. With scrollY 100, a click at y 30 looks for a child at y 130 but must itself lie
    // within the visible area.
    POINT childPoint = {point.x + scrollX, point.y + scrollY};
    Control* found = child->FindControl(visitor, &childPoint, flags, 0, 0);
    // Content scrolled outside the padding area is not hit, floating children
    // excepted.
    if (found && (found->IsFloat() || ::PtInRect(&inner, point))) return found;
  }
  // The box has already been asked above and did not match.
  if (flags & kFindMeFirst) return nullptr;
  return Control::FindControl(visitor, data, flags);
}

bool Box::HandleMessageTemplate(EventArgs& args) {
  // Events in this internal range bypass the handler lists and go straight to the default
  // handling.
  if (args.mType >= kEventInternalDoubleClick && args.mType <= kEventInternalKillFocus) {
    return HandleMessage(args);
  }
  bool result = true;
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  // Returns true only if a handler destroyed the box; the caller must then leave without touching
  // a member. The handlers' verdict comes back separately in result.
  auto run = [&](const EventMap& map, EventType type) {
    return RunHandlerList(map, type, args, alive, &result) == ListOutcome::kOwnerGone;
  };
  // The box's own lists are for events it sent itself; events from descendants reach only the
  // bubbled lists.
  if (args.mSender == this) {
    if (run(mEventMap, args.mType) || run(mEventMap, kEventAll)) return false;
    // Handlers from the layout file run only if those added in code left the result true.
    if (result && (run(mXmlEventMap, args.mType) || run(mXmlEventMap, kEventAll))) return false;
  }
  // A false from the box's own lists does not keep the bubbled lists from
  // running, and a true from them revives the default handling.
  if (run(mBubbledEventMap, args.mType) || run(mBubbledEventMap, kEventAll)) return false;
  if (!result) return false;
  if (run(mXmlBubbledEventMap, args.mType) || run(mXmlBubbledEventMap, kEventAll)) return false;
  return result ? HandleMessage(args) : false;
}

void Box::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // The layout is asked first, so a name it accepts does not reach the box or the control.
  if (mLayout->SetAttribute(name, value)) return;
  if (name == L"mousechild") {
    SetMouseChildEnabled(IsTrueAttribute(value));
  } else {
    Control::SetAttribute(name, value);
  }
}

void Box::PaintChild(IRenderContext* render, const RECT& paint) {
  RECT meet;
  if (!::IntersectRect(&meet, &paint, &mItemRect)) return;
  // List order is paint order: later children cover earlier ones.
  for (Control* child : mItems) {
    if (child->IsVisible()) child->AlphaPaint(render, paint);
  }
}

void Box::LoadImageCache() {
  Control::LoadImageCache();
  for (Control* child : mItems) child->LoadImageCache();
}

void Box::UnLoadImageCache() {
  Control::UnLoadImageCache();
  for (Control* child : mItems) child->UnLoadImageCache();
}

void Box::ClearImageCache() {
  Control::ClearImageCache();
  for (Control* child : mItems) child->ClearImageCache();
}

// Finds the nearest visible, enabled list item from index, which is clamped: 99 among three items
// starts at 2. A backward search that fails restarts forward from 0, so with only item 2
// selectable, searching back from 1 returns 2. A forward search does not wrap and gives -1.
int Box::FindSelectable(int index, bool forward) const {
  const int count = static_cast<int>(mItems.size());
  if (count == 0) return -1;
  index = std::clamp(index, 0, count - 1);
  auto selectable = [this](int i) {
    Control* child = mItems[i];
    return dynamic_cast<SelectableListItem*>(child) && child->IsVisible() && child->IsEnabled();
  };
  if (!forward) {
    for (int i = index; i >= 0; --i) {
      if (selectable(i)) return i;
    }
    return FindSelectable(0, true);
  }
  for (int i = index; i < count; ++i) {
    if (selectable(i)) return i;
  }
  return -1;
}

Control* Box::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(mItems.size())) return nullptr;
  return mItems[index];
}

int Box::GetItemIndex(Control* control) const {
  auto it = std::find(mItems.begin(), mItems.end(), control);
  return it == mItems.end() ? -1 : static_cast<int>(it - mItems.begin());
}

// index is the position after the move: moving A to 2 in A, B, C gives B, C, A. Since it must be
// below the count, it is still a valid insertion point after the erase.
bool Box::SetItemIndex(Control* control, int index) {
  if (index < 0 || index >= static_cast<int>(mItems.size())) return false;
  const int current = GetItemIndex(control);
  if (current < 0) return false;
  Arrange();
  mItems.erase(mItems.begin() + current);
  mItems.insert(mItems.begin() + index, control);
  return true;
}

int Box::GetCount() const {
  return static_cast<int>(mItems.size());
}

void Box::AttachChild(Control* control) {
  if (mWindow) {
    control->SetWindow(mWindow, this, true);
    mWindow->RegisterControlNames(control);
  } else {
    // A detached tree still knows its parents, so events bubble and sizes
    // re-arrange; initialisation waits for the window.
    control->SetWindow(nullptr, this, false);
  }
  // A hidden box has nothing to arrange yet; the new child is marked hidden along with it instead.
  if (IsVisible()) {
    Arrange();
  } else {
    control->SetInternVisible(false);
  }
}

// The list is not searched for duplicates. A control must be added only once, or an owning box
// would dispose of it twice.
bool Box::Add(Control* control) {
  if (!control) return false;
  AttachChild(control);
  mItems.push_back(control);
  return true;
}

bool Box::AddAt(Control* control, int index) {
  // An index equal to the count appends. Checks come before attaching, so a refused control is
  // left unchanged and still belongs to the caller.
  if (!control || index < 0 || index > static_cast<int>(mItems.size())) return false;
  AttachChild(control);
  mItems.insert(mItems.begin() + index, control);
  return true;
}

// With auto destroy on, the pointer must not be used after a successful call; with it off, the
// caller has to delete the control.
bool Box::Remove(Control* control) {
  if (!control) return false;
  auto it = std::find(mItems.begin(), mItems.end(), control);
  if (it == mItems.end()) return false;
  Arrange();
  mItems.erase(it);
  if (mAutoDestroy) DisposeChildren({control});
  return true;
}

bool Box::RemoveAt(int index) {
  Control* control = GetItemAt(index);
  return control ? Remove(control) : false;
}

void Box::RemoveAll() {
  // Swapping leaves the box empty before any child is deleted, so a call back into it finds no
  // half-removed children.
  std::vector<Control*> children;
  children.swap(mItems);
  if (mAutoDestroy) DisposeChildren(std::move(children));
  Arrange();
}

void Box::DisposeChildren(std::vector<Control*> children) {
  for (Control* child : children) {
    // Deferral needs a window to hold the control; without one, deletion happens immediately even
    // if delayed destroy is set.
    if (mDelayedDestroy && mWindow) {
      // The child may be the sender of the event being handled: the window
      // deletes it after the current message.
      mWindow->DeferControlDeletion(child);
    } else {
      delete child;
    }
  }
}

bool Box::IsAutoDestroy() const {
  return mAutoDestroy;
}

void Box::SetAutoDestroy(bool autoDestroy) {
  mAutoDestroy = autoDestroy;
}

bool Box::IsDelayedDestroy() const {
  return mDelayedDestroy;
}

void Box::SetDelayedDestroy(bool delayedDestroy) {
  mDelayedDestroy = delayedDestroy;
}

bool Box::IsMouseChildEnabled() const {
  return mMouseChildEnabled;
}

void Box::SetMouseChildEnabled(bool enabled) {
  mMouseChildEnabled = enabled;
}

Layout* Box::GetLayout() const {
  return mLayout.get();
}

void Box::ReSetLayout(Layout* layout) {
  if (!layout) return;  // a box always has a layout
  mLayout.reset(layout);
}

RECT Box::GetPaddingPos() const {
  return Deflate(GetPos(true), mLayout->GetPadding());
}

void Box::AddBubbledEventHandler(EventType type, const EventCallback& callback) {
  // Handlers accumulate per type in the order added, and adding one twice stores it twice; an
  // empty callback is ignored.
  if (callback) mBubbledEventMap[type].push_back(callback);
}

void Box::AttachXmlBubbledEvent(EventType type, const EventCallback& callback) {
  if (callback) mXmlBubbledEventMap[type].push_back(callback);
}

}  // namespace ui

// ui::Window: the control tree it holds, the name table, option groups,
// classes and deferred deletion.
#include <algorithm>

#include "ui/core/box.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// FindControl visitor that fills the name table. When two controls share a name, the one visited
// later replaces the earlier one.
Control* RegisterName(Control* control, LPVOID data) {
  auto* names = static_cast<std::map<std::wstring, Control*>*>(data);
  if (!control->GetName().empty()) (*names)[control->GetName()] = control;
  return nullptr;  // visit the whole subtree
}

// Search argument handed through the visitor's untyped pointer; it borrows the name, which must
// outlive the search.
struct CaselessNameSearch {
  const std::wstring* name;
};

// Visitor that ends the walk at the first equal name; unnamed controls never match.
Control* MatchNameIgnoringCase(Control* control, LPVOID data) {
  const auto* search = static_cast<const CaselessNameSearch*>(data);
  const std::wstring& name = control->GetName();
  if (name.empty()) return nullptr;
  return ::_wcsicmp(name.c_str(), search->name->c_str()) == 0 ? control : nullptr;
}

struct TypeSearch {
  const std::type_info* type;
  int remaining;  // matches still to skip
};

// Compares the exact dynamic type, so a control of a derived class does not count. With remaining
// at 2, the first two matches lower it to 1 and 0 and the third is returned.
Control* MatchNthOfType(Control* control, LPVOID data) {
  auto* search = static_cast<TypeSearch*>(data);
  if (typeid(*control) != *search->type) return nullptr;
  if (search->remaining == 0) return control;
  --search->remaining;
  return nullptr;
}

// PtInRect leaves out the right and bottom edges: with a right edge of 100, x = 99 is inside and x
// = 100 is not.
Control* ContainsPoint(Control* control, LPVOID data) {
  const POINT* point = static_cast<const POINT*>(data);
  const RECT pos = control->GetPos(true);
  return ::PtInRect(&pos, *point) ? control : nullptr;
}

}  // namespace

Control* Window::GetRoot() const {
  return mRoot;
}

// Also the null test for the results of FindControlAt, as a null control gives false.
bool Window::IsOwnControl(const Control* control) const {
  return control && control->GetHost() == this;
}

// Replaces the tree. The remembered controls are dropped first, since they may belong to the old
// tree. A null root still clears the window and yields false.
bool Window::SetRootControl(Box* root) {
  SetFocusControl(nullptr);
  mKeyDownControl = nullptr;
  mControlUnderMouse = nullptr;
  mHoverControl = nullptr;
  mPressedControl = nullptr;
  mTouchControl = nullptr;
  mPointerControl = nullptr;

  // The old root may be running a handler right now, so it goes with the
  // next deletion message. A root that has been placed in a box since (the
  // content wrapped in a shadow box) belongs to that box now.
  Box* old = mRoot;
  // Setting the same root again must not queue it for deletion; it is then just attached and
  // registered once more.
  if (old && old != root && !old->GetParent()) {
    old->SetWindow(this, nullptr, false);
    mDeferredDeletions.push_back(old);
    if (mHwnd) ::PostMessageW(mHwnd, kMsgDeferredDeletion, 0, 0);
  }

  mRoot = root;
  mLayoutPending = true;
  mFirstPaintPending = true;
  if (!root) return false;
  // The root keeps the parent it already has, if any.
  root->SetWindow(this, root->GetParent(), true);
  RegisterControlNames(root);
  return true;
}

// Attaches a subtree to this window and adds its names. With a null parent the control keeps its
// current one.
bool Window::AdoptControl(Control* control, Box* parent) {
  if (!control) return false;
  control->SetWindow(this, parent ? parent : control->GetParent(), true);
  RegisterControlNames(control);
  return true;
}

// The visitor never returns a match, so the walk covers the subtree instead of stopping early.
void Window::RegisterControlNames(Control* subtreeRoot) {
  if (!subtreeRoot) return;
  subtreeRoot->FindControl(RegisterName, &mNameMap, 0);
}

// Clears the window's raw pointers to this control, so that later input and deletion messages do
// not reach a destroyed object. It only compares addresses, apart from reading the name, so the
// control must still be readable.
void Window::ForgetControl(Control* control) {
  if (!control) return;
  if (mKeyDownControl == control) mKeyDownControl = nullptr;
  if (mHoverControl == control) mHoverControl = nullptr;
  if (mControlUnderMouse == control) mControlUnderMouse = nullptr;
  if (mPressedControl == control) mPressedControl = nullptr;
  if (mTouchControl == control) mTouchControl = nullptr;
  if (mPointerControl == control) mPointerControl = nullptr;
  if (mFocusControl == control) mFocusControl = nullptr;
  // Only the entry of this very control goes: another live control of the
  // same name stays reachable.
  if (!control->GetName().empty()) {
    auto it = mNameMap.find(control->GetName());
    if (it != mNameMap.end() && it->second == control) mNameMap.erase(it);
  }
  // A control deleted by someone else must not be deleted again here.
  mDeferredDeletions.erase(
      std::remove(mDeferredDeletions.begin(), mDeferredDeletions.end(), control),
      mDeferredDeletions.end());
  mShadow.ForgetControl(control);
}

// Takes ownership and detaches the control now, but deletes it from a later message, so a control
// can be given up from inside its own handler. The list does not look for duplicates: hand a
// control over once.
void Window::DeferControlDeletion(Control* control) {
  if (!control) return;
  control->SetWindow(this, nullptr, false);
  mDeferredDeletions.push_back(control);
  // Without a native window the list waits for the destructor.
  if (mHwnd) ::PostMessageW(mHwnd, kMsgDeferredDeletion, 0, 0);
}

void Window::DeleteDeferredControls() {
  std::vector<Control*> pending;
  // Swapped out first, because destructors may queue more controls or call ForgetControl, which
  // changes the member list. The loop's own vector stays untouched, and new entries wait for the
  // next call.
  pending.swap(mDeferredDeletions);
  for (Control* control : pending) delete control;
}

// Makes the folder end in a separator so a file name can be appended: "skin" becomes "skin\",
// "skin/" stays, and an empty folder stays empty.
void Window::SetLayoutFolder(const std::wstring& folder) {
  mLayoutFolder = folder;
  if (!mLayoutFolder.empty() && mLayoutFolder.back() != L'\\' && mLayoutFolder.back() != L'/') {
    mLayoutFolder += L'\\';
  }
}

// Exact lookup in the name table, without walking the tree.
Control* Window::FindControlByName(const std::wstring& name) const {
  auto it = mNameMap.find(name);
  return it == mNameMap.end() ? nullptr : it->second;
}

// Walks the tree from parent, or from the root when parent is null, and ignores case, unlike
// FindControlByName. An empty name finds nothing.
Control* Window::FindChildByName(Box* parent, const std::wstring& name) const {
  Control* top = parent ? static_cast<Control*>(parent) : mRoot;
  if (!top || name.empty()) return nullptr;
  CaselessNameSearch search = {&name};
  return top->FindControl(MatchNameIgnoringCase, &search, 0);
}

// The index counts from zero in visiting order, so 0 is the first control of the type. A negative
// index or an empty window gives null.
Control* Window::FindNthControlOfType(Box* parent, const std::type_info& type, int index) const {
  Control* top = parent ? static_cast<Control*>(parent) : mRoot;
  if (!top || index < 0) return nullptr;
  TypeSearch search = {&type, index};
  return top->FindControl(MatchNthOfType, &search, 0);
}

// Takes client coordinates; the touch and pointer routers convert theirs before calling.
Control* Window::FindControlAt(POINT point) const {
  // Messages arrive before a root exists (during creation) too.
  if (!mRoot) return nullptr;
  return mRoot->FindControl(ContainsPoint, &point, kFindVisible | kFindHitTest | kFindTopFirst);
}

// The first join creates the group. A control is listed at most once, which lets LeaveOptionGroup
// stop after removing one entry.
bool Window::JoinOptionGroup(const std::wstring& group, Control* control) {
  std::vector<Control*>& members = mOptionGroups[group];
  if (std::find(members.begin(), members.end(), control) != members.end()) return false;
  members.push_back(control);
  return true;
}

// Points at the stored list, not a copy. Joining or leaving during a loop over it can invalidate
// the iterators, and the list itself is gone once its last member leaves.
const std::vector<Control*>* Window::FindOptionGroup(const std::wstring& group) const {
  auto it = mOptionGroups.find(group);
  return it == mOptionGroups.end() ? nullptr : &it->second;
}

void Window::LeaveOptionGroup(const std::wstring& group, Control* control) {
  auto it = mOptionGroups.find(group);
  if (it == mOptionGroups.end()) return;
  std::vector<Control*>& members = it->second;
  auto member = std::find(members.begin(), members.end(), control);
  if (member != members.end()) members.erase(member);
  // An emptied group is dropped, so FindOptionGroup gives null instead of an empty list.
  if (members.empty()) mOptionGroups.erase(it);
}

// A second definition of a class replaces the first.
void Window::AddClass(const std::wstring& name, const std::wstring& attributeList) {
  mClassMap[name] = attributeList;
}

// An unknown class and a class with no attributes both yield an empty string.
std::wstring Window::GetClassAttributes(const std::wstring& className) const {
  auto it = mClassMap.find(className);
  return it == mClassMap.end() ? std::wstring() : it->second;
}

// The event carries the last mouse or pointer position; WM_TOUCH input records its position
// separately and does not change this one.
void Window::NotifyControl(Control* control, EventType type, WPARAM wParam, LPARAM lParam) {
  if (control) control->SendEvent(type, wParam, lParam, 0, 0.0f, mLastMousePos);
}

}  // namespace ui

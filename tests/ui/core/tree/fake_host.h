// A window stand-in for control-tree tests: records what the tree asks of
// its window and defers deletions until the test flushes them.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/control.h"
#include "ui/core/control_host.h"

namespace ui::test {

// State is kept in public fields: tests set some of them, such as the mouse position or the shadow
// padding, and read the others back as a record.
class FakeHost : public ControlHost {
 public:
  // Deletes what is still deferred. The destructor body runs while the members are alive, so a
  // dying control can still call ForgetControl.
  ~FakeHost() override { FlushDeferred(); }

  Window* AsWindow() override { return nullptr; }
  Control* GetRoot() const override { return mRoot; }
  // Counts the request and lays nothing out. Tests that want a layout call SetPos themselves.
  void SetArrangeNeeded() override { ++mArrangeNeededCount; }
  void InvalidateClientRect(const RECT& rect) override { mInvalidated.push_back(rect); }
  RECT GetShadowPadding() const override { return mShadowPadding; }
  Control* GetFocusControl() const override { return mFocus; }
  void SetFocusControl(Control* control) override { mFocus = control; }
  Control* GetHoverControl() const override { return mHover; }
  POINT GetLastMousePos() const override { return mLastMouse; }
  // The event is sent at once, inside the call, with the stored mouse position.
  void NotifyControl(Control* control, EventType type, WPARAM wParam, LPARAM lParam) override {
    control->SendEvent(type, wParam, lParam, 0, 0.0f, mLastMouse);
  }
  void RegisterControlNames(Control* subtreeRoot) override {
    // Enters just the root of the subtree, if it has a name. A later control of the same name
    // replaces the earlier one.
    if (!subtreeRoot->GetName().empty()) mNames[subtreeRoot->GetName()] = subtreeRoot;
  }
  void DeferControlDeletion(Control* control) override {
    control->SetWindow(this, nullptr, false);
    mDeferred.push_back(control);
  }
  // Clears a pointer only when it matches, so forgetting one control leaves the focus or hover of
  // another alone.
  void ForgetControl(Control* control) override {
    ++mForgetCount;
    if (mFocus == control) mFocus = nullptr;
    if (mHover == control) mHover = nullptr;
    if (mRoot == control) mRoot = nullptr;
  }
  std::wstring GetClassAttributes(const std::wstring& className) const override {
    auto it = mClasses.find(className);
    return it == mClasses.end() ? std::wstring() : it->second;
  }
  std::wstring GetLayoutFolder() const override { return mLayoutFolder; }

  // What the window's deferred-deletion message does.
  void FlushDeferred() {
    std::vector<Control*> pending;
    // The list is swapped out first, because deleting a control may defer others. Those land in
    // the emptied mDeferred instead of changing the vector being walked.
    pending.swap(mDeferred);
    for (Control* control : pending) delete control;
  }

  Control* mRoot = nullptr;
  Control* mFocus = nullptr;
  Control* mHover = nullptr;
  POINT mLastMouse = {0, 0};
  RECT mShadowPadding = {0, 0, 0, 0};
  int mArrangeNeededCount = 0;
  int mForgetCount = 0;
  std::vector<RECT> mInvalidated;
  std::vector<Control*> mDeferred;
  std::map<std::wstring, Control*> mNames;
  std::map<std::wstring, std::wstring> mClasses;
  std::wstring mLayoutFolder;
};

}  // namespace ui::test

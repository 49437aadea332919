/*
 * Shows a tree as rows of a list box: a click flips a node's expanded flag and arranges the view
 * again, and a node works out its visibility from its ancestors' flags when asked. The view owns a
 * root node and hands it the window; the list's own add and remove calls change nothing here.
 */
#include "ui/controls/tree_view.h"

#include <cwchar>

#include "ui/core/vlayout.h"

namespace ui {

TreeNode::TreeNode() = default;

// Recurses up to the node without a parent: a node under an expanded parent is still hidden when
// its grandparent is collapsed.
bool TreeNode::IsVisible() const {
  if (!mVisible || !mInternVisible) return false;
  return !mParentNode || (mParentNode->mExpanded && mParentNode->IsVisible());
}

void TreeNode::SetInternVisible(bool visible) {
  // The control's rule only: the box's would hand the children the parent
  // nodes' state too.
  Control::SetInternVisible(visible);
  const bool ownState = mVisible && mInternVisible;
  for (Control* child : GetItems()) child->SetInternVisible(ownState);
}

void TreeNode::SetWindow(ControlHost* window, Box* parent, bool init) {
  for (TreeNode* child : mChildNodes) child->SetWindow(window, this, init);
  ListContainerElement::SetWindow(window, parent, init);
}

bool TreeNode::OnClickItem(EventArgs* args) {
  auto* node = args ? dynamic_cast<TreeNode*>(args->mSender) : nullptr;
  if (!node) return true;
  node->mExpanded = !node->mExpanded;
  if (node->mTreeView) node->mTreeView->Arrange();
  return true;
}

TreeView::TreeView() : ListBox(new VLayout()), mRootNode(std::make_unique<TreeNode>()) {
  mRootNode->mTreeView = this;
}

TreeView::~TreeView() = default;

void TreeView::SetWindow(ControlHost* window, Box* parent, bool init) {
  ListBox::SetWindow(window, parent, init);
  // With a null parent the root node is not told of the change.
  if (parent) mRootNode->SetWindow(window, parent, init);
}

void TreeView::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"indent") {
    mIndent = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
  } else {
    ListBox::SetAttribute(name, value);
  }
}

// The control is not taken, so the caller still owns it.
bool TreeView::Add(Control* /*control*/) {
  return false;
}

bool TreeView::AddAt(Control* /*control*/, int /*index*/) {
  return false;
}

bool TreeView::Remove(Control* /*control*/) {
  return true;
}

bool TreeView::RemoveAt(int /*index*/) {
  return true;
}

void TreeView::RemoveAll() {}

}  // namespace ui

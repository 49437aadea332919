// The tree list of the control set: a list box ("TreeView") owning a hidden
// root node, and rows ("TreeNode") that know their parent node, their child
// nodes and whether they are expanded. A node is visible only while every
// ancestor node is expanded and visible.
//
// A tree view takes no children through the box operations: Add and AddAt
// refuse them (false, the caller keeps the control, so a "TreeNode" put
// inside a "TreeView" in a layout is dropped by the builder), Remove and
// RemoveAt report success and change nothing, RemoveAll does nothing. There
// is no operation that attaches child nodes, so a tree view is its root
// node alone. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"

namespace ui {

class TreeView;

class TreeNode : public ListContainerElement {
 public:
  TreeNode();

  // Visible and internally visible, and no parent node or a parent node
  // that is expanded and itself visible.
  bool IsVisible() const override;
  // Stores the flag (a hidden node gives up the keyboard focus and stops
  // its animation), then gives the node's own controls the node's own
  // visible-and-internally-visible state.
  void SetInternVisible(bool visible) override;
  using ListContainerElement::SetWindow;
  // The child nodes first (with this node as parent), then the node itself.
  void SetWindow(ControlHost* window, Box* parent, bool init) override;

  // Operation added after the list row's: the node that sent the event
  // switches its expanded state and its tree view arranges itself again.
  // Always true.
  virtual bool OnClickItem(EventArgs* args);

  int GetDepth() const { return mDepth; }
  bool IsExpanded() const { return mExpanded; }
  TreeView* GetTreeView() const { return mTreeView; }
  TreeNode* GetParentNode() const { return mParentNode; }
  const std::vector<TreeNode*>& GetChildNodes() const { return mChildNodes; }

 protected:
  friend class TreeView;

  int mDepth = -1;
  bool mExpanded = true;
  TreeView* mTreeView = nullptr;    // not owned
  TreeNode* mParentNode = nullptr;  // not owned
  std::vector<TreeNode*> mChildNodes;  // not owned
};

class TreeView : public ListBox {
 public:
  // A vertical list with its root node.
  TreeView();
  ~TreeView() override;

  using ListBox::SetWindow;
  // The scroll bars and the box get the window; given a parent, the root
  // node gets the window with that same parent.
  void SetWindow(ControlHost* window, Box* parent, bool init) override;
  // "indent" (a plain count, not scaled); the rest as the list box's.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // No children: see the file comment.
  bool Add(Control* control) override;
  bool AddAt(Control* control, int index) override;
  bool Remove(Control* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  int GetIndent() const { return mIndent; }
  TreeNode* GetRootNode() const { return mRootNode.get(); }

 private:
  int mIndent = 0;  // stored only
  std::unique_ptr<TreeNode> mRootNode;
};

}  // namespace ui

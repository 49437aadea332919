/*
 * Checks when a tree node counts as visible, what a click does to it, and how a tree view treats
 * its root node and its children. Nodes are tried alone, linked by hand into small trees, and as
 * the root that a view makes for itself. A click runs from the event's sender to that node's
 * expanded flag and on to the node's view, which arranges itself again. The layout tests at the
 * end go through the element table shared by the whole program, so a test that swaps a factory has
 * to put the real one back.
 */
#include "ui/controls/tree_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/core/tree/fake_host.h"
#include "ui/controls/control_classes.h"
#include "ui/core/layout_builder.h"
#include "ui/core/layout_element_table.h"

namespace ui::test {
namespace {

// A node that can be linked below another: the control set itself has no
// operation for it, the visibility rule still has to hold.
class LinkedNode : public TreeNode {
 public:
  // Sets both directions of the link but passes no ownership, so nodes may live on the stack or in
  // a box. Link from the top down: the depth is copied from the parent at this moment and is not
  // updated later. Under an unlinked node at -1 a child gets 0 and a grandchild 1.
  void LinkBelow(LinkedNode* parent) {
    mParentNode = parent;
    parent->mChildNodes.push_back(this);
    mDepth = parent->mDepth + 1;
  }
  // Changes the flag alone. Unlike a click, it arranges nothing.
  void SetExpanded(bool expanded) { mExpanded = expanded; }
  // Gives a node a view without making it the root, so that a click on it has a tree to arrange.
  void AttachTo(TreeView* view) { mTreeView = view; }
};

// Counts how often it is asked to arrange itself again.
class CountingTreeView : public TreeView {
 public:
  // Counts and then does the real work, so the view under test behaves like a plain one.
  void Arrange() override {
    ++mArrangeCount;
    TreeView::Arrange();
  }
  int mArrangeCount = 0;
};

// Fills in the type and the sender, which is enough for OnClickItem to find the node to switch.
EventArgs ClickFrom(Control* sender) {
  EventArgs args;
  args.mType = kEventClick;
  args.mSender = sender;
  return args;
}

// The depth of -1 makes the first level below an unlinked node come out as 0.
TEST(TreeNode, StartsAsAnExpandedNodeOfNoTree) {
  TreeNode node;
  EXPECT_EQ(node.GetDepth(), -1);
  EXPECT_TRUE(node.IsExpanded());
  EXPECT_EQ(node.GetTreeView(), nullptr);
  EXPECT_EQ(node.GetParentNode(), nullptr);
  EXPECT_TRUE(node.GetChildNodes().empty());
  EXPECT_TRUE(node.IsVisible());
}

// The answer follows the flags along the whole parent chain as they stand at the call: the tests
// flip one flag on one node and ask again, with no update step between.
TEST(TreeNode, IsVisibleOnlyWhileEveryAncestorIsExpandedAndVisible) {
  LinkedNode root;
  LinkedNode child;
  LinkedNode grandChild;
  child.LinkBelow(&root);
  grandChild.LinkBelow(&child);
  EXPECT_TRUE(grandChild.IsVisible());
  EXPECT_EQ(grandChild.GetDepth(), 1);

  // A collapsed parent hides the node whatever its own flags say.
  child.SetExpanded(false);
  // Collapsing hides what is below a node, not the node itself.
  EXPECT_TRUE(child.IsVisible());
  EXPECT_FALSE(grandChild.IsVisible());
  child.SetExpanded(true);

  // So does a collapsed or hidden node further up.
  root.SetExpanded(false);
  EXPECT_FALSE(child.IsVisible());
  EXPECT_FALSE(grandChild.IsVisible());
  root.SetExpanded(true);
  root.SetVisible(false);
  EXPECT_FALSE(grandChild.IsVisible());
  root.SetVisible(true);

  // And the node's own flags count too.
  grandChild.SetVisible(false);
  EXPECT_FALSE(grandChild.IsVisible());
  grandChild.SetVisible(true);
  // The intern flag is separate from the one SetVisible changes, and either of them being false
  // hides the node.
  grandChild.SetInternVisible(false);
  EXPECT_FALSE(grandChild.IsVisible());
  grandChild.SetInternVisible(true);
  EXPECT_TRUE(grandChild.IsVisible());
}

// A node passes its own two visibility flags on to the controls inside it, but not the state of
// its ancestors. The label can therefore carry a true flag while the node that holds it is
// invisible.
TEST(TreeNode, HandsItsOwnStateToItsControls) {
  LinkedNode parent;
  auto* node = new LinkedNode();  // owned by parentBox below
  Box parentBox;
  parentBox.Add(node);
  auto* label = new Control();
  node->Add(label);
  // The box owns the node, while this link matters for visibility alone, so the node has two
  // separate parents.
  node->LinkBelow(&parent);

  node->SetInternVisible(false);
  EXPECT_FALSE(label->IsInternVisible());
  node->SetInternVisible(true);
  EXPECT_TRUE(label->IsInternVisible());

  // The parent's collapse is not the node's own state.
  parent.SetExpanded(false);
  // The call hands the state down again. The label gets true although IsVisible is false, which
  // shows that the value passed on is not taken from IsVisible.
  node->SetInternVisible(true);
  EXPECT_FALSE(node->IsVisible());
  EXPECT_TRUE(label->IsInternVisible());
  parent.SetExpanded(true);

  // A node hidden by its own flag hides its controls.
  node->SetVisible(false);
  // The flag passed down combines both of the node's own: SetVisible(false) wins over the true
  // given here.
  node->SetInternVisible(true);
  EXPECT_FALSE(label->IsInternVisible());
}

// The host is declared first so that it outlives the box and the node in it. Hiding the focused
// node must clear the host's pointer, or a node nobody can see would keep the focus.
TEST(TreeNode, AHiddenNodeGivesUpTheFocus) {
  FakeHost host;
  Box parentBox;
  parentBox.SetWindow(&host, nullptr, false);
  auto* node = new TreeNode();
  parentBox.Add(node);
  host.SetFocusControl(node);

  node->SetInternVisible(false);

  EXPECT_EQ(host.GetFocusControl(), nullptr);
}

// The view's own root already knows its tree, so each click arranges the view once, before
// OnClickItem returns.
TEST(TreeNode, ClickingTwiceRestoresTheStateAndArrangesTheTreeTwice) {
  CountingTreeView view;
  TreeNode* root = view.GetRootNode();
  EventArgs args = ClickFrom(root);

  EXPECT_TRUE(root->OnClickItem(&args));
  EXPECT_FALSE(root->IsExpanded());
  EXPECT_EQ(view.mArrangeCount, 1);

  EXPECT_TRUE(root->OnClickItem(&args));
  EXPECT_TRUE(root->IsExpanded());
  EXPECT_EQ(view.mArrangeCount, 2);
}

// Sender and receiver differ here, and only the sender has a view. The one arrangement counted
// must therefore have come through the sender's tree.
TEST(TreeNode, TheClickSwitchesTheSenderNotTheReceiver) {
  CountingTreeView view;
  LinkedNode receiver;
  LinkedNode sender;
  sender.AttachTo(&view);
  EventArgs args = ClickFrom(&sender);

  EXPECT_TRUE(receiver.OnClickItem(&args));
  EXPECT_TRUE(receiver.IsExpanded());
  EXPECT_FALSE(sender.IsExpanded());
  EXPECT_EQ(view.mArrangeCount, 1);

  // A sender that is no node, or none at all: nothing changes.
  Control other;
  EventArgs fromOther = ClickFrom(&other);
  EXPECT_TRUE(receiver.OnClickItem(&fromOther));
  // Even a null event returns true and leaves the count at the 1 from the first click.
  EXPECT_TRUE(receiver.OnClickItem(nullptr));
  EXPECT_EQ(view.mArrangeCount, 1);
}

TEST(TreeView, OwnsARootNodeOfItsOwn) {
  TreeView view;
  ASSERT_NE(view.GetRootNode(), nullptr);
  EXPECT_EQ(view.GetRootNode()->GetTreeView(), &view);
  EXPECT_EQ(view.GetRootNode()->GetParentNode(), nullptr);
  EXPECT_EQ(view.GetIndent(), 0);
  // The root is not among the box's items, so a view that has one still counts 0.
  EXPECT_EQ(view.GetCount(), 0);
}

TEST(TreeView, TakesNoChildrenThroughTheBoxOperations) {
  TreeView view;
  // Both stay owned by the test. If the view took either of them, it would be deleted twice at the
  // end.
  std::unique_ptr<Control> control(new Control());
  std::unique_ptr<TreeNode> node(new TreeNode());

  // Refused: the caller keeps what it offered.
  EXPECT_FALSE(view.Add(control.get()));
  EXPECT_FALSE(view.AddAt(node.get(), 0));
  EXPECT_EQ(view.GetCount(), 0);
  EXPECT_EQ(control->GetParent(), nullptr);
  // Removal reports success even for a control that was never inside and for an index into an
  // empty view, and changes nothing.
  EXPECT_TRUE(view.Remove(control.get()));
  EXPECT_TRUE(view.RemoveAt(0));
  view.RemoveAll();
  EXPECT_EQ(view.GetCount(), 0);
}

TEST(TreeView, GivesItsRootNodeTheWindowAndItsOwnParent) {
  FakeHost host;
  Box parentBox;
  TreeView view;

  view.SetWindow(&host, nullptr, false);
  EXPECT_EQ(view.GetHost(), &host);
  EXPECT_EQ(view.GetRootNode()->GetHost(), nullptr);  // no parent: root left alone

  // With a parent given, the root receives the host too, and as its parent the view's own parent
  // instead of the view.
  view.SetWindow(&host, &parentBox, false);
  EXPECT_EQ(view.GetParent(), &parentBox);
  EXPECT_EQ(view.GetRootNode()->GetHost(), &host);
  EXPECT_EQ(view.GetRootNode()->GetParent(), &parentBox);
  // The bar is optional here, so its host is checked only if there is one.
  if (ScrollBar* bar = view.GetVerticalScrollBar()) {
    EXPECT_EQ(bar->GetHost(), &host);
  }
}

TEST(TreeView, ReadsItsIndentAsAPlainCountAndPassesTheRestOn) {
  TreeView view;
  view.SetAttribute(L"indent", L"12");
  view.SetAttribute(L"scrollselect", L"true");
  view.SetAttribute(L"name", L"tree");
  EXPECT_EQ(view.GetIndent(), 12);
  EXPECT_TRUE(view.IsScrollSelect());
  EXPECT_EQ(view.GetName(), L"tree");
}

// Global counters, because the builder makes and deletes the nodes itself and the test never gets
// a pointer to them.
int g_nodesMade = 0;
int g_nodesDeleted = 0;

class CountedNode : public TreeNode {
 public:
  CountedNode() { ++g_nodesMade; }
  ~CountedNode() override { ++g_nodesDeleted; }
};

TEST(TreeViewLayout, ANodeInsideATreeViewIsDroppedNotKept) {
  RegisterControlClasses();
  // Takes the place of the factory just registered under the same name, so it has to come after
  // RegisterControlClasses.
  LayoutElementTable::RegisterFactory(L"TreeNode", [] { return new CountedNode(); });
  g_nodesMade = 0;
  g_nodesDeleted = 0;

  LayoutBuilder builder;
  std::unique_ptr<Control> built(builder.Create(
      L"<Window><TreeView name=\"tree\" indent=\"16\">"
      L"<TreeNode name=\"a\"/><TreeNode name=\"b\"/></TreeView></Window>",
      CreateControlCallback(), nullptr, nullptr, nullptr));
  // Done before the first assertion: a failing ASSERT leaves the test at once and would leave the
  // counting class registered for later tests.
  RegisterControlClasses();  // the real node class again

  auto* view = dynamic_cast<TreeView*>(built.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetIndent(), 16);
  EXPECT_EQ(view->GetCount(), 0);
  EXPECT_EQ(g_nodesMade, 2);
  // The built view is still alive here, so both nodes were deleted while the layout was being
  // built, not along with the view.
  EXPECT_EQ(g_nodesDeleted, 2);  // none left without an owner
}

TEST(TreeViewLayout, TheElementNamesMakeTreeViewsAndNodes) {
  RegisterControlClasses();
  // A cast gives null both for a missing control and for one of another class, so the checks below
  // cover both cases.
  std::unique_ptr<Control> view(LayoutElementTable::CreateControl(L"TreeView"));
  std::unique_ptr<Control> node(LayoutElementTable::CreateControl(L"TreeNode"));
  EXPECT_NE(dynamic_cast<TreeView*>(view.get()), nullptr);
  EXPECT_NE(dynamic_cast<TreeNode*>(node.get()), nullptr);
}

}  // namespace
}  // namespace ui::test

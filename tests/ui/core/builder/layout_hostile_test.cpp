// Damaged and hostile layout files: each gives null or a partial tree and a
// log line, never a crash or a read past the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "tests/ui/core/builder/builder_test_support.h"
#include "ui/core/box.h"
#include "ui/core/layout_builder.h"
#include "ui/core/tab_box.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

// A Window root holding levels elements of tag, each inside the one before.
std::wstring NestedDocument(int levels, const std::wstring& tag) {
  // Writing all opening tags before the first closing tag is what nests the elements: two levels
  // of Box give Window, Box, Box and then three closing tags.
  std::wstring xml = L"<Window>";
  for (int i = 0; i < levels; ++i) xml += L"<" + tag + L">";
  for (int i = 0; i < levels; ++i) xml += L"</" + tag + L">";
  return xml + L"</Window>";
}

// Counts the control itself plus everything below it; only a Box has children to descend into, so
// any other control counts as 1. Null would also count as 1, because the cast of null gives null,
// so the caller asserts the root first.
int CountTree(Control* control) {
  int count = 1;
  if (Box* box = dynamic_cast<Box*>(control)) {
    for (Control* child : box->GetItems()) count += CountTree(child);
  }
  return count;
}

// A leaf or an empty box has depth 1 and each box around it adds one, so a box with a single plain
// child gives 2. The root is part of the count, which matters when the result is compared with
// kMaxElementDepth.
int TreeDepth(Control* control) {
  int deepest = 0;
  if (Box* box = dynamic_cast<Box*>(control)) {
    for (Control* child : box->GetItems()) deepest = std::max(deepest, TreeDepth(child));
  }
  return deepest + 1;
}

TEST(LayoutBuilderHostile, MalformedDocumentsGiveNullAndALogLine) {
  // The list mixes text cut off inside a tag, a value or a comment, closing tags that do not
  // match, an unquoted value, bad element names, a document without any element, empty text and a
  // file path.
  const wchar_t* documents[] = {
      L"<",
      L"<Window",
      L"<Window ",
      L"<Window name=",
      L"<Window name=\"x",
      L"<Window><VBox name=\"x\"",
      L"<Window><VBox></Window>",
      L"<Window></VBox>",
      L"<Window><!-- never closed",
      L"<Window><Control name=\"a\" name2=x/></Window>",
      L"<>",
      L"< Window/>",
      L"<Window\x01/>",
      L"<?xml version=\"1.0\"?><!-- only a comment -->",
      L"",
      L"layouts/does_not_exist.xml",
  };
  for (const wchar_t* document : documents) {
    SCOPED_TRACE(nbase::WideToUtf8(document));
    // Made inside the loop so that each document has its own capture and a line logged for an
    // earlier one cannot satisfy the check.
    LogCapture log;
    EXPECT_EQ(BuildText(document), nullptr);
    // Either wording passes, because the list does not record at which stage each document is
    // turned down.
    EXPECT_TRUE(log.Contains("layout: cannot load") || log.Contains("layout: nothing built"))
        << log.Text();
  }
}

TEST(LayoutBuilderHostile, BadAttributeValuesLeaveTheBuildIntact) {
  auto root = BuildText(
      L"<Window size=\"960\" caption=\"\" mininfo=\"x,y\"><VBox name=\"root\">"
      L"<Control name=\"bad\" width=\"abc\" height=\"-7\" margin=\"1\" bordersize=\"\" "
      L"borderround=\",\" alpha=\"x\" visible=\"maybe\" class=\"no_such_class\" tooltiptext=\"\" "
      L"bkimage=\"file='\" nonsense=\"1\"/>"
      L"<TileBox columns=\"-5\" itemsize=\"3\" padding=\"1,2\" childmargin=\"\"/>"
      L"<TabBox selectedid=\"99999999999\" fadeswitch=\"TRUE\"><Control/></TabBox>"
      L"<HBox padding=\"1,2,3,4,5,6,7\" width=\"stretch\" height=\"auto\"/>"
      L"</VBox></Window>");
  ASSERT_NE(root, nullptr);
  // The VBox comes back as the root, so its four children keep their document order: the bad
  // control at 0, the TileBox at 1, the TabBox at 2 and the HBox at 3.
  Box* box = static_cast<Box*>(root.get());
  ASSERT_EQ(box->GetCount(), 4);
  Control* bad = box->GetItemAt(0);
  EXPECT_EQ(bad->GetName(), L"bad");
  EXPECT_EQ(bad->GetFixedHeight(), kSizeStretch);  // a negative size is ignored
  EXPECT_FALSE(bad->IsVisible());                   // anything but "true" is false
  auto* tab = static_cast<TabBox*>(box->GetItemAt(2));
  EXPECT_FALSE(tab->IsFadeSwitch());  // booleans are exactly "true"
  // The huge selectedid does not cost the tab box its page.
  EXPECT_EQ(tab->GetCount(), 1);
  Control* hbox = box->GetItemAt(3);
  // The seven padding numbers on this element do not stop its size words from being applied.
  EXPECT_EQ(hbox->GetFixedWidth(), kSizeStretch);
  EXPECT_EQ(hbox->GetFixedHeight(), kSizeAuto);
}

TEST(LayoutBuilderHostile, DeeplyNestedElementsStopAtTheDepthLimit) {
  LogCapture log;
  auto root = BuildText(NestedDocument(500, L"Box"));
  ASSERT_NE(root, nullptr);
  // The tree is cut at the limit, not dropped: of the 500 levels exactly kMaxElementDepth remain,
  // counting the root.
  EXPECT_EQ(TreeDepth(root.get()), LayoutBuilder::kMaxElementDepth);
  EXPECT_TRUE(log.Contains("nest too deep")) << log.Text();
}

TEST(LayoutBuilderHostile, NestingCountsThroughIncludedFiles) {
  // Each file is shallow enough alone; through its own Include the depth
  // adds up across builds.
  ScratchLayout file;
  std::string xml = "<Window>";
  for (int i = 0; i < 100; ++i) xml += "<Box>";
  // The file includes itself by its own path, so each load would bring another 100 boxes and the
  // same Include again. Only a depth carried from build to build ends this.
  xml += "<Include source=\"" + nbase::WideToUtf8(file.Path()) + "\"/>";
  for (int i = 0; i < 100; ++i) xml += "</Box>";
  ASSERT_TRUE(file.Write(xml + "</Window>"));
  LogCapture log;
  auto root = BuildText(L"<Window><VBox><Include source=\"" + file.Path() + L"\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  const int depth = TreeDepth(root.get());
  // The outer VBox and one pass of the file make 101 levels and two passes make 201, so more than
  // 200 shows that the file was entered at least twice.
  EXPECT_GT(depth, 200);
  EXPECT_LE(depth, LayoutBuilder::kMaxElementDepth);
  EXPECT_TRUE(log.Contains("nest too deep")) << log.Text().substr(0, 300);
}

TEST(LayoutBuilderHostile, ADocumentNestedBeyondTheParsersDepthIsRefused) {
  // 1.4 MB of opening tags: the parse recursed once per level and ran out
  // of stack before it was limited.
  LogCapture log;
  // Here the parse itself fails, so the result is null, unlike the 500 levels above, which still
  // give a partial tree.
  EXPECT_EQ(BuildText(NestedDocument(200000, L"B")), nullptr);
  EXPECT_TRUE(log.Contains("Elements nested too deep")) << log.Text().substr(0, 200);
}

TEST(LayoutBuilderHostile, ManyElementsStopAtTheBudget) {
  std::wstring xml = L"<Window><VBox>";
  for (int i = 0; i < LayoutBuilder::kMaxWorkPerBuild + 100; ++i) xml += L"<Control/>";
  xml += L"</VBox></Window>";
  LogCapture log;
  auto root = BuildText(xml);
  ASSERT_NE(root, nullptr);
  // CountTree includes the VBox, so the box uses up one unit of the budget and kMaxWorkPerBuild -
  // 1 controls fit beside it.
  EXPECT_EQ(CountTree(root.get()), LayoutBuilder::kMaxWorkPerBuild);
  // The figure is a literal, so this line does not follow a change of kMaxWorkPerBuild by itself.
  EXPECT_TRUE(log.Contains("more than 20000")) << log.Text();
}

TEST(LayoutBuilderHostile, MutatedLayoutsNeverCrash) {
  const std::wstring valid =
      L"<?xml version=\"1.0\"?><Window size=\"300,200\" caption=\"0,0,0,30\">"
      L"<Class name=\"k\" value=\"width=&quot;3&quot;\"/>"
      L"<VBox name=\"root\" padding=\"1,2,3,4\"><HBox height=\"30\">"
      L"<Control name=\"a\" class=\"k\" bkcolor=\"white\"/><!-- note -->"
      L"<Event type=\"select unselect\" receiver=\"a\" applyattribute=\"width=&quot;4&quot;\"/>"
      L"</HBox><Include source=\"layouts/row.xml\" count=\"2\"/>"
      L"<TabBox selectedid=\"0\"><Control/><Control/></TabBox></VBox></Window>";
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows and
  // would swallow the letters a, b and c.
  const wchar_t alphabet[] = L"<>/=\"'&;! ?-\x01\x7f""abcWindowVBoxInclude";
  // The fixed seed gives the same edits on every run, so a failing round can be repeated.
  std::mt19937 random(20240506);
  int built = 0;
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::wstring text = valid;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          // The - 1 keeps the terminating null out of the choice.
          text[at] = alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          // The count may reach past the end; erase stops at the end of the string.
          break;
        default:
          text.resize(at);  // truncated file
          break;
      }
      // An erase or a cut at position 0 can empty the text, and the next edit would then compute
      // random() modulo zero.
      if (text.empty()) text = L"<";
    }
    // A new parent for every round, so the count checked below comes from this build alone.
    VBox parent;
    LayoutBuilder builder;
    if (builder.Create(text, nullptr, nullptr, &parent, nullptr)) {
      ++built;
      EXPECT_GT(parent.GetCount(), 0);
    } else {
      ++refused;
    }
  }
  // Both outcomes occur, so the mutations reached the parser and the builder.
  EXPECT_GT(built, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace ui::test

/*
 * Feeds XML text or layout file paths to the layout builder and checks the control trees that come
 * back: classes, names, sizes, child order, event bindings and logged messages. Most trees are
 * built through BuildText, with no window and no parent; the child box cases add the tree to a
 * root attached to a FakeHost, because such a box builds its file only then. Relative paths
 * resolve against the fixtures folder set by the test environment. The resource tables, the
 * element factories, the layout cache and the open archive are process-wide, so a case that
 * installs a callback, a factory or an archive takes it out again before it ends.
 */
#include "ui/core/layout_builder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/ui/core/builder/builder_test_support.h"
#include "tests/ui/core/tree/fake_host.h"
#include "ui/core/box.h"
#include "ui/core/child_box.h"
#include "ui/core/global_resources.h"
#include "ui/core/hbox.h"
#include "ui/core/hlayout.h"
#include "ui/core/layout_element_table.h"
#include "ui/core/tab_box.h"
#include "ui/core/tile_box.h"
#include "ui/core/vbox.h"
#include "ui/core/xml_event_binding.h"
#include "ui/core/zip_reader.h"

namespace ui::test {
namespace {

// Gives null for a null control as well as for one that is no box, so a caller that dereferences
// the result directly must already know it holds a box.
Box* AsBox(Control* control) { return dynamic_cast<Box*>(control); }

// Null for a parent that is no box; otherwise the index goes unchanged to GetItemAt.
Control* Child(Control* box, int index) {
  Box* asBox = AsBox(box);
  return asBox ? asBox->GetItemAt(index) : nullptr;
}

// Names in child order. A control that is no box yields an empty list, so a wrong class shows up
// as a failed comparison and not as a crash.
std::vector<std::wstring> ChildNames(Control* box) {
  std::vector<std::wstring> names;
  if (Box* asBox = AsBox(box)) {
    for (Control* child : asBox->GetItems()) names.push_back(child->GetName());
  }
  return names;
}

// A class of the control set, for the factory seam.
class FakeLabel : public Control {};

TEST(LayoutBuilder, CoreElementNamesMakeTheirClasses) {
  const struct {
    const wchar_t* element;
    // Held by reference because type_info cannot be copied; the objects live until the program
    // ends.
    const std::type_info& type;
  } cases[] = {
      {L"Control", typeid(Control)}, {L"Box", typeid(Box)},           {L"HBox", typeid(HBox)},
      {L"VBox", typeid(VBox)},       {L"TileBox", typeid(TileBox)},   {L"TabBox", typeid(TabBox)},
      {L"ChildBox", typeid(ChildBox)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "element " << nbase::WideToUtf8(c.element));
    // The Window element is only the wrapper: what comes back is the control built from the first
    // element inside it.
    auto control = BuildText(L"<Window><" + std::wstring(c.element) + L" name=\"x\"/></Window>");
    ASSERT_NE(control, nullptr);
    // typeid compares the exact dynamic class. A dynamic_cast would also accept a derived class,
    // so an HBox returned for "Box" would go unnoticed.
    EXPECT_EQ(typeid(*control), c.type);
    EXPECT_EQ(control->GetName(), L"x");
    EXPECT_EQ(control->GetParent(), nullptr);
    EXPECT_EQ(control->GetHost(), nullptr);
  }
  auto hbox = BuildText(L"<Window><HBox/></Window>");
  EXPECT_NE(dynamic_cast<HLayout*>(AsBox(hbox.get())->GetLayout()), nullptr);
  auto tab = BuildText(L"<Window><TabBox/></Window>");
  // -1 means no page is selected, as there is none in an empty tab box.
  EXPECT_EQ(static_cast<TabBox*>(tab.get())->GetCurSel(), -1);
  EXPECT_FALSE(static_cast<TabBox*>(tab.get())->IsFadeSwitch());
}

TEST(LayoutBuilder, BuildsTheTreeWithAttributesAndChildrenInOrder) {
  auto root = BuildText(
      L"<Window size=\"10,10\"><VBox name=\"root\" padding=\"1,2,3,4\">"
      L"<HBox name=\"bar\" height=\"30\"><Control name=\"a\" width=\"10\"/><Control name=\"b\"/></HBox>"
      L"<Control name=\"c\" height=\"5\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), L"root");
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"bar", L"c"}));
  Control* bar = Child(root.get(), 0);
  EXPECT_EQ(ChildNames(bar), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(bar->GetFixedHeight(), 30);
  EXPECT_EQ(bar->GetParent(), root.get());
  EXPECT_EQ(Child(bar, 0)->GetFixedWidth(), 10);
  EXPECT_EQ(Child(root.get(), 1)->GetFixedHeight(), 5);
  // Padding reads left, top, right, bottom; checking the first and the last value is enough to
  // catch a reversed order.
  const RECT padding = AsBox(root.get())->GetLayout()->GetPadding();
  EXPECT_EQ(padding.left, 1);
  EXPECT_EQ(padding.bottom, 4);
}

TEST(LayoutBuilder, ClassAppliesAtItsPositionAmongTheAttributes) {
  // builder_caption (global.xml, defined twice): the second definition,
  // height="34" width="120".
  auto before = BuildText(L"<Window><Control width=\"30\" class=\"builder_caption\"/></Window>");
  // The class comes after width="30" and overwrites it with its own 120.
  EXPECT_EQ(before->GetFixedWidth(), 120);
  EXPECT_EQ(before->GetFixedHeight(), 34);
  auto after = BuildText(L"<Window><Control class=\"builder_caption\" width=\"30\"/></Window>");
  // Here width="30" comes last and replaces the class's 120, while the height of 34 stays because
  // no later attribute sets it.
  EXPECT_EQ(after->GetFixedWidth(), 30);
  EXPECT_EQ(after->GetFixedHeight(), 34);
}

TEST(LayoutBuilder, GlobalXmlIsReadThroughTheBuilder) {
  // The environment installed the builder; read global.xml once more.
  GlobalResources::SetDefaultTextColor(L"");
  // The default text colour was overwritten just above, so finding builder_text again proves that
  // this call read the file and that the value is not left over from the environment's set-up.
  GlobalResources::LoadGlobalXml();
  EXPECT_EQ(GlobalResources::GetDefaultTextColor(), L"builder_text");
  EXPECT_EQ(GlobalResources::GetDefaultDisabledColor(), L"builder_disabled");
  EXPECT_EQ(GlobalResources::GetColorByName(L"builder_text"), 0xFF102030u);
  EXPECT_EQ(GlobalResources::GetColorByName(L"builder_disabled"), 0x80000000u);
  EXPECT_EQ(GlobalResources::GetClassAttributes(L"builder_caption"),
            L"height=\"34\" width=\"120\"");
  // Class attributes are compared as raw text, so the missing space before padding is part of the
  // expected value.
  EXPECT_EQ(GlobalResources::GetClassAttributes(L"builder_raw"),
            L"height=\"34\"padding=\"10,0,5,0\"");
  EXPECT_EQ(GlobalResources::GetClassAttributes(L"builder_progress"),
            L"value=\"0\" max=\"100\"");
}

TEST(LayoutBuilder, AGlobalRootNeedsAWindow) {
  // Without a window neither the global tables change nor is anything built.
  EXPECT_EQ(BuildText(L"<Global><Class name=\"builder_nowindow\" width=\"3\"/></Global>"),
            nullptr);
  EXPECT_EQ(GlobalResources::GetClassAttributes(L"builder_nowindow"), L"");
}

TEST(LayoutBuilder, UnknownElementsAreSkippedWithTheirSubtreeAndLogged) {
  LogCapture log;
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><MenuElement name=\"m\"><Control name=\"inside\"/></MenuElement>"
      L"<Label name=\"label\"/><Control name=\"after\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  // Neither "m" nor "inside" appears: children of a skipped element are not moved up into its
  // parent, and building goes on with the next sibling.
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"after"}));
  EXPECT_TRUE(log.Contains("unknown element MenuElement")) << log.Text();
  // A name of the control set whose class is not registered is unknown too.
  EXPECT_TRUE(log.Contains("unknown element Label")) << log.Text();
  EXPECT_FALSE(log.Contains("inside"));
}

TEST(LayoutBuilder, UnknownNamesAskTheGlobalCallbackThenTheBuildCallback) {
  std::vector<std::wstring> asked;
  // Declared after the list it captures by reference, so the callback is uninstalled before the
  // list is destroyed.
  ScopedGlobalCallback global([&asked](const std::wstring& name) -> Control* {
    asked.push_back(L"global:" + name);
    return name == L"GlobalMade" ? new Control() : nullptr;
  });
  auto root = BuildText(
      L"<Window><VBox><GlobalMade name=\"g\"/><BuildMade name=\"b\"/><Nobody/></VBox></Window>",
      [&asked](const std::wstring& name) -> Control* {
        asked.push_back(L"build:" + name);
        return name == L"BuildMade" ? new Control() : nullptr;
      });
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"g", L"b"}));
  // The build callback is asked only when the global one returns null. GlobalMade therefore leaves
  // one entry, BuildMade two, and Nobody two as well before it is dropped.
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"global:GlobalMade", L"global:BuildMade",
                                              L"build:BuildMade", L"global:Nobody",
                                              L"build:Nobody"}));
}

TEST(LayoutBuilder, TheControlSetRegistersTheClassesOfItsNames) {
  // Registration gives the name Label a class, so the same element that is skipped as unknown
  // elsewhere now builds a FakeLabel.
  ASSERT_TRUE(LayoutElementTable::RegisterFactory(L"Label", [] { return new FakeLabel(); }));
  // MenuElement is refused a factory, so it remains an unknown element even after this attempt.
  EXPECT_FALSE(LayoutElementTable::RegisterFactory(L"MenuElement", [] { return new Control(); }));
  EXPECT_TRUE(LayoutElementTable::IsTableName(L"VirtualTileBox"));
  EXPECT_FALSE(LayoutElementTable::IsTableName(L"label"));  // names compare exactly
  auto label = BuildText(L"<Window><Label name=\"l\" width=\"7\"/></Window>");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(typeid(*label), typeid(FakeLabel));
  EXPECT_EQ(label->GetFixedWidth(), 7);
  // A null factory removes the registration. The table outlives this test, and a Label left in it
  // would break the case that expects that name to be unknown.
  LayoutElementTable::RegisterFactory(L"Label", nullptr);
  EXPECT_EQ(LayoutElementTable::CreateControl(L"Label"), nullptr);
}

TEST(LayoutBuilder, IncludeRepeatsTheFileIntoTheParent) {
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><Control name=\"first\"/>"
      L"<Include source=\"layouts/row.xml\" count=\"3\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  // The file holds two top-level controls, so three copies add six children after "first", copy by
  // copy: row, row_second, row, row_second and so on.
  EXPECT_EQ(ChildNames(root.get()),
            (std::vector<std::wstring>{L"first", L"row", L"row_second", L"row", L"row_second",
                                       L"row", L"row_second"}));
  // Index 1 is the first included control, since "first" takes index 0; its height shows that
  // attributes from the included file are applied.
  EXPECT_EQ(Child(root.get(), 1)->GetFixedHeight(), 10);
}

TEST(LayoutBuilder, IncludesThatAddNothing) {
  const wchar_t* includes[] = {
      L"<Include/>",
      L"<Include count=\"2\"/>",
      L"<Include source=\"\"/>",
      L"<Include source=\"layouts/row.xml\" count=\"0\"/>",
      L"<Include source=\"layouts/row.xml\" count=\"-2\"/>",
      L"<Include source=\"layouts/row.xml\" count=\"none\"/>",
      L"<Include source=\"layouts/missing.xml\"/>",
  };
  for (const wchar_t* include : includes) {
    SCOPED_TRACE(nbase::WideToUtf8(include));
    // The control after the include must still be built: an include that yields nothing is passed
    // over and does not end the build of its parent.
    auto root = BuildText(L"<Window><VBox name=\"root\">" + std::wstring(include) +
                          L"<Control name=\"end\"/></VBox></Window>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"end"}));
  }
}

TEST(LayoutBuilder, IncludeCyclesStop) {
  LogCapture log;
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><Include source=\"layouts/cycle_a.xml\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  // a, b, a, b, ... until the nesting limit.
  const size_t count = AsBox(root.get())->GetCount();
  // Reaching the limit does not discard the tree: the root comes back with what was built up to
  // that depth.
  EXPECT_GE(count, 4u);
  EXPECT_LE(count, static_cast<size_t>(LayoutBuilder::kMaxNestedBuilds));
  EXPECT_TRUE(log.Contains("nests too deep")) << log.Text();
}

TEST(LayoutBuilder, AnIncludeFloodEndsWithinTheBudget) {
  LogCapture log;
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><Include source=\"layouts/flood.xml\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  // Two limits work together here: one include is cut to 1000 copies, and the build as a whole
  // stops at its work budget, which bounds the root's children.
  EXPECT_LE(AsBox(root.get())->GetCount(), LayoutBuilder::kMaxWorkPerBuild);
  EXPECT_TRUE(log.Contains("limited to 1000 copies")) << log.Text();
  EXPECT_TRUE(log.Contains("more than 20000")) << log.Text();
  // The next build has its budget again.
  auto next = BuildText(
      L"<Window><VBox><Include source=\"layouts/row.xml\" count=\"2\"/></VBox></Window>");
  // Two copies of a file with two controls make four. A budget still used up by the flood would
  // leave fewer.
  EXPECT_EQ(AsBox(next.get())->GetCount(), 4);
}

TEST(LayoutBuilder, EventBindsEveryTypeToEveryReceiver) {
  // The double space between the types must not produce an extra, empty entry. The &quot; entities
  // let a quoted attribute list sit inside an attribute; after parsing it reads width="77". The
  // Event element stands before "a" and "b", which do not exist yet when it is read, so receivers
  // are held by name and looked up when the event fires.
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><Control name=\"src\">"
      L"<Event type=\"select  unselect\" receiver=\"a b\" applyattribute=\"width=&quot;77&quot;\"/>"
      L"</Control><Control name=\"a\"/><Control name=\"b\"/><Control name=\"c\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  Control* src = Child(root.get(), 0);
  Control* a = Child(root.get(), 1);
  Control* b = Child(root.get(), 2);
  Control* c = Child(root.get(), 3);
  for (EventType type : {kEventSelect, kEventUnselect}) {
    SCOPED_TRACE(static_cast<int>(type));
    // Both widths are reset in each round, so the second event type has to set 77 itself and
    // cannot pass on the first one's result.
    a->SetFixedWidth(1);
    b->SetFixedWidth(1);
    src->SendEvent(type);
    EXPECT_EQ(a->GetFixedWidth(), 77);
    EXPECT_EQ(b->GetFixedWidth(), 77);
    // "c" is not named as a receiver and keeps the stretch width of a control that was given none.
    EXPECT_EQ(c->GetFixedWidth(), kSizeStretch);
  }
  a->SetFixedWidth(1);
  src->SendEvent(kEventClick);  // not bound
  EXPECT_EQ(a->GetFixedWidth(), 1);
}

TEST(LayoutBuilder, ADotReceiverIsSearchedBelowTheCarryingControl) {
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><VBox name=\"holder\">"
      L"<Event type=\"select\" receiver=\"./INNER\" applyattribute=\"height=&quot;9&quot;\"/>"
      L"<Event type=\"select\" receiver=\".\\outside ./missing\" applyattribute=\"height=&quot;8&quot;\"/>"
      L"<Control name=\"inner\"/></VBox><Control name=\"outside\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  Control* holder = Child(root.get(), 0);
  Control* outside = Child(root.get(), 1);
  bool reachedProgramHandler = false;
  // Registered after the bindings from the XML, this handler shows that a binding without a
  // matching receiver does not keep the event from the handlers that follow.
  holder->AddEventHandler(kEventAll, [&](EventArgs*) {
    reachedProgramHandler = true;
    return true;
  });
  EXPECT_TRUE(holder->SendEvent(kEventSelect));
  EXPECT_EQ(Child(holder, 0)->GetFixedHeight(), 9);
  EXPECT_EQ(outside->GetFixedHeight(), kSizeStretch);
  EXPECT_TRUE(reachedProgramHandler);
}

TEST(LayoutBuilder, BubbledEventsAttachOnlyToBoxes) {
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><VBox name=\"box\">"
      L"<BubbledEvent type=\"menu\" receiver=\"target\" applyattribute=\"width=&quot;5&quot;\"/>"
      L"<Control name=\"child\"/></VBox>"
      L"<Control name=\"ctl\"><BubbledEvent type=\"menu\" receiver=\"target\" "
      L"applyattribute=\"width=&quot;6&quot;\"/></Control>"
      L"<Control name=\"target\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  Control* box = Child(root.get(), 0);
  Control* ctl = Child(root.get(), 1);
  Control* target = Child(root.get(), 2);
  // "ctl" is a plain Control, so its BubbledEvent was never attached and the target does not take
  // the width 6.
  ctl->SendEvent(kEventMenu);
  EXPECT_EQ(target->GetFixedWidth(), kSizeStretch);
  Child(box, 0)->SendEvent(kEventMenu);  // bubbles from the child to the box
  EXPECT_EQ(target->GetFixedWidth(), 5);
}

TEST(LayoutBuilder, EventsWithoutTypeReceiverOrCarrierAttachNothing) {
  // The first Event lies directly under Window, where no control carries it; the other two lack a
  // type or a receiver. Each names the width 4, so a single binding attached by mistake would show
  // on "x".
  auto root = BuildText(
      L"<Window><Event type=\"select\" receiver=\"x\" applyattribute=\"width=&quot;4&quot;\"/>"
      L"<VBox name=\"root\"><Event type=\"\" receiver=\"x\" applyattribute=\"width=&quot;4&quot;\"/>"
      L"<Event type=\"select\" applyattribute=\"width=&quot;4&quot;\"/>"
      L"<Control name=\"x\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  root->SendEvent(kEventSelect);
  EXPECT_EQ(Child(root.get(), 0)->GetFixedWidth(), kSizeStretch);
}

TEST(LayoutBuilder, AnEventHandlerOutlivingItsControlDoesNothing) {
  // The root lives on the stack and owns the two heap controls once they are added.
  VBox root;
  auto* carrier = new Control();
  auto* target = new Control();
  target->SetName(L"t");
  root.Add(carrier);
  root.Add(target);
  XmlEventBinding binding;
  // The binding keeps a raw pointer to its carrier, and this flag is what tells it that the
  // carrier has been deleted. It has to be taken while the carrier is alive.
  binding.mFlag = carrier->ObtainWeakFlag();
  binding.mControl = carrier;
  binding.mReceiver = L"t";
  binding.mAttributeList = L"width=\"3\"";
  EventArgs args;
  EXPECT_TRUE(binding(&args));
  EXPECT_EQ(target->GetFixedWidth(), 3);

  // Back to 1, so that a binding that still worked would be seen setting 3 again.
  target->SetFixedWidth(1);
  // With delayed destruction the removed carrier would live on for a while and its flag would
  // still be valid; switched off, Remove deletes it at once.
  root.SetDelayedDestroy(false);
  ASSERT_TRUE(root.Remove(carrier));  // deletes it
  EXPECT_FALSE(binding(&args));
  EXPECT_EQ(target->GetFixedWidth(), 1);
}

TEST(LayoutBuilder, ControlsInsideAControlThatIsNoBoxAreDropped) {
  LogCapture log;
  auto root = BuildText(
      L"<Window><VBox name=\"root\"><Control name=\"leaf\"><Control name=\"nested\"/>"
      L"<Control name=\"nested2\"/></Control><Control name=\"after\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  // Both nested controls are dropped, while the leaf itself and its next sibling are kept.
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"leaf", L"after"}));
  EXPECT_TRUE(log.Contains("not a box")) << log.Text();
}

TEST(LayoutBuilder, TopLevelControlsWithAndWithoutAParent) {
  const std::wstring xml =
      L"<Window><Control name=\"first\"/><Control name=\"second\"/></Window>";
  // Without a parent there is nowhere to put a second top-level control, so only the first is
  // returned.
  auto alone = BuildText(xml);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->GetName(), L"first");

  VBox parent;
  LayoutBuilder builder;
  // With a parent, all top-level controls are added to it and the first is returned. The parent
  // owns that control, so the result must not go into a unique_ptr.
  Control* result = builder.Create(xml, nullptr, nullptr, &parent, nullptr);
  EXPECT_EQ(result, parent.GetItemAt(0));
  EXPECT_EQ(ChildNames(&parent), (std::vector<std::wstring>{L"first", L"second"}));
  // The parsed document builds again.
  builder.Build(nullptr, nullptr, &parent, nullptr);
  // Build takes no XML and works from the document that Create parsed: two more controls join the
  // two already there.
  EXPECT_EQ(parent.GetCount(), 4);
}

TEST(LayoutBuilder, ARootWithOnlyResourcesBuildsNothing) {
  // Class, Font, TextColor and Image describe resources and make no control, so there is nothing
  // to return.
  EXPECT_EQ(BuildText(L"<Window><Class name=\"k\" width=\"1\"/><Font id=\"f\" name=\"x\"/>"
                      L"<TextColor name=\"t\" value=\"#ff000000\"/><Image name=\"i\"/></Window>"),
            nullptr);
  EXPECT_EQ(BuildText(L"<Window/>"), nullptr);
}

TEST(LayoutBuilder, FillBoxGivesTheFirstElementsAttributesAndChildren) {
  VBox item;
  // The file's first element is not added as a child: its attributes and children go to the box
  // passed in, which is why the item itself ends up named item_root.
  GlobalResources::FillBoxFromXml(&item, L"layouts/item.xml");
  EXPECT_EQ(item.GetName(), L"item_root");
  EXPECT_EQ(item.GetFixedWidth(), 50);
  EXPECT_EQ(item.GetFixedHeight(), 20);
  EXPECT_EQ(ChildNames(&item), (std::vector<std::wstring>{L"item_icon", L"item_text"}));
  // From the cache, the same again.
  VBox second;
  GlobalResources::FillBoxFromXml(&second, L"layouts/item.xml");
  EXPECT_EQ(ChildNames(&second), (std::vector<std::wstring>{L"item_icon", L"item_text"}));

  VBox untouched;
  untouched.SetName(L"kept");
  GlobalResources::FillBoxFromXml(&untouched, L"layouts/missing.xml");
  // A file that cannot be loaded leaves the box as it was, including its name.
  EXPECT_EQ(untouched.GetName(), L"kept");
  EXPECT_EQ(untouched.GetCount(), 0);
}

TEST(LayoutBuilder, CreateBoxFromXmlParsesEachFileOnce) {
  ScratchLayout file;
  // The file does not exist yet. This failure must not be remembered, or the same path would fail
  // again after it is written below.
  EXPECT_EQ(GlobalResources::CreateBoxFromXml(file.Path()), nullptr);  // not cached
  ASSERT_TRUE(file.Write("<Window><Control name=\"first\"/></Window>"));
  std::unique_ptr<Control> one(GlobalResources::CreateBoxFromXml(file.Path()));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetName(), L"first");

  // The file changes on disk while its parsed document stays in the cache, so the next call must
  // still build the old content.
  ASSERT_TRUE(file.Write("<Window><Control name=\"second\"/></Window>"));
  std::unique_ptr<Control> two(GlobalResources::CreateBoxFromXml(file.Path()));
  ASSERT_NE(two, nullptr);
  // Only the parsed document is shared; each call builds new controls that the caller owns.
  EXPECT_NE(two.get(), one.get());
  EXPECT_EQ(two->GetName(), L"first");  // the parsed document was kept

  // Clearing the cache makes the next call read the file again, and only then does the rewritten
  // content appear.
  LayoutBuilder::ClearCache();
  std::unique_ptr<Control> three(GlobalResources::CreateBoxFromXml(file.Path()));
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetName(), L"second");
}

TEST(LayoutBuilder, AByteOrderMarkedFileOnDisk) {
  auto root = BuildText(L"layouts/bom.xml");
  ASSERT_NE(root, nullptr);
  // The mark stands before the root element and must be dropped before parsing; the names show
  // that the whole tree came through.
  EXPECT_EQ(root->GetName(), L"with_bom");
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"after_bom"}));
}

TEST(LayoutBuilder, LayoutsComeFromTheSkinArchiveWhenItIsOpen) {
  const std::wstring zip = BuilderFixtures() + L"skin.zip";
  // The archive handle is a global that this case replaces and later sets to null, so it must
  // start out empty.
  ASSERT_EQ(g_resourceZip, nullptr);
  g_resourceZip = ZipOpen(zip.c_str(), 0, kZipSourceFile, nullptr);
  ASSERT_NE(g_resourceZip, nullptr);
  {
    // While the archive is open, layouts are looked up in it under this path. The inner scope ends
    // before the disk read below, because layouts/bom.xml is found only once the fixtures folder
    // is the resource path again.
    ScopedResourcePath path(L"skin");
    LogCapture log;
    // Deflated, with a byte-order mark, including an item of the archive.
    auto root = BuildText(L"zipped.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), L"zipped_root");
    // Both rows come from an include inside the zipped layout, so nested files are looked up in
    // the archive too.
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"zrow", L"zrow"}));
    EXPECT_EQ(Child(root.get(), 0)->GetFixedHeight(), 7);
    // Item names ignore ASCII case.
    EXPECT_NE(BuildText(L"ZROW.XML"), nullptr);

    EXPECT_EQ(BuildText(L"broken.xml"), nullptr);
    EXPECT_TRUE(log.Contains("cannot load broken.xml")) << log.Text();
    EXPECT_EQ(BuildText(L"nowhere.xml"), nullptr);  // not in the archive nor on disk
  }
  {
    // A file the archive does not hold is read from disk.
    auto fromDisk = BuildText(L"layouts/bom.xml");
    ASSERT_NE(fromDisk, nullptr);
    EXPECT_EQ(fromDisk->GetName(), L"with_bom");
  }
  // Close first, then clear the pointer: later builds test this global and would otherwise look in
  // a closed archive.
  ZipClose(g_resourceZip);
  g_resourceZip = nullptr;
}

TEST(ChildBox, BuildsItsFileWhenAttachedToAWindow) {
  // Declared before the root, so that the host is destroyed after the controls that point to it.
  FakeHost host;
  VBox root;
  root.SetWindow(&host);
  auto built = BuildText(L"<Window><ChildBox name=\"cb\" xmlfile=\"layouts/child.xml\" "
                         L"height=\"40\"/></Window>");
  ASSERT_NE(built, nullptr);
  auto* childBox = static_cast<ChildBox*>(built.get());
  EXPECT_EQ(childBox->GetXmlFile(), L"layouts/child.xml");
  EXPECT_EQ(childBox->GetFixedHeight(), 40);
  EXPECT_EQ(childBox->GetCount(), 0);  // nothing before it is attached

  // The root already has a window, so adding the box attaches it and triggers the build of its
  // file. Ownership moves to the root, and childBox remains as a plain pointer for the checks.
  ASSERT_TRUE(root.Add(built.release()));
  ASSERT_EQ(childBox->GetCount(), 1);
  Control* content = childBox->GetItemAt(0);
  EXPECT_EQ(content->GetName(), L"child_content");
  EXPECT_EQ(ChildNames(content), (std::vector<std::wstring>{L"child_leaf"}));
  EXPECT_EQ(content->GetHost(), &host);

  // Attached again: still one copy.
  childBox->SetWindow(&host, &root, true);
  // A repeated attachment must replace the content; appending it would give two children here.
  EXPECT_EQ(childBox->GetCount(), 1);
}

TEST(ChildBox, AFileThatCannotBeBuiltEmptiesTheBox) {
  FakeHost host;
  VBox root;
  root.SetWindow(&host);
  auto built = BuildText(L"<Window><ChildBox xmlfile=\"layouts/missing.xml\">"
                         L"<Control name=\"placeholder\"/></ChildBox></Window>");
  ASSERT_NE(built, nullptr);
  auto* childBox = static_cast<ChildBox*>(built.get());
  // The placeholder from the XML is there until the box is attached. Attaching then clears the
  // children even though the file yields nothing to replace them.
  EXPECT_EQ(childBox->GetCount(), 1);
  ASSERT_TRUE(root.Add(built.release()));
  EXPECT_EQ(childBox->GetCount(), 0);
}

TEST(ChildBox, AFileHoldingItselfStops) {
  LogCapture log;
  FakeHost host;
  VBox root;
  root.SetWindow(&host);
  auto built = BuildText(L"<Window><ChildBox xmlfile=\"layouts/child_self.xml\"/></Window>");
  ASSERT_NE(built, nullptr);
  // Kept as a plain pointer because release() below empties the unique_ptr.
  Control* top = built.get();
  ASSERT_TRUE(root.Add(built.release()));
  int depth = 0;
  // Follows the first child downwards and counts the levels that hold something. The innermost box
  // stays empty because its build was refused at the nesting limit, and that ends the walk.
  for (Control* box = top; box && AsBox(box)->GetCount() > 0; box = Child(box, 0)) ++depth;
  EXPECT_GE(depth, 2);
  // Each level is built while the one above it is still being attached, so the depth is bounded by
  // the limit on nested builds.
  EXPECT_LE(depth, LayoutBuilder::kMaxNestedBuilds);
  EXPECT_TRUE(log.Contains("nests too deep")) << log.Text();
}

}  // namespace
}  // namespace ui::test

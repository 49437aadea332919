// Layout arithmetic as tables: every case builds a box from layout attributes
// (so DPI scaling applies as in a layout file), places it and compares the
// children's rectangles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/box.h"
#include "ui/core/control_kinds.h"
#include "ui/core/hbox.h"
#include "ui/core/tile_box.h"
#include "ui/core/vbox.h"

namespace ui {
namespace {

using test::ScopedDpiScale;
using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;

// kFloat stands for the plain Box, whose children are placed independently of each other and may
// overlap.
enum class Kind { kFloat, kVertical, kHorizontal, kTile };

std::unique_ptr<Box> MakeBox(Kind kind) {
  switch (kind) {
    case Kind::kVertical:
      return std::make_unique<VBox>();
    case Kind::kHorizontal:
      return std::make_unique<HBox>();
    case Kind::kTile:
      return std::make_unique<TileBox>();
    case Kind::kFloat:
      // Leaves the switch for the shared return below, so every path through the function returns
      // a box.
      break;
  }
  return std::make_unique<Box>();
}

// Applies the pairs in list order through the same text interface as a layout file. The wanted DPI
// scale must already be set, since sizes are scaled on the way in.
void Apply(Control* control, const Attributes& attributes) {
  for (const auto& [name, value] : attributes) control->SetAttribute(name, value);
}

// One row of the arrange table. Attribute values are unscaled, as in a layout file, while both the
// box rectangle and the expected rectangles are final pixels.
struct ArrangeCase {
  const char* name;
  // Percent. At 125 a child margin of 8 becomes 10 and a height of 20 becomes 25. In a box 125
  // high that leaves 125 - 25 - 2 * 10 = 80, so the two stretching children get 40 each: 35 to 75
  // and 85 to 125.
  int scale;
  Kind kind;
  // Passed to SetPos as it stands and never scaled, which is why the DPI rows spell out larger or
  // smaller boxes themselves.
  RECT box;
  Attributes boxAttributes;
  // One attribute list per child, in the order they are added. An empty list gives a child without
  // a fixed size, which stretches over the free space.
  std::vector<Attributes> children;
  // One rectangle per child in the same order, hidden children included. A hidden child is not
  // placed, so its rectangle stays all zero, and the next child takes up its room.
  std::vector<RECT> expected;
};

// Stretching children share what fixed sizes and margins leave, and spare pixels go to the first
// ones: 100 over three gives 34, 33, 33. A negative share falls back to the minimum height, so two
// children of 80 in a box of 100 push the third to 160 to 170, below the box. Scaled values round
// to nearest: at 80 %, 16 becomes 12.8 and then 13. A tile is centred in its column: two 75 wide
// items in 180 get columns of 90, and (90 - 75) / 2 rounds down to 7.
const ArrangeCase kArrangeCases[] = {
    // Vertical.
    {"v three stretch", 100, Kind::kVertical, {0, 0, 100, 100}, {}, {{}, {}, {}},
     {{0, 0, 100, 34}, {0, 34, 100, 67}, {0, 67, 100, 100}}},
    {"v fixed and two stretch, child margin 10", 100, Kind::kVertical, {0, 0, 100, 100},
     {{L"childmargin", L"10"}}, {{{L"height", L"20"}}, {}, {}},
     {{0, 0, 100, 20}, {0, 30, 100, 60}, {0, 70, 100, 100}}},
    {"v share below zero gives min height", 100, Kind::kVertical, {0, 0, 100, 100}, {},
     {{{L"height", L"80"}}, {{L"height", L"80"}}, {{L"minheight", L"10"}}},
     {{0, 0, 100, 80}, {0, 80, 100, 160}, {0, 160, 100, 170}}},
    {"v padding, margin, right", 100, Kind::kVertical, {0, 0, 200, 100},
     {{L"padding", L"10,5,10,5"}},
     {{{L"width", L"50"}, {L"height", L"20"}, {L"margin", L"5,5,0,0"}, {L"halign", L"right"}}},
     {{140, 10, 190, 30}}},
    {"v centre", 100, Kind::kVertical, {0, 0, 100, 100}, {},
     {{{L"width", L"50"}, {L"height", L"20"}, {L"halign", L"center"}}}, {{25, 0, 75, 20}}},
    {"v max height below fixed", 100, Kind::kVertical, {0, 0, 100, 100}, {},
     {{{L"height", L"50"}, {L"maxheight", L"30"}}, {}}, {{0, 0, 100, 30}, {0, 30, 100, 100}}},
    {"v max height stretch or auto does not collapse", 100, Kind::kVertical, {0, 0, 100, 100}, {},
     {{{L"height", L"40"}, {L"maxheight", L"stretch"}},
      {{L"height", L"40"}, {L"maxheight", L"auto"}},
      {{L"maxheight", L"auto"}}},
     {{0, 0, 100, 40}, {0, 40, 100, 80}, {0, 80, 100, 100}}},
    {"v min and max width", 100, Kind::kVertical, {0, 0, 100, 100}, {},
     {{{L"width", L"10"}, {L"minwidth", L"30"}, {L"height", L"10"}},
      {{L"maxwidth", L"60"}, {L"height", L"10"}}},
     {{0, 0, 30, 10}, {0, 10, 60, 20}}},
    {"v invisible and float children", 100, Kind::kVertical, {0, 0, 100, 100}, {},
     {{{L"height", L"20"}},
      {{L"height", L"20"}, {L"visible", L"false"}},
      {{L"float", L"true"}, {L"width", L"10"}, {L"height", L"10"}, {L"halign", L"right"},
       {L"valign", L"bottom"}},
      {{L"height", L"30"}}},
     {{0, 0, 100, 20}, {0, 0, 0, 0}, {90, 90, 100, 100}, {0, 20, 100, 50}}},
    // Horizontal.
    {"h three stretch", 100, Kind::kHorizontal, {0, 0, 100, 100}, {}, {{}, {}, {}},
     {{0, 0, 34, 100}, {34, 0, 67, 100}, {67, 0, 100, 100}}},
    {"h fixed and two stretch, child margin 10", 100, Kind::kHorizontal, {0, 0, 100, 100},
     {{L"childmargin", L"10"}}, {{{L"width", L"20"}}, {}, {}},
     {{0, 0, 20, 100}, {30, 0, 60, 100}, {70, 0, 100, 100}}},
    {"h vertical alignment and margin", 100, Kind::kHorizontal, {0, 0, 100, 100}, {},
     {{{L"width", L"20"}, {L"height", L"40"}, {L"valign", L"center"}},
      {{L"width", L"20"}, {L"height", L"40"}, {L"valign", L"bottom"}, {L"margin", L"0,0,0,5"}}},
     {{0, 30, 20, 70}, {20, 55, 40, 95}}},
    {"h max width stretch ignored, max height applied", 100, Kind::kHorizontal,
     {0, 0, 100, 100}, {},
     {{{L"width", L"40"}, {L"maxwidth", L"stretch"}, {L"maxheight", L"50"}}},
     {{0, 0, 40, 50}}},
    // Tile.
    {"tile three columns share spare pixels", 100, Kind::kTile, {0, 0, 100, 100},
     {{L"columns", L"3"}},
     {{{L"height", L"20"}}, {{L"height", L"20"}}, {{L"height", L"20"}}, {{L"height", L"20"}}},
     {{0, 0, 34, 20}, {34, 0, 67, 20}, {67, 0, 100, 20}, {0, 20, 34, 40}}},
    {"tile item size 50 in 120", 100, Kind::kTile, {0, 0, 120, 200}, {{L"itemsize", L"50,50"}},
     {{{L"width", L"50"}, {L"height", L"50"}},
      {{L"width", L"50"}, {L"height", L"50"}},
      {{L"width", L"50"}, {L"height", L"50"}}},
     {{5, 0, 55, 50}, {65, 0, 115, 50}, {5, 50, 55, 100}}},
    {"tile child margin", 100, Kind::kTile, {0, 0, 120, 200},
     {{L"itemsize", L"50,50"}, {L"childmargin", L"10"}},
     {{{L"width", L"50"}, {L"height", L"50"}},
      {{L"width", L"50"}, {L"height", L"50"}},
      {{L"width", L"50"}, {L"height", L"50"}}},
     {{5, 0, 55, 50}, {65, 0, 115, 50}, {5, 60, 55, 110}}},
    // Float (the base layout).
    {"float alignments inside padding", 100, Kind::kFloat, {0, 0, 200, 100},
     {{L"padding", L"10,10,10,10"}},
     {{{L"width", L"50"}, {L"height", L"20"}, {L"halign", L"right"}, {L"valign", L"bottom"},
       {L"margin", L"0,0,5,5"}},
      {{L"width", L"50"}, {L"height", L"20"}, {L"halign", L"center"}, {L"valign", L"center"}},
      {},
      {{L"width", L"50"}, {L"height", L"20"}, {L"maxheight", L"stretch"}}},
     {{135, 65, 185, 85}, {75, 40, 125, 60}, {10, 10, 190, 90}, {10, 10, 60, 30}}},
    // DPI scales: the same layouts at 100, 125, 150 and 80 %.
    {"dpi 100 v", 100, Kind::kVertical, {0, 0, 100, 100}, {{L"childmargin", L"8"}},
     {{{L"height", L"20"}}, {}, {}}, {{0, 0, 100, 20}, {0, 28, 100, 60}, {0, 68, 100, 100}}},
    {"dpi 125 v", 125, Kind::kVertical, {0, 0, 125, 125}, {{L"childmargin", L"8"}},
     {{{L"height", L"20"}}, {}, {}}, {{0, 0, 125, 25}, {0, 35, 125, 75}, {0, 85, 125, 125}}},
    {"dpi 150 v", 150, Kind::kVertical, {0, 0, 150, 150}, {{L"childmargin", L"8"}},
     {{{L"height", L"20"}}, {}, {}}, {{0, 0, 150, 30}, {0, 42, 150, 90}, {0, 102, 150, 150}}},
    {"dpi 80 v", 80, Kind::kVertical, {0, 0, 80, 80}, {{L"childmargin", L"8"}},
     {{{L"height", L"20"}}, {}, {}}, {{0, 0, 80, 16}, {0, 22, 80, 48}, {0, 54, 80, 80}}},
    {"dpi 150 h", 150, Kind::kHorizontal, {0, 0, 150, 50}, {{L"childmargin", L"8"}},
     {{{L"width", L"20"}}, {}, {}}, {{0, 0, 30, 50}, {42, 0, 90, 50}, {102, 0, 150, 50}}},
    {"dpi 100 float", 100, Kind::kFloat, {0, 0, 200, 100}, {{L"padding", L"8,8,8,8"}},
     {{{L"width", L"40"}, {L"height", L"16"}, {L"margin", L"0,0,4,4"}, {L"halign", L"right"},
       {L"valign", L"bottom"}}},
     {{148, 72, 188, 88}}},
    {"dpi 125 float", 125, Kind::kFloat, {0, 0, 250, 125}, {{L"padding", L"8,8,8,8"}},
     {{{L"width", L"40"}, {L"height", L"16"}, {L"margin", L"0,0,4,4"}, {L"halign", L"right"},
       {L"valign", L"bottom"}}},
     {{185, 90, 235, 110}}},
    {"dpi 150 float", 150, Kind::kFloat, {0, 0, 300, 150}, {{L"padding", L"8,8,8,8"}},
     {{{L"width", L"40"}, {L"height", L"16"}, {L"margin", L"0,0,4,4"}, {L"halign", L"right"},
       {L"valign", L"bottom"}}},
     {{222, 108, 282, 132}}},
    {"dpi 80 float", 80, Kind::kFloat, {0, 0, 160, 80}, {{L"padding", L"8,8,8,8"}},
     {{{L"width", L"40"}, {L"height", L"16"}, {L"margin", L"0,0,4,4"}, {L"halign", L"right"},
       {L"valign", L"bottom"}}},
     {{119, 58, 151, 71}}},
    {"dpi 150 tile", 150, Kind::kTile, {0, 0, 180, 200}, {{L"itemsize", L"50,50"}},
     {{{L"width", L"50"}, {L"height", L"50"}}, {{L"width", L"50"}, {L"height", L"50"}}},
     {{7, 0, 82, 75}, {97, 0, 172, 75}}},
};

TEST(Layouts, ArrangeTable) {
  for (const ArrangeCase& c : kArrangeCases) {
    // Created before the box and its attributes, because the scale in force at that moment decides
    // the pixel sizes. It lasts for one row of the table.
    ScopedDpiScale dpi(c.scale);
    std::unique_ptr<Box> box = MakeBox(c.kind);
    Apply(box.get(), c.boxAttributes);
    std::vector<Control*> children;
    for (const Attributes& attributes : c.children) {
      Control* child = new Control();
      Apply(child, attributes);
      box->Add(child);
      // The box owns the children. These plain pointers are kept for comparing by index and stay
      // valid as long as the box does.
      children.push_back(child);
    }
    // Runs the layout. It must follow the adding of all children, since each share depends on how
    // many there are.
    box->SetPos(c.box);
    // Guards the indexing below. As a fatal check it ends the whole test, so a row with a wrong
    // number of rectangles also stops the rows after it.
    ASSERT_EQ(c.expected.size(), children.size()) << c.name;
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(c.expected[i], children[i]->GetPos()) << c.name << ", child " << i;
    }
  }
}

// One row of the measuring table. The box is never placed here; the expected size is what it asks
// for, in final pixels.
struct EstimateCase {
  const char* name;
  int scale;
  Kind kind;
  // The box's own size comes from here too. A fixed side is returned as given while the other is
  // measured: width 100 with auto height over children of 10 and 15 gives 100 x 25.
  Attributes boxAttributes;
  std::vector<Attributes> children;
  // Padding is part of the size. In the first row the width is the larger of 30 + 2 and 50, plus
  // 10 of padding, so 60. The height is 12 + 4 + 20, plus 10, so 46.
  SIZE expected;
};

// Auto on both sides makes the box measure its children. It has to stand above the table, whose
// initialiser copies it: objects in one source file are initialised in order of definition.
const Attributes kAutoBox = {{L"width", L"auto"}, {L"height", L"auto"}};

// The base is taken by value, so the shared kAutoBox stays unchanged. The extra pairs go last and
// are therefore applied last.
Attributes With(Attributes base, const Attributes& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Limits of the children count in the sum: heights of 10 with minimum 20, 40 with maximum 25, and
// 40 with a maximum of "stretch", which sets no limit, add up to 20 + 25 + 40 = 85. Hidden and
// floating children add nothing in a vertical box. Five tiles in three columns make two rows: 20 +
// 4 + 20, plus 4 of padding, is 48.
const EstimateCase kEstimateCases[] = {
    {"v auto with padding and child margin", 100, Kind::kVertical,
     With(kAutoBox, {{L"padding", L"5,5,5,5"}, {L"childmargin", L"4"}}),
     {{{L"width", L"30"}, {L"height", L"10"}, {L"margin", L"1,1,1,1"}},
      {{L"width", L"50"}, {L"height", L"20"}}},
     {60, 46}},
    {"h auto with padding and child margin", 100, Kind::kHorizontal,
     With(kAutoBox, {{L"padding", L"5,5,5,5"}, {L"childmargin", L"4"}}),
     {{{L"width", L"30"}, {L"height", L"10"}, {L"margin", L"1,1,1,1"}},
      {{L"width", L"50"}, {L"height", L"20"}}},
     {96, 30}},
    {"float auto takes the largest child", 100, Kind::kFloat,
     With(kAutoBox, {{L"padding", L"5,5,5,5"}}),
     {{{L"width", L"30"}, {L"height", L"10"}, {L"margin", L"1,1,1,1"}},
      {{L"width", L"50"}, {L"height", L"20"}}},
     {60, 30}},
    {"empty float auto measures its padding", 100, Kind::kFloat,
     With(kAutoBox, {{L"padding", L"3,4,5,6"}}), {}, {8, 10}},
    {"float auto with only hidden children measures its padding", 100, Kind::kFloat,
     With(kAutoBox, {{L"padding", L"3,4,5,6"}}),
     {{{L"width", L"30"}, {L"height", L"10"}, {L"visible", L"false"}}}, {8, 10}},
    {"empty v auto measures its padding", 100, Kind::kVertical,
     With(kAutoBox, {{L"padding", L"3,4,5,6"}}), {}, {8, 10}},
    {"v auto skips hidden and float children", 100, Kind::kVertical, kAutoBox,
     {{{L"width", L"30"}, {L"height", L"10"}},
      {{L"width", L"90"}, {L"height", L"90"}, {L"visible", L"false"}},
      {{L"width", L"80"}, {L"height", L"80"}, {L"float", L"true"}}},
     {30, 10}},
    {"v fixed width, auto height", 100, Kind::kVertical,
     {{L"width", L"100"}, {L"height", L"auto"}},
     {{{L"width", L"30"}, {L"height", L"10"}}, {{L"width", L"30"}, {L"height", L"15"}}},
     {100, 25}},
    {"v auto with min and max sizes", 100, Kind::kVertical, kAutoBox,
     {{{L"width", L"30"}, {L"height", L"10"}, {L"minheight", L"20"}},
      {{L"width", L"30"}, {L"height", L"40"}, {L"maxheight", L"25"}, {L"maxwidth", L"20"}},
      {{L"width", L"30"}, {L"height", L"40"}, {L"maxheight", L"stretch"}}},
     {30, 85}},
    {"tile auto height", 100, Kind::kTile,
     {{L"width", L"100"}, {L"height", L"auto"}, {L"columns", L"3"}, {L"childmargin", L"4"},
      {L"padding", L"0,2,0,2"}},
     {{{L"height", L"20"}}, {{L"height", L"20"}}, {{L"height", L"20"}}, {{L"height", L"20"}},
      {{L"height", L"20"}}},
     {100, 48}},
    {"dpi 150 v auto", 150, Kind::kVertical, With(kAutoBox, {{L"padding", L"4,4,4,4"}}),
     {{{L"width", L"20"}, {L"height", L"10"}}}, {42, 27}},
    {"dpi 80 v auto", 80, Kind::kVertical, With(kAutoBox, {{L"padding", L"5,5,5,5"}}),
     {{{L"width", L"20"}, {L"height", L"10"}}}, {24, 16}},
};

TEST(Layouts, AutoSizeTable) {
  for (const EstimateCase& c : kEstimateCases) {
    ScopedDpiScale dpi(c.scale);
    std::unique_ptr<Box> box = MakeBox(c.kind);
    Apply(box.get(), c.boxAttributes);
    for (const Attributes& attributes : c.children) {
      Control* child = new Control();
      Apply(child, attributes);
      box->Add(child);
    }
    // The space offered is larger than any expected size, so it does not limit the result.
    const SIZE size = box->EstimateSize(SIZE{1000, 1000});
    EXPECT_EQ(c.expected.cx, size.cx) << c.name;
    EXPECT_EQ(c.expected.cy, size.cy) << c.name;
  }
}

// Checks that measuring and placing agree: the leaf of 30 x 10 plus 5 of padding on each side
// makes the inner box 40 x 20, and the leaf starts at (5, 5).
TEST(Layouts, AutoSizedBoxIsPlacedAtItsEstimate) {
  VBox root;
  VBox* inner = new VBox();
  Apply(inner, With(kAutoBox, {{L"padding", L"5,5,5,5"}}));
  Control* leaf = new Control();
  Apply(leaf, {{L"width", L"30"}, {L"height", L"10"}});
  inner->Add(leaf);
  root.Add(inner);
  root.SetPos(RECT{0, 0, 200, 200});
  EXPECT_EQ((RECT{0, 0, 40, 20}), inner->GetPos());
  EXPECT_EQ((RECT{5, 5, 35, 15}), leaf->GetPos());

  // Growing the leaf grows the auto-sized box on the next pass.
  leaf->SetAttribute(L"height", L"30");
  // The change on the leaf has marked its parent for measuring again. Without the mark the next
  // pass would use the cached 40 x 20.
  EXPECT_TRUE(inner->IsReEstimateSize());
  // The root gets the same rectangle as before, and the pass must still pick up the new leaf
  // height: 30 + 10 = 40.
  root.SetPos(RECT{0, 0, 200, 200});
  EXPECT_EQ((RECT{0, 0, 40, 40}), inner->GetPos());
}

TEST(Layouts, EstimateIsCachedUntilSomethingChanges) {
  VBox box;
  Apply(&box, kAutoBox);
  Control* child = new Control();
  Apply(child, {{L"width", L"30"}, {L"height", L"10"}});
  box.Add(child);
  EXPECT_EQ(10, box.EstimateSize(SIZE{100, 100}).cy);
  // Measuring clears the flag, and the result is kept until a child or the box changes.
  EXPECT_FALSE(box.IsReEstimateSize());
  child->SetFixedHeight(25);
  // Setting the height through the child's method marks the parent, so the caller need not tell
  // the box.
  EXPECT_TRUE(box.IsReEstimateSize());
  EXPECT_EQ(25, box.EstimateSize(SIZE{100, 100}).cy);
}

TEST(Layouts, ListOperations) {
  VBox box;
  Control* a = new Control();
  Control* b = new Control();
  Control* c = new Control();
  EXPECT_FALSE(box.Add(nullptr));
  EXPECT_TRUE(box.Add(a));
  EXPECT_TRUE(box.AddAt(b, 1));  // equal to the count: appends
  // A refused add leaves the control with the caller. That is why c can be added again on the next
  // line without being leaked or owned twice.
  EXPECT_FALSE(box.AddAt(c, 3));  // beyond the count
  // The order is now c, a, b.
  EXPECT_TRUE(box.AddAt(c, 0));
  EXPECT_EQ(3, box.GetCount());
  EXPECT_EQ(c, box.GetItemAt(0));
  EXPECT_EQ(nullptr, box.GetItemAt(-1));
  EXPECT_EQ(nullptr, box.GetItemAt(3));
  EXPECT_EQ(2, box.GetItemIndex(b));
  // Moves b to the front without deleting it: b, c, a. Valid positions run from 0 to the count
  // less one, so 3 is refused below.
  EXPECT_TRUE(box.SetItemIndex(b, 0));
  EXPECT_EQ(b, box.GetItemAt(0));
  EXPECT_FALSE(box.SetItemIndex(b, 3));
  EXPECT_FALSE(box.RemoveAt(5));
  // The pointer b dangles from here on and must not be used. c and a remain.
  EXPECT_TRUE(box.RemoveAt(0));  // deletes b
  EXPECT_EQ(2, box.GetCount());
  Control outsider;
  // The outsider lives on the stack. Remove must find that it is no child and leave it alone;
  // deleting it would be undefined behaviour.
  EXPECT_FALSE(box.Remove(&outsider));
  box.RemoveAll();
  EXPECT_EQ(0, box.GetCount());
}

TEST(Layouts, HitTestsWalkTopMostFirst) {
  Box box;
  box.SetAttribute(L"padding", L"2,2,2,2");
  // Neither child has a size, so both fill the box inside its padding, 2 to 98, and lie over each
  // other at (50, 50).
  Control* under = new Control();
  Control* over = new Control();
  box.Add(under);
  box.Add(over);
  box.SetPos(RECT{0, 0, 100, 100});
  // Accepts the first control it is offered, so the result shows which one the search reaches
  // first.
  auto hit = [](Control* control, LPVOID) { return control; };
  POINT point = {50, 50};
  const UINT flags = kFindVisible | kFindHitTest | kFindTopFirst;
  EXPECT_EQ(over, box.FindControl(hit, &point, flags));
  // Without kFindTopFirst the children are walked in the order they were added, so the lower one
  // answers.
  EXPECT_EQ(under, box.FindControl(hit, &point, kFindVisible | kFindHitTest));
  // A control that takes no mouse input lets the hit fall through to the one beneath it.
  over->SetMouseEnabled(false);
  EXPECT_EQ(under, box.FindControl(hit, &point, flags));
  // "mousechild" false: the box itself answers.
  box.SetAttribute(L"mousechild", L"false");
  EXPECT_EQ(&box, box.FindControl(hit, &point, flags));
  POINT outside = {150, 50};
  // The point lies right of the box, so not even the box answers.
  EXPECT_EQ(nullptr, box.FindControl(hit, &outside, flags));
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// The smallest control that counts as a list item: a plain Control with the list item interface
// added and nothing overridden.
class SelectableItem : public Control, public SelectableListItem {};

TEST(Layouts, FindSelectableSkipsPlainHiddenAndDisabledChildren) {
  VBox box;
  // With no children there is no index to clamp to, and the answer is -1.
  EXPECT_EQ(-1, box.FindSelectable(0, true));
  box.Add(new Control());         // 0: not a list item
  auto* disabled = new SelectableItem();
  disabled->SetEnabled(false);
  box.Add(disabled);              // 1
  box.Add(new SelectableItem());  // 2
  box.Add(new Control());         // 3
  auto* last = new SelectableItem();
  box.Add(last);                  // 4
  EXPECT_EQ(2, box.FindSelectable(0, true));
  // The start index itself is tested first. 3 is a plain control, so the search moves on to 4.
  EXPECT_EQ(4, box.FindSelectable(3, true));
  EXPECT_EQ(2, box.FindSelectable(3, false));
  EXPECT_EQ(2, box.FindSelectable(1, false));  // none backward: first forward
  EXPECT_EQ(4, box.FindSelectable(99, true));  // clamped to the last
  last->SetVisible(false);
  // The forward search does not turn back: item 2 could be selected but lies before the start, so
  // the result is -1.
  EXPECT_EQ(-1, box.FindSelectable(3, true));
}

}  // namespace
}  // namespace ui

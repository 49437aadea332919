/*
 * Feeds attribute text to controls and checks the resulting state, from the integer list parser up
 * to whole attribute lists and named classes. A list or class is split into single attributes,
 * which set the same properties as direct SetAttribute calls. The later tests attach controls to a
 * fake window, which supplies class definitions and records focus, hover and destroyed controls.
 * Those tests need the host to outlive the control, so it is declared first.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/core/tree/fake_host.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"

namespace ui {
namespace {

using test::FakeHost;
using test::ScopedDpiScale;

TEST(AttributeParsing, IntegerListsStayInsideTheValue) {
  const struct {
    std::wstring value;
    int expected[4];
  } cases[] = {
      {L"1,2,3,4", {1, 2, 3, 4}},
      {L"1 2 3 4", {1, 2, 3, 4}},
      {L"5", {5, 0, 0, 0}},
      {L"5,", {5, 0, 0, 0}},
      {L"", {0, 0, 0, 0}},
      // A non-number reads as 0 and the next number starts one character on.
      {L"-3,x,7,8", {-3, 0, 0, 7}},
      {L"1,2,3,4,5,6", {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    // The 9s make untouched places visible: the parser has to write 0 into those the text does not
    // fill.
    int out[4] = {9, 9, 9, 9};
    ParseIntList(c.value, out, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.expected[i], out[i]) << c.value.size() << " #" << i;
  }
  // A value whose characters end right after a number: the scan must stop
  // at the value's end even when memory after it is not a terminator.
  std::wstring buffer = L"12,34XXXXXXXX";
  const std::wstring shortValue = buffer.substr(0, 2);  // "12"
  // The array is left uninitialised, so the 0 expected in out[1] has to come from the parser.
  int out[4];
  ParseIntList(shortValue, out, 4);
  EXPECT_EQ(12, out[0]);
  EXPECT_EQ(0, out[1]);
}

TEST(ControlAttributes, SizesAndMargins) {
  ScopedDpiScale dpi(80);
  Control control;
  control.SetAttribute(L"margin", L"5");
  // At 80 percent scale 5 becomes 4. A single number sets just the left side, as the missing ones
  // read as 0.
  EXPECT_EQ((RECT{4, 0, 0, 0}), control.GetMargin());
  control.SetAttribute(L"width", L"auto");
  EXPECT_EQ(kSizeAuto, control.GetFixedWidth());
  control.SetAttribute(L"width", L"-7");
  // A negative width falls back to auto instead of being stored or scaled, whereas the height of
  // 20 below is scaled to 16.
  EXPECT_EQ(kSizeAuto, control.GetFixedWidth());
  control.SetAttribute(L"height", L"20");
  EXPECT_EQ(16, control.GetFixedHeight());
  control.SetAttribute(L"maxheight", L"stretch");
  EXPECT_EQ(kSizeStretch, control.GetMaxHeight());
}

TEST(ControlAttributes, BorderSizes) {
  Control control;
  control.SetAttribute(L"bordersize", L"2");
  EXPECT_EQ(2, control.GetBorderSize());
  control.SetAttribute(L"bordersize", L"1,0,0,1");
  // Four numbers set the side borders and leave the uniform size of 2 alone. A single number does
  // the reverse job as well: it sets the uniform size and clears the sides.
  EXPECT_EQ(2, control.GetBorderSize());
  EXPECT_EQ((RECT{1, 0, 0, 1}), control.GetSideBorderSize());
  control.SetAttribute(L"bordersize", L"3");
  EXPECT_EQ((RECT{0, 0, 0, 0}), control.GetSideBorderSize());
  control.SetAttribute(L"rectangeround", L"8,8");
  EXPECT_EQ(8, control.GetCornerRadius());
}

TEST(ControlAttributes, FlagsAndOddValues) {
  Control control;
  control.SetAttribute(L"nofocus", L"false");  // any value turns focus off
  EXPECT_TRUE(control.IsNoFocus());
  control.SetAttribute(L"alpha", L"true");  // not a number: 0
  EXPECT_EQ(0, control.GetAlpha());
  control.SetAttribute(L"enabled", L"TRUE");  // only "true" is true
  EXPECT_FALSE(control.IsEnabled());
  control.SetAttribute(L"halign", L"middle");  // unknown value: unchanged
  EXPECT_EQ(kHorAlignLeft, control.GetHorAlignType());
  control.SetAttribute(L"tooltiptext", L"one<n>two");
  EXPECT_EQ(L"one\r\ntwo", control.GetToolTipText());
  control.SetAttribute(L"bkcolor", L"  white");
  EXPECT_EQ(L"white", control.GetBkColor());
  control.SetAttribute(L"state", L"hot");
  EXPECT_EQ(kControlStateHot, control.GetState());
  // Setting the state by attribute puts the hot alpha at its end value directly, without running a
  // fade.
  EXPECT_EQ(255, control.GetHotAlpha());
  control.SetAttribute(L"no-such-attribute", L"x");  // logged, nothing else
}

TEST(ControlAttributes, AttributeListsNeedExactlyOneBlank) {
  Control control;
  control.ApplyAttributeList(L"name=\"a\" dataid=\"b\" tooltiptext=\"c\"");
  EXPECT_EQ(L"a", control.GetName());
  EXPECT_EQ(L"b", control.GetDataID());
  EXPECT_EQ(L"c", control.GetToolTipText());

  Control twoBlanks;
  // Parsing stops at the second blank. What was applied before the error stays, so the name is set
  // and dataid is not.
  twoBlanks.ApplyAttributeList(L"name=\"a\"  dataid=\"b\"");
  EXPECT_EQ(L"a", twoBlanks.GetName());
  EXPECT_EQ(L"", twoBlanks.GetDataID());

  Control broken;
  // The missing quotes end the parsing, so the well-formed tooltiptext after them is lost too.
  broken.ApplyAttributeList(L"name=\"a\" dataid=b tooltiptext=\"c\"");
  EXPECT_EQ(L"a", broken.GetName());
  EXPECT_EQ(L"", broken.GetDataID());
  EXPECT_EQ(L"", broken.GetToolTipText());

  Control unterminated;
  unterminated.ApplyAttributeList(L"name=\"abc");
  EXPECT_EQ(L"", unterminated.GetName());
}

TEST(ControlAttributes, ClassesComeFromGlobalThenWindowTables) {
  GlobalResources::AddClass(L"tree_test_global", L"dataid=\"global\" width=\"40\"");
  FakeHost host;
  host.mClasses[L"tree_test_window"] = L"tooltiptext=\"window\"";
  Control control;
  control.SetWindow(&host, nullptr, false);
  // Unlike attribute lists, class lists tolerate two blanks in a row. The unknown last name is
  // skipped without undoing the classes before it.
  control.SetAttribute(L"class", L"tree_test_global  tree_test_window tree_test_missing");
  EXPECT_EQ(L"global", control.GetDataID());
  EXPECT_EQ(40, control.GetFixedWidth());
  EXPECT_EQ(L"window", control.GetToolTipText());
  control.SetWindow(nullptr, nullptr, false);
}

TEST(ControlAttributes, VisibilityClearsTheWindowFocus) {
  FakeHost host;
  Control control;
  control.SetWindow(&host, nullptr, false);
  control.SetFocus();
  EXPECT_EQ(&control, host.mFocus);
  control.SetVisible(false);
  EXPECT_EQ(nullptr, host.mFocus);
  // The control is shown again first, so that the refusal below comes from SetNoFocus and not from
  // being hidden.
  control.SetVisible(true);
  control.SetNoFocus();
  control.SetFocus();
  EXPECT_EQ(nullptr, host.mFocus);
  control.SetWindow(nullptr, nullptr, false);
}

TEST(ControlAttributes, DestroyedControlIsForgottenByItsWindow) {
  FakeHost host;
  // Created with new so that it can be destroyed while the host is still there to be inspected.
  auto* control = new Control();
  control->SetWindow(&host, nullptr, false);
  host.mHover = control;
  delete control;
  EXPECT_EQ(1, host.mForgetCount);
  EXPECT_EQ(nullptr, host.mHover);
}

}  // namespace
}  // namespace ui

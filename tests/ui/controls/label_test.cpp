// Labels and buttons: text resolution, attributes, size estimates, painted
// text and the button's activation.
#include <gtest/gtest.h>

#include <string>

#include "base/string_util.h"
#include "tests/ui/controls/controls_test_support.h"
#include "tests/ui/core/render/gdiplus_call_count.h"
#include "tests/ui/core/render/hinted_text_measure.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/core/animation_manager.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/text_layout_cache.h"

namespace ui {
namespace {

using test::CountColoured;
using test::Deliver;
using test::EventLog;
using test::FakeHost;
using test::MakeContext;
using test::PressKey;

class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestClock().Reset();
    const std::string lines = "STRID_CONTROLS_TEST_HELLO = Hello\nSTRID_CONTROLS_TEST_BREAK = a\\nb\n";
    LangStringTable::Instance().LoadFromBytes(lines.data(), lines.size());
  }
};

TEST_F(LabelTest, TextResolution) {
  struct Case {
    const wchar_t* text;
    const wchar_t* id;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"literal", L"", L"literal"},
      {L"literal", L"STRID_NULL", L""},
      {L"literal", L"STRID_CONTROLS_TEST_UNKNOWN", L"literal"},
      {L"literal", L"STRID_CONTROLS_TEST_HELLO", L"Hello"},
      {L"", L"STRID_CONTROLS_TEST_BREAK", L"a\nb"},
  };
  for (const Case& c : cases) {
    Label label;
    label.SetText(c.text);
    label.SetTextId(c.id);
    EXPECT_EQ(label.GetText(), c.shown) << c.text << " / " << c.id;
  }
  Label label;
  label.SetUTF8Text("\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(label.GetText(), L"\u4F60\u597D");
  EXPECT_EQ(label.GetUTF8Text(), "\xE4\xBD\xA0\xE5\xA5\xBD");
  label.SetUTF8TextId("STRID_CONTROLS_TEST_HELLO");
  EXPECT_EQ(label.GetText(), L"Hello");
}

TEST_F(LabelTest, DefaultsOfTheFourKinds) {
  Label label;
  LabelBox labelBox;
  Button button;
  ButtonBox buttonBox;
  EXPECT_EQ(label.GetFixedWidth(), kSizeAuto);
  EXPECT_EQ(label.GetFixedHeight(), kSizeAuto);
  EXPECT_EQ(labelBox.GetFixedWidth(), kSizeStretch);
  EXPECT_EQ(labelBox.GetFixedHeight(), kSizeStretch);
  EXPECT_EQ(button.GetFixedWidth(), kSizeAuto);
  EXPECT_EQ(buttonBox.GetFixedHeight(), kSizeStretch);
  EXPECT_EQ(label.GetTextStyle(), 0x8120u);
  EXPECT_EQ(labelBox.GetTextStyle(), 0x8120u);
  EXPECT_EQ(button.GetTextStyle(), 0x8125u);
  EXPECT_EQ(buttonBox.GetTextStyle(), 0x8125u);
  EXPECT_EQ(label.GetStateTextColor(kControlStateNormal), L"textdefaultcolor");
  EXPECT_EQ(label.GetStateTextColor(kControlStateDisabled), L"textdefaultdisablecolor");
  EXPECT_EQ(label.GetStateTextColor(kControlStateHot), L"");
}

TEST_F(LabelTest, AlignWordsChangeTheTextStyle) {
  struct Case {
    UINT before;
    const wchar_t* value;
    UINT after;
  };
  const UINT base = kLabelTextStyle;  // single line, no clip, end ellipsis
  const Case cases[] = {
      {base, L"center", base | DT_CENTER},
      {base | DT_RIGHT, L"center", base | DT_CENTER},
      {base, L"vcenter", base | DT_CENTER | DT_VCENTER},
      {base | DT_CENTER | DT_VCENTER, L"left", DT_NOCLIP | DT_END_ELLIPSIS},
      {base | DT_CENTER, L"right", DT_NOCLIP | DT_END_ELLIPSIS | DT_RIGHT},
      {DT_NOCLIP | DT_VCENTER | DT_BOTTOM, L"top", DT_NOCLIP | DT_SINGLELINE},
      {base | DT_VCENTER, L"bottom", base | DT_BOTTOM},
      // Two words apply both changes in the fixed order: left, then vcenter.
      {base, L"left vcenter", DT_NOCLIP | DT_END_ELLIPSIS | DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {base, L"middle", base},
      {base, L"", base},
  };
  for (const Case& c : cases) {
    Label label;
    label.SetTextStyle(c.before);
    label.SetAttribute(L"align", c.value);
    EXPECT_EQ(label.GetTextStyle(), c.after) << c.value;
  }
}

TEST_F(LabelTest, AttributeTable) {
  Label label;
  label.SetAttribute(L"endellipsis", L"false");
  EXPECT_EQ(label.GetTextStyle() & DT_END_ELLIPSIS, 0u);
  label.SetAttribute(L"endellipsis", L"true");
  EXPECT_NE(label.GetTextStyle() & DT_END_ELLIPSIS, 0u);
  label.SetAttribute(L"linelimit", L"true");
  EXPECT_TRUE(label.IsLineLimit());
  label.SetAttribute(L"linelimit", L"TRUE");  // only the exact "true" is true
  EXPECT_FALSE(label.IsLineLimit());
  label.SetAttribute(L"singleline", L"false");
  EXPECT_FALSE(label.IsSingleLine());
  label.SetAttribute(L"text", L"abc");
  EXPECT_EQ(label.GetText(), L"abc");
  label.SetAttribute(L"textid", L"STRID_CONTROLS_TEST_HELLO");
  EXPECT_EQ(label.GetText(), L"Hello");
  label.SetAttribute(L"font", L"system_14");
  EXPECT_EQ(label.GetFont(), L"system_14");
  label.SetAttribute(L"normaltextcolor", test::kRedName);
  label.SetAttribute(L"pushedtextcolor", test::kGreenName);
  label.SetAttribute(L"disabledtextcolor", test::kBlueName);
  EXPECT_EQ(label.GetStateTextColor(kControlStateNormal), test::kRedName);
  EXPECT_EQ(label.GetStateTextColor(kControlStatePushed), test::kGreenName);
  EXPECT_EQ(label.GetStateTextColor(kControlStateDisabled), test::kBlueName);
  EXPECT_FALSE(label.HasHotState());
  EXPECT_EQ(label.GetAnimationManager().GetAnimationPlayer(kAnimationHot), nullptr);
  label.SetAttribute(L"hottextcolor", test::kGreenName);
  EXPECT_TRUE(label.HasHotState());
  EXPECT_NE(label.GetAnimationManager().GetAnimationPlayer(kAnimationHot), nullptr)
      << "a hot text colour switches the hover fade on";
  // Names the label does not know reach the control.
  label.SetAttribute(L"name", L"label_name");
  EXPECT_EQ(label.GetName(), L"label_name");
}

TEST_F(LabelTest, TextPaddingReadsAtMostFourNumbersWithinTheValue) {
  struct Case {
    const wchar_t* value;
    RECT expected;
  };
  const Case cases[] = {
      {L"1,2,3,4", {1, 2, 3, 4}},
      {L"10,20", {10, 20, 0, 0}},
      {L"7", {7, 0, 0, 0}},
      {L"", {0, 0, 0, 0}},
      {L"5,", {5, 0, 0, 0}},
      {L"1,2,3,4,5,6", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Label label;
    label.SetAttribute(L"textpadding", c.value);
    EXPECT_EQ(label.GetTextPadding(), c.expected) << c.value;
  }
  test::ScopedDpiScale scale(150);
  Label scaled;
  scaled.SetAttribute(L"textpadding", L"4,2,8,6");
  EXPECT_EQ(scaled.GetTextPadding(), (RECT{6, 3, 12, 9}));
}

TEST_F(LabelTest, SettingTheSameTextTwiceArrangesOnce) {
  FakeHost host;
  Box root;
  root.SetFixedWidth(200);
  root.SetFixedHeight(100);
  host.mRoot = &root;
  root.SetWindow(&host, nullptr, false);
  auto* label = new Label();
  root.Add(label);
  root.SetPos(RECT{0, 0, 200, 100});
  const int before = host.mArrangeNeededCount;
  label->SetText(L"once");
  const int afterFirst = host.mArrangeNeededCount;
  EXPECT_GT(afterFirst, before);
  label->SetText(L"once");
  EXPECT_EQ(host.mArrangeNeededCount, afterFirst);

  // A fixed-size label repaints instead of arranging.
  auto* fixed = new Label();
  fixed->SetFixedWidth(50);
  fixed->SetFixedHeight(20);
  root.Add(fixed);
  root.SetPos(RECT{0, 0, 200, 99});
  const int arranged = host.mArrangeNeededCount;
  host.mInvalidated.clear();
  fixed->SetText(L"x");
  EXPECT_EQ(host.mArrangeNeededCount, arranged);
  EXPECT_EQ(host.mInvalidated.size(), 1u);
  fixed->SetText(L"x");
  EXPECT_EQ(host.mInvalidated.size(), 1u);
}

TEST_F(LabelTest, AutoWidthFollowsTheTextAndThePadding) {
  Label label;
  label.SetFont(test::kTestFont);
  EXPECT_EQ(label.EstimateSize(SIZE{500, 500}).cx, 0) << "no text, no width";
  label.SetText(L"Hello");
  const SIZE plain = label.EstimateSize(SIZE{500, 500});
  EXPECT_GT(plain.cx, 20);
  EXPECT_GT(plain.cy, 10);
  label.SetAttribute(L"textpadding", L"5,3,7,4");
  const SIZE padded = label.EstimateSize(SIZE{500, 500});
  EXPECT_EQ(padded.cx, plain.cx + 12);
  EXPECT_EQ(padded.cy, plain.cy + 7);
  // Fixed width, auto height: the height of the text.
  label.SetFixedWidth(300);
  const SIZE fixedWidth = label.EstimateSize(SIZE{500, 500});
  EXPECT_EQ(fixedWidth.cx, 300);
  EXPECT_EQ(fixedWidth.cy, padded.cy);
}

TEST_F(LabelTest, WrappingLabelOfFreeWidthIsMeasuredAtTheOfferedWidth) {
  const std::wstring text = L"one two three four five six seven eight nine ten";
  Label wrapping;
  wrapping.SetFont(test::kTestFont);
  wrapping.SetAttribute(L"singleline", L"false");
  wrapping.SetAttribute(L"maxwidth", L"stretch");
  wrapping.SetText(text);
  bool reEstimate = false;
  const SIZE wrapped = wrapping.EstimateText(SIZE{120, 1000}, &reEstimate);
  EXPECT_TRUE(reEstimate);
  EXPECT_EQ(wrapped.cx, 120);
  EXPECT_GT(wrapped.cy, 40) << "several lines";

  // With any other maximum width the text is measured once, on one line of
  // its own width.
  Label unbounded;
  unbounded.SetFont(test::kTestFont);
  unbounded.SetAttribute(L"singleline", L"false");
  unbounded.SetText(text);
  reEstimate = false;
  const SIZE wide = unbounded.EstimateText(SIZE{120, 1000}, &reEstimate);
  EXPECT_FALSE(reEstimate);
  EXPECT_GT(wide.cx, 120);
  EXPECT_LT(wide.cy, wrapped.cy);

  // A maximum width of its own: wrapped at it, as high as its lines.
  Label capped;
  capped.SetFont(test::kTestFont);
  capped.SetAttribute(L"singleline", L"false");
  capped.SetAttribute(L"maxwidth", L"100");
  capped.SetText(text);
  const SIZE lines = capped.EstimateText(SIZE{500, 1000}, nullptr);
  EXPECT_LE(lines.cx, ui::ScaleDpi(100));
  EXPECT_GT(lines.cy, 2 * wide.cy) << "several lines";
  // As wide as its widest line, not as its maximum: what follows it (a
  // switch beside its caption) keeps the same gap in every language.
  const std::wstring word = L"wwwwww";
  const RECT oneWord = MeasureControlText(&capped, word, test::kTestFont, DT_SINGLELINE, -1);
  const int wordWidth = oneWord.right - oneWord.left;
  Label twoWords;
  twoWords.SetFont(test::kTestFont);
  twoWords.SetAttribute(L"singleline", L"false");
  twoWords.SetMaxWidth(wordWidth * 3 / 2);
  twoWords.SetText(word + L" " + word);
  const SIZE two = twoWords.EstimateText(SIZE{500, 1000}, nullptr);
  EXPECT_NEAR(two.cx, wordWidth, 2);
  EXPECT_GT(two.cy, oneWord.bottom - oneWord.top) << "two lines";

  // No width offered at all: nothing to wrap into, the size stays positive.
  reEstimate = false;
  const SIZE none = wrapping.EstimateText(SIZE{0, 1000}, &reEstimate);
  EXPECT_TRUE(reEstimate);
  EXPECT_GT(none.cx, 0);
  EXPECT_GT(none.cy, 0);
}

// Paints a control alone into a fresh 120 x 40 context.
std::unique_ptr<IRenderContext> PaintAlone(Control& control) {
  auto render = MakeContext(120, 40);
  control.SetPos(RECT{0, 0, 120, 40});
  control.AlphaPaint(render.get(), RECT{0, 0, 120, 40});
  return render;
}

class LabelPaintTest : public LabelTest {
 protected:
  static void Prepare(Label& label) {
    label.SetFont(test::kTestFont);
    label.SetText(test::kBlockGlyph);
    label.SetAttribute(L"normaltextcolor", test::kBlueName);
  }
};

TEST_F(LabelPaintTest, TextIsDrawnInTheNormalColourInsideThePadding) {
  Label label;
  Prepare(label);
  label.SetAttribute(L"align", L"left");
  label.SetAttribute(L"textpadding", L"60,0,0,0");
  auto render = PaintAlone(label);
  EXPECT_GT(CountColoured(render.get(), RECT{60, 0, 120, 40}, test::kBlue), 30);
  // Glyph edges may bleed a pixel or two; the text itself starts at the padding.
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 0, 57, 40}), 0) << "left of the padding";
  EXPECT_EQ(CountColoured(render.get(), RECT{0, 0, 120, 40}, test::kRed), 0);
}

TEST_F(LabelPaintTest, EmptyTextAndStrIdNullPaintNothing) {
  Label label;
  Prepare(label);
  label.SetTextId(L"STRID_NULL");
  auto render = PaintAlone(label);
  EXPECT_EQ(test::CountPainted(render.get(), RECT{0, 0, 120, 40}), 0);
}

TEST_F(LabelPaintTest, StateColourFallbacks) {
  struct Case {
    ControlStateType state;
    const wchar_t* hot;
    const wchar_t* pushed;
    uint32_t expected;
  };
  const Case cases[] = {
      {kControlStatePushed, test::kRedName, L"", test::kRed},     // pushed -> hot
      {kControlStatePushed, L"", L"", test::kBlue},               // pushed -> hot -> normal
      {kControlStatePushed, test::kRedName, test::kGreenName, test::kGreen},
      {kControlStateHot, L"", L"", test::kBlue},
  };
  for (const Case& c : cases) {
    Label label;
    Prepare(label);
    if (*c.hot) label.SetAttribute(L"hottextcolor", c.hot);
    if (*c.pushed) label.SetAttribute(L"pushedtextcolor", c.pushed);
    label.SetState(c.state);
    // A press follows the hover, whose fade has brought the hot alpha up.
    label.SetHotAlpha(255);
    auto render = PaintAlone(label);
    EXPECT_GT(CountColoured(render.get(), RECT{0, 0, 120, 40}, c.expected), 30)
        << "state " << c.state << " hot '" << c.hot << "' pushed '" << c.pushed << "'";
  }
  // Disabled without a disabled colour: the normal one.
  Label disabled;
  Prepare(disabled);
  disabled.SetAttribute(L"disabledtextcolor", L"");
  disabled.SetEnabled(false);
  auto render = PaintAlone(disabled);
  EXPECT_GT(CountColoured(render.get(), RECT{0, 0, 120, 40}, test::kBlue), 30);
}

TEST_F(LabelPaintTest, HotFadeBlendsTheHotTextOverTheNormalText) {
  Label label;
  Prepare(label);
  label.SetAttribute(L"hottextcolor", test::kRedName);
  label.SetAttribute(L"align", L"vcenter");

  // Not hot yet: only the normal text.
  auto normal = PaintAlone(label);
  const RECT all = {0, 0, 120, 40};
  const int blue = CountColoured(normal.get(), all, test::kBlue);
  EXPECT_GT(blue, 30);
  EXPECT_EQ(CountColoured(normal.get(), all, test::kRed), 0);

  // Mouse in: the state turns hot and the fade raises the hot alpha; half
  // way, the glyph's centre mixes red over blue.
  FakeHost host;
  label.SetWindow(&host, nullptr, false);
  Deliver(&label, kEventMouseEnter);
  EXPECT_EQ(label.GetState(), kControlStateHot);
  label.SetHotAlpha(128);
  auto half = PaintAlone(label);
  const RECT glyph = test::PaintedBounds(half.get());
  const uint32_t centre =
      test::PixelAt(half.get(), (glyph.left + glyph.right) / 2, (glyph.top + glyph.bottom) / 2);
  EXPECT_GT(test::RedOf(centre), 100u);
  EXPECT_GT(test::BlueOf(centre), 100u);

  // At full hot alpha the hot colour covers the normal one.
  label.SetHotAlpha(255);
  auto hot = PaintAlone(label);
  EXPECT_GT(CountColoured(hot.get(), all, test::kRed), 30);
  EXPECT_EQ(CountColoured(hot.get(), all, test::kBlue), 0);
  label.SetWindow(nullptr, nullptr, false);
}

// A name label's layout pass measures its text, its first paint measures
// whether the line fits (and where to cut it when it does not), and the
// frames of a hover fade after that nothing: each frame draws the text
// twice, normal and hot.
TEST_F(LabelPaintTest, AHoverFadeOfANameMeasuresNothing) {
  test::GdiplusCallCount calls;
  ASSERT_TRUE(calls.Hooked()) << "the executable imports no GdipMeasureString";
  struct Case {
    const wchar_t* name;
    int firstPaintAtMost;
  };
  const Case cases[] = {
      {L"Room 3", 1},
      // The line, the ellipsis, a halving of its 25 characters, the space
      // before the ellipsis dropped.
      {L"Meeting Room 3, east wing", 1 + 1 + 5 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name " << nbase::WideToUtf8(c.name));
    Label label;
    Prepare(label);
    label.SetText(c.name);
    label.SetAttribute(L"singleline", L"true");
    label.SetAttribute(L"endellipsis", L"true");
    label.SetAttribute(L"hottextcolor", test::kRedName);
    label.EstimateText(SIZE{120, 40}, nullptr);
    FakeHost host;
    label.SetWindow(&host, nullptr, false);
    Deliver(&label, kEventMouseEnter);
    calls.Restart();
    PaintAlone(label);
    EXPECT_LE(calls.Measures(), c.firstPaintAtMost) << "the first paint";
    calls.Restart();
    for (int alpha : {64, 128, 192, 255}) {
      label.SetHotAlpha(alpha);
      PaintAlone(label);
    }
    EXPECT_EQ(calls.Measures(), 0) << "the fade's frames";
    label.SetWindow(nullptr, nullptr, false);
  }
}

// The bands of painted rows of a context, top to bottom: one per line of
// text (the test font's lines leave empty rows between them).
int PaintedLines(IRenderContext* render) {
  int lines = 0;
  bool inLine = false;
  for (int y = 0; y < render->GetHeight(); ++y) {
    const bool painted = test::CountPainted(render, RECT{0, y, render->GetWidth(), y + 1}) > 0;
    if (painted && !inLine) ++lines;
    inLine = painted;
  }
  return lines;
}

// A wrapping label whose width leaves its first line just room for its
// first words: the layout gives it the height of the lines its paint then
// draws. Windows measures a grid-fitted text wider than an antialiased one
// (the stand-in does so here): measured under one hint and drawn under
// another, the first line's last word would be measured onto the next line,
// the label made a line too high (or, the other way round, cut).
TEST_F(LabelPaintTest, AWrappedLabelIsDrawnInTheLinesItWasMeasuredIn) {
  test::HintedTextMeasure windows;
  ASSERT_TRUE(windows.Hooked()) << "the executable imports no GdipMeasureString";
  TextLayoutCache::Get().Clear();
  const std::wstring first = L"one two three";
  // The first words' width as drawn on one line, the width a few pixels
  // more: they fit, and the next word does not.
  Label line;
  Prepare(line);
  line.SetText(first);
  line.SetAttribute(L"singleline", L"true");
  auto wide = MakeContext(400, 40);
  line.SetPos(RECT{0, 0, 400, 40});
  line.AlphaPaint(wide.get(), RECT{0, 0, 400, 40});
  const int width = test::PaintedBounds(wide.get()).right + 3;
  const RECT oneLine = MeasureControlText(&line, first, test::kTestFont, DT_SINGLELINE, -1);
  const int lineHeight = oneLine.bottom - oneLine.top;
  ASSERT_GT(lineHeight, 10);

  for (const wchar_t* rest : {L" four five", L" four five six seven"}) {
    SCOPED_TRACE(testing::Message() << "text " << nbase::WideToUtf8(first + rest));
    Label label;
    Prepare(label);
    label.SetAttribute(L"singleline", L"false");
    label.SetFixedWidth(width);
    label.SetText(first + rest);
    const SIZE size = label.EstimateText(SIZE{width, 400}, nullptr);
    const int measuredLines = (size.cy + lineHeight / 2) / lineHeight;
    auto render = MakeContext(width, 200);
    label.SetPos(RECT{0, 0, width, 200});
    label.AlphaPaint(render.get(), RECT{0, 0, width, 200});
    const int drawnLines = PaintedLines(render.get());
    EXPECT_GE(drawnLines, 2) << "wrapped";
    EXPECT_EQ(measuredLines, drawnLines) << "measured " << size.cy << " px high, lines of " << lineHeight;
  }
}

// A button in a box, both in a fake window.
class ButtonTest : public LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    mRoot = std::make_unique<Box>();
    mHost.mRoot = mRoot.get();
    mRoot->SetWindow(&mHost, nullptr, false);
    mButton = new Button();
    mButton->SetFixedWidth(50);
    mButton->SetFixedHeight(20);
    mRoot->Add(mButton);
    mRoot->SetPos(RECT{0, 0, 100, 100});
    mClicks.Watch(mButton, kEventClick);
  }
  void TearDown() override {
    mRoot.reset();
    mHost.FlushDeferred();
  }

  FakeHost mHost;
  EventLog mClicks;
  std::unique_ptr<Box> mRoot;
  Button* mButton = nullptr;
};

TEST_F(ButtonTest, SpaceAndEnterFireOneClick) {
  PressKey(mButton, VK_SPACE);
  EXPECT_EQ(mClicks.Count(kEventClick, mButton), 1);
  PressKey(mButton, VK_RETURN);
  EXPECT_EQ(mClicks.Count(kEventClick, mButton), 2);
  PressKey(mButton, L'A');
  EXPECT_EQ(mClicks.Count(kEventClick), 2);
}

TEST_F(ButtonTest, NoClickWhenDisabledHiddenOrKeyboardOff) {
  mButton->SetEnabled(false);
  PressKey(mButton, VK_SPACE);
  mButton->SetEnabled(true);
  mButton->SetKeyboardEnabled(false);
  PressKey(mButton, VK_RETURN);
  EXPECT_FALSE(mButton->IsAllowTabStop());
  mButton->SetKeyboardEnabled(true);
  EXPECT_TRUE(mButton->IsAllowTabStop());
  mButton->SetVisible(false);
  PressKey(mButton, VK_SPACE);
  EXPECT_EQ(mClicks.Count(kEventClick), 0);
}

TEST_F(ButtonTest, MouseClickInsideActivatesOutsideDoesNot) {
  Deliver(mButton, kEventButtonDown, 0, POINT{10, 10});
  EXPECT_EQ(mButton->GetState(), kControlStatePushed);
  Deliver(mButton, kEventButtonUp, 0, POINT{10, 10});
  EXPECT_EQ(mClicks.Count(kEventClick), 1);
  Deliver(mButton, kEventButtonDown, 0, POINT{10, 10});
  Deliver(mButton, kEventButtonUp, 0, POINT{90, 90});
  EXPECT_EQ(mClicks.Count(kEventClick), 1);
  EXPECT_EQ(mButton->GetState(), kControlStateNormal);
}

TEST_F(ButtonTest, MouseOffPassesMouseEventsToTheParent) {
  mButton->SetAttribute(L"mouse", L"false");
  EventLog parentLog;
  mRoot->AddBubbledEventHandler(kEventButtonDown, [&](EventArgs* args) {
    parentLog.entries.push_back({args->mType, args->mSender, 0, 0});
    return true;
  });
  Deliver(mButton, kEventButtonDown, 0, POINT{10, 10});
  EXPECT_EQ(parentLog.Count(kEventButtonDown, mButton), 1);
  EXPECT_EQ(mButton->GetState(), kControlStateNormal);
  EXPECT_EQ(mRoot->GetState(), kControlStatePushed) << "the press acts on the parent";
  Deliver(mButton, kEventButtonUp, 0, POINT{10, 10});
  EXPECT_EQ(mClicks.Count(kEventClick), 0);
}

TEST_F(ButtonTest, ContextMenuEventOnlyWhenTheMenuIsUsed) {
  EventLog menus;
  menus.Watch(mButton, kEventMenu);
  Deliver(mButton, kEventInternalMenu, 7);
  EXPECT_EQ(menus.Count(kEventMenu), 0);
  mButton->SetAttribute(L"menu", L"true");
  Deliver(mButton, kEventInternalMenu, 7);
  ASSERT_EQ(menus.Count(kEventMenu, mButton), 1);
  EXPECT_EQ(menus.entries[0].wParam, 7u);
}

TEST_F(ButtonTest, ButtonBoxClicksLikeAButton) {
  auto* box = new ButtonBox();
  box->SetFixedWidth(40);
  box->SetFixedHeight(40);
  mRoot->Add(box);
  EventLog clicks;
  clicks.Watch(box, kEventClick);
  PressKey(box, VK_SPACE);
  EXPECT_EQ(clicks.Count(kEventClick, box), 1);
}

}  // namespace
}  // namespace ui

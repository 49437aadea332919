// Check boxes: selection, events, attributes and painting while selected.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/controls/controls_test_support.h"
#include "ui/controls/check_box.h"
#include "ui/core/image.h"

namespace ui {
namespace {

using test::CountColoured;
using test::EventLog;
using test::FakeHost;
using test::MakeContext;

// A check box in a box of a fake window.
class CheckBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestClock().Reset();
    mRoot = std::make_unique<Box>();
    mHost.mRoot = mRoot.get();
    mRoot->SetWindow(&mHost, nullptr, false);
    mCheck = new CheckBox();
    mRoot->Add(mCheck);
    mLog.Watch(mCheck, kEventAll);
  }
  void TearDown() override { mRoot.reset(); }

  FakeHost mHost;
  EventLog mLog;
  std::unique_ptr<Box> mRoot;
  CheckBox* mCheck = nullptr;
};

TEST_F(CheckBoxTest, ActivationTogglesWithSelectThenUnselectAndNoClick) {
  mCheck->Activate();
  EXPECT_TRUE(mCheck->IsSelected());
  mCheck->Activate();
  EXPECT_FALSE(mCheck->IsSelected());
  ASSERT_EQ(mLog.entries.size(), 2u);
  EXPECT_EQ(mLog.entries[0].type, kEventSelect);
  EXPECT_EQ(mLog.entries[1].type, kEventUnselect);
  EXPECT_EQ(mLog.Count(kEventClick), 0);
}

TEST_F(CheckBoxTest, SpaceTogglesTheCheckBox) {
  test::PressKey(mCheck, VK_SPACE);
  EXPECT_TRUE(mCheck->IsSelected());
  EXPECT_EQ(mLog.Count(kEventSelect, mCheck), 1);
}

TEST_F(CheckBoxTest, QuietSelectionAndRepeatedValues) {
  mHost.mInvalidated.clear();
  mRoot->SetPos(RECT{0, 0, 100, 100});
  mHost.mInvalidated.clear();
  mCheck->Selected(true, false);
  EXPECT_TRUE(mCheck->IsSelected());
  EXPECT_TRUE(mLog.entries.empty());
  EXPECT_EQ(mHost.mInvalidated.size(), 1u) << "repainted";
  mCheck->Selected(true, true);
  EXPECT_TRUE(mLog.entries.empty()) << "same value: nothing";
  EXPECT_EQ(mHost.mInvalidated.size(), 1u);
}

TEST_F(CheckBoxTest, DisabledOrHiddenCheckBoxDoesNotToggle) {
  mCheck->SetEnabled(false);
  mCheck->Activate();
  mCheck->SetEnabled(true);
  mCheck->SetVisible(false);
  mCheck->Activate();
  EXPECT_FALSE(mCheck->IsSelected());
  EXPECT_TRUE(mLog.entries.empty());
}

TEST_F(CheckBoxTest, WithoutAWindowNoEventIsSent) {
  CheckBox alone;
  EventLog log;
  log.Watch(&alone, kEventAll);
  alone.Selected(true, true);
  EXPECT_TRUE(alone.IsSelected());
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(CheckBoxTest, HandlerDeletingTheCheckBoxIsSafe) {
  mCheck->AddSelectHandler([this](EventArgs*) {
    mRoot->SetDelayedDestroy(false);
    mRoot->Remove(mCheck);
    return true;
  });
  mCheck->Selected(true, true);
  EXPECT_EQ(mRoot->GetCount(), 0);
}

TEST_F(CheckBoxTest, Attributes) {
  struct Case {
    const wchar_t* name;
    ControlStateType state;
  };
  const Case states[] = {{L"normal", kControlStateNormal},
                         {L"hot", kControlStateHot},
                         {L"pushed", kControlStatePushed},
                         {L"disabled", kControlStateDisabled}};
  for (const Case& c : states) {
    const std::wstring word = c.name;
    mCheck->SetAttribute(L"selected" + word + L"image", L"file='" + word + L".png'");
    mCheck->SetAttribute(L"selectedfore" + word + L"image", L"file='fore_" + word + L".png'");
    mCheck->SetAttribute(L"selected" + word + L"color", L"colour_" + word);
    EXPECT_EQ(mCheck->GetSelectedStateImage(c.state), L"file='" + word + L".png'");
    EXPECT_EQ(mCheck->GetSelectedForeStateImage(c.state), L"file='fore_" + word + L".png'");
    EXPECT_EQ(mCheck->GetSelectedStateColor(c.state), L"colour_" + word);
  }
  mCheck->SetAttribute(L"selectedtextcolor", test::kRedName);
  EXPECT_EQ(mCheck->GetSelectedTextColor(), test::kRedName);
  EXPECT_EQ(mCheck->GetTextStyle(), kButtonTextStyle);

  mCheck->SetAttribute(L"selected", L"yes");
  EXPECT_FALSE(mCheck->IsSelected()) << "only \"true\" is true";
  mCheck->SetAttribute(L"selected", L"true");
  EXPECT_TRUE(mCheck->IsSelected());
  EXPECT_EQ(mLog.Count(kEventSelect), 1) << "the attribute selects with the event";
  // Label attributes still arrive.
  mCheck->SetAttribute(L"text", L"label text");
  EXPECT_EQ(mCheck->GetText(), L"label text");
}

TEST_F(CheckBoxTest, HotStateAndEstimateImage) {
  EXPECT_FALSE(mCheck->HasHotState());
  mCheck->SetSelectedStateColor(kControlStateHot, test::kRedName);
  EXPECT_TRUE(mCheck->HasHotState());

  CheckBox images;
  EXPECT_EQ(images.GetEstimateImage(), nullptr);
  images.SetSelectedStateImage(kControlStatePushed, L"file='selected.png'");
  ASSERT_NE(images.GetEstimateImage(), nullptr);
  EXPECT_EQ(images.GetEstimateImage()->mImageName, L"selected.png");
  images.SetStateImage(kControlStateHot, L"file='hot.png'");
  EXPECT_EQ(images.GetEstimateImage()->mImageName, L"hot.png");
  images.SetBkImage(L"file='bk.png'");
  EXPECT_EQ(images.GetEstimateImage()->mImageName, L"bk.png");
}

// The check mark: a selected check box paints its selected state colour and
// its selected text colour; unselected, its own.
class CheckBoxPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mCheck.SetFont(test::kTestFont);
    mCheck.SetText(test::kBlockGlyph);
    mCheck.SetAttribute(L"textpadding", L"60,0,0,0");
    mCheck.SetAttribute(L"normaltextcolor", test::kBlueName);
    mCheck.SetAttribute(L"selectedtextcolor", test::kRedName);
    mCheck.SetAttribute(L"normalcolor", test::kBlueName);
    mCheck.SetAttribute(L"selectednormalcolor", test::kGreenName);
    mCheck.SetPos(RECT{0, 0, 120, 40});
  }
  std::unique_ptr<IRenderContext> Paint() {
    auto render = MakeContext(120, 40);
    mCheck.AlphaPaint(render.get(), RECT{0, 0, 120, 40});
    return render;
  }
  static constexpr RECT kMark = {0, 0, 50, 40};  // left of the text
  static constexpr RECT kText = {60, 0, 120, 40};
  CheckBox mCheck;
};

TEST_F(CheckBoxPaintTest, SelectedStateColourAndTextColour) {
  auto unselected = Paint();
  EXPECT_EQ(CountColoured(unselected.get(), kMark, test::kBlue), 50 * 40);
  mCheck.Selected(true, false);
  auto selected = Paint();
  EXPECT_EQ(CountColoured(selected.get(), kMark, test::kGreen), 50 * 40);
  // The glyph over the green fill is red.
  const RECT glyph = {80, 10, 100, 30};
  EXPECT_GT(CountColoured(selected.get(), glyph, test::kRed), 20);
}

TEST_F(CheckBoxPaintTest, SelectedTextFallsBackToNormalAndToDisabledColour) {
  mCheck.SetAttribute(L"normalcolor", L"");
  mCheck.SetAttribute(L"selectednormalcolor", L"");
  mCheck.SetAttribute(L"selecteddisabledcolor", L"");
  mCheck.SetSelectedTextColor(L"");
  mCheck.Selected(true, false);
  auto normal = Paint();
  EXPECT_GT(CountColoured(normal.get(), kText, test::kBlue), 30);
  EXPECT_EQ(CountColoured(normal.get(), kText, test::kRed), 0);

  mCheck.SetAttribute(L"disabledtextcolor", test::kGreenName);
  mCheck.SetSelectedTextColor(test::kRedName);
  mCheck.SetEnabled(false);
  auto disabled = Paint();
  EXPECT_GT(CountColoured(disabled.get(), kText, test::kGreen), 30);
  EXPECT_EQ(CountColoured(disabled.get(), kText, test::kRed), 0);
}

}  // namespace
}  // namespace ui

/*
 * Checks how the shared scaler picks a scale from the screen width and how it rounds lengths and
 * rectangles. The tests change the adapt flag and the scale on the one instance, so the fixture
 * saves both before a test and writes them back after it.
 */
#include "ui/core/dpi_scaler.h"

#include <gtest/gtest.h>

namespace {

// The scaler is process-wide: every test puts it back as it found it.
class DpiScalerTest : public testing::Test {
 protected:
  void SetUp() override {
    mScaler = ui::DpiScaler::Instance();
    mSavedScale = mScaler->GetScale();
    mSavedAdapt = mScaler->IsAdaptDpi();
  }
  void TearDown() override {
    mScaler->SetAdaptDpi(mSavedAdapt);
    mScaler->SetScale(mSavedScale);
  }

  ui::DpiScaler* mScaler = nullptr;
  int mSavedScale = 100;
  bool mSavedAdapt = false;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(DpiScalerTest, ScaleFollowsTheScreenWidth) {
  mScaler->SetAdaptDpi(true);
  const struct {
    int width;
    int scale;
  } kCases[] = {{1920, 100}, {960, 100}, {959, 95}, {800, 80}, {640, 64}, {1024, 100}};
  // From 960 up the scale is 100; below that it is a tenth of the width, rounded down, so 959
  // gives 95.
  for (const auto& c : kCases) {
    // Starting from 150, a value no case expects, shows that a result of 100 was set by the update
    // and not left over.
    mScaler->SetScale(150);
    mScaler->UpdateScaleForScreenWidth(c.width);
    EXPECT_EQ(mScaler->GetScale(), c.scale) << c.width;
  }
  // Without adaptation the scale stays where it is.
  mScaler->SetAdaptDpi(false);
  mScaler->UpdateScaleForScreenWidth(800);
  EXPECT_EQ(mScaler->GetScale(), 100);
  mScaler->UpdateScale();
  EXPECT_EQ(mScaler->GetScale(), 100);
}

TEST_F(DpiScalerTest, ScalesValuesAndRectangles) {
  const struct {
    bool adapt;
    int scale;
    int value;
    int scaled;
    RECT rect;
    RECT scaledRect;
  } kCases[] = {
      {true, 80, 25, 20, {10, 10, 110, 60}, {8, 8, 88, 48}},
      {true, 80, -10, -8, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {true, 100, 25, 25, {10, 10, 110, 60}, {10, 10, 110, 60}},
      {true, 125, 25, 31, {10, 10, 110, 60}, {13, 13, 138, 76}},
      {true, 150, 25, 38, {10, 10, 110, 60}, {15, 15, 165, 90}},
      {true, 150, 1, 2, {1, 1, 2, 2}, {2, 2, 4, 4}},
      // The size is scaled apart from the origin: same size anywhere.
      {true, 125, 3, 4, {3, 0, 4, 1}, {4, 0, 5, 1}},
      {false, 150, 25, 25, {10, 10, 110, 60}, {10, 10, 110, 60}},
      {false, 80, -10, -10, {10, 10, 110, 60}, {10, 10, 110, 60}},
  };
  // Halves round up here: 25 at 150 is 37.5 and gives 38. For {10, 10, 110, 60} at 125 the origin
  // 12.5 becomes 13 and the height 62.5 becomes 63, so the bottom is 13 + 63 = 76, where scaling
  // 60 alone would give 75.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "adapt " << c.adapt << " scale " << c.scale);
    mScaler->SetAdaptDpi(c.adapt);
    mScaler->SetScale(c.scale);
    int value = c.value;
    EXPECT_EQ(mScaler->ScaleInt(value), c.scaled);
    EXPECT_EQ(value, c.scaled);  // in and out
    // c.value is const, so this call cannot write its result back.
    EXPECT_EQ(mScaler->ScaleInt(c.value), c.scaled);
    RECT rect = c.rect;
    mScaler->ScaleRect(rect);
    EXPECT_TRUE(SameRect(rect, c.scaledRect))
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  }
}

TEST_F(DpiScalerTest, IgnoresNonsenseScales) {
  mScaler->SetScale(80);
  mScaler->SetScale(0);
  mScaler->SetScale(-20);
  EXPECT_EQ(mScaler->GetScale(), 80);
}

TEST_F(DpiScalerTest, ReportsAPlausibleMonitorDpi) {
  const int dpi = mScaler->GetMonitorDpi();
  // The bounds are half and ten times 96, the Windows default.
  EXPECT_GE(dpi, 48);
  EXPECT_LE(dpi, 960);
}

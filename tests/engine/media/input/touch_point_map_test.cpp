// Where receiver points land, per capture and connection mode.
#include <gtest/gtest.h>

#include "engine/media/touch_point_map.h"

namespace {

InjectionGeometry Desktop(int frameW, int frameH, int screenW, int screenH) {
  InjectionGeometry g;
  g.frameWidth = frameW;
  g.frameHeight = frameH;
  g.screenWidth = screenW;
  g.screenHeight = screenH;
  g.primaryWidth = screenW;
  g.primaryHeight = screenH;
  return g;
}

TEST(TouchPointMap, PointsPerMode) {
  InjectionGeometry desktop = Desktop(1280, 720, 1920, 1080);

  InjectionGeometry extended = Desktop(1920, 1080, 1920, 1080);
  extended.captureMode = 1;
  extended.printScreenWidth = 1920;
  extended.printScreenHeight = 1080;

  InjectionGeometry smallerExtended = Desktop(1280, 720, 1920, 1080);
  smallerExtended.captureMode = 1;
  smallerExtended.printScreenWidth = 1366;
  smallerExtended.printScreenHeight = 768;

  // The room's display beyond a second physical monitor, and one at 150 %
  // (1280 x 720 of the desktop's coordinates, 1920 x 1080 pixels captured).
  InjectionGeometry beyondAnother = extended;
  beyondAnother.frameWidth = 960;
  beyondAnother.frameHeight = 1080;
  beyondAnother.extLeft = 2240;
  beyondAnother.extWidth = 960;
  beyondAnother.extHeight = 1080;
  InjectionGeometry scaledExtended = extended;
  scaledExtended.extLeft = 1920;
  scaledExtended.extTop = -100;
  scaledExtended.extWidth = 1280;
  scaledExtended.extHeight = 720;

  InjectionGeometry dpDesktop = Desktop(1280, 720, 1024, 768);
  dpDesktop.connectMode = 2;
  dpDesktop.dp = {1920, 1080, 1920, 1080};

  InjectionGeometry dpExtended = Desktop(1280, 720, 1920, 1080);
  dpExtended.connectMode = 2;
  dpExtended.dpExtendTouch = true;
  dpExtended.dp = {1920, 1080, 1280, 720};

  struct Case {
    const char* what;
    const InjectionGeometry& g;
    int x, y;
    int wantX, wantY;
  };
  const Case cases[] = {
      {"desktop 1920x1080 sent at 1280x720", desktop, 640, 360, 960, 540},
      {"desktop corner", desktop, 1280, 720, 1920, 1080},
      {"desktop rounds down", desktop, 1, 1, 1, 1},
      {"extended right of a 1920 primary", extended, 100, 100, 2020, 100},
      {"extended scaled", smallerExtended, 640, 360, 1920 + 683, 384},
      {"extended beyond a second monitor", beyondAnother, 480, 540, 2720, 540},
      {"extended at 150 %", scaledExtended, 960, 540, 2560, 260},
      {"extended at 150 %, last pixel", scaledExtended, 1919, 1079, 3199, 619},
      // The black edge (768 x 16/9 - 1024) / 2 = 170.67 is cut off.
      {"DP desktop", dpDesktop, 960, 540, 512, 384},
      {"DP desktop left edge", dpDesktop, 240, 0, 0, 0},
      {"DP extended", dpExtended, 640, 360, 2880, 540},
  };
  for (const Case& c : cases) {
    MappedPoint p;
    ASSERT_TRUE(MapTouchPoint(c.g, c.x, c.y, &p)) << c.what;
    EXPECT_EQ(p.x, c.wantX) << c.what;
    EXPECT_EQ(p.y, c.wantY) << c.what;
  }
}

TEST(TouchPointMap, NoPointWithoutUsableGeometry) {
  InjectionGeometry window = Desktop(1280, 720, 1920, 1080);
  window.captureMode = 2;
  InjectionGeometry noFrame = Desktop(0, 720, 1920, 1080);
  InjectionGeometry extendedUnknown = Desktop(1280, 720, 1920, 1080);
  extendedUnknown.captureMode = 1;  // extended display size never set
  InjectionGeometry dpUnreported = Desktop(1280, 720, 1920, 1080);
  dpUnreported.connectMode = 2;
  dpUnreported.dp = {1920, 1080, 1920, 0};
  InjectionGeometry dpNoScreen = dpUnreported;
  dpNoScreen.dp = {1920, 1080, 1920, 1080};
  dpNoScreen.primaryHeight = 0;
  for (const InjectionGeometry* g : {&window, &noFrame, &extendedUnknown, &dpUnreported, &dpNoScreen}) {
    MappedPoint p;
    EXPECT_FALSE(MapTouchPoint(*g, 100, 100, &p));
  }
}

TEST(TouchPointMap, ReceiverFrameIsTheDpPictureInDpMode) {
  InjectionGeometry g = Desktop(1280, 720, 1920, 1080);
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(ReceiverFrame(g, &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  g.connectMode = 2;
  EXPECT_FALSE(ReceiverFrame(g, &w, &h));
  g.dp = {1920, 1080, 1600, 900};
  ASSERT_TRUE(ReceiverFrame(g, &w, &h));
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 900);
}

}  // namespace

// Process-wide set-up of the window tests: a manual animation clock (fades
// are stepped by hand), GDI+ and the render factory, the common controls
// (tooltips) and the colours the tests paint with.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "tests/ui/core/tree/manual_clock.h"
#include "tests/ui/core/window/window_test_support.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_factory.h"

namespace ui::test {

ManualClock& TestClock() {
  static ManualClock clock;
  return clock;
}

namespace {

class WindowTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::InitCommonControls();
    AnimationClock::Set(&TestClock());
    GlobalResources::StartupGdiplus();
    GlobalResources::SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
    GlobalResources::AddColor(kWhite, 0xFFFFFFFF);
    GlobalResources::AddColor(kRed, 0xFFFF0000);
    GlobalResources::AddColor(kBlue, 0xFF0000FF);
  }
  void TearDown() override {
    GlobalResources::SetRenderFactory(nullptr);
    GlobalResources::ShutdownGdiplus();
    AnimationClock::Set(nullptr);
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WindowTestEnvironment());

}  // namespace
}  // namespace ui::test

// Process-wide set-up of the control-tree tests: a manual animation clock (no
// real timers), GDI+ and the render factory for the painting tests.
#include <gtest/gtest.h>

#include "tests/ui/core/tree/manual_clock.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_factory.h"

namespace ui::test {

ManualClock& TestClock() {
  static ManualClock clock;
  return clock;
}

namespace {

class TreeTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    AnimationClock::Set(&TestClock());
    GlobalResources::StartupGdiplus();
    GlobalResources::SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
  }
  void TearDown() override {
    GlobalResources::SetRenderFactory(nullptr);
    GlobalResources::ShutdownGdiplus();
    AnimationClock::Set(nullptr);
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TreeTestEnvironment());

}  // namespace
}  // namespace ui::test

// Process-wide set-up of the builder tests: a manual animation clock (tab
// slides are stepped by hand), GDI+ and the render factory, the fixtures as
// resource path and the layout builder serving the global resources.
#include <gtest/gtest.h>

#include "tests/ui/core/builder/builder_test_support.h"
#include "tests/ui/core/tree/manual_clock.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"
#include "ui/core/render_factory.h"

namespace ui::test {

ManualClock& TestClock() {
  static ManualClock clock;
  return clock;
}

std::wstring BuilderFixtures() {
  return VZ_BUILDER_FIXTURES L"\\";
}

namespace {

class BuilderTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    AnimationClock::Set(&TestClock());
    GlobalResources::StartupGdiplus();
    GlobalResources::SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
    GlobalResources::SetResourcePath(BuilderFixtures());
    GlobalResources::LoadGlobalXml();
  }
  void TearDown() override {
    LayoutBuilder::ClearCache();
    GlobalResources::SetRenderFactory(nullptr);
    GlobalResources::ShutdownGdiplus();
    AnimationClock::Set(nullptr);
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new BuilderTestEnvironment());

}  // namespace
}  // namespace ui::test

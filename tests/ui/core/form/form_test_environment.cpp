// Process-wide set-up of the form tests: a manual animation clock, GDI+ and
// the render factory, the common controls, the fixtures as resource path and
// the control set's classes. No test may show the
// layout-error message box: a recorder replaces it for the whole run.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "tests/ui/core/form/form_test_support.h"
#include "tests/ui/core/tree/manual_clock.h"
#include "ui/controls/control_classes.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"
#include "ui/core/render_factory.h"

namespace ui::test {

ManualClock& TestClock() {
  static ManualClock clock;
  return clock;
}

std::wstring FormFixtures() {
  return VZ_FORM_FIXTURES L"\\";
}

namespace {

class FormTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::InitCommonControls();
    AnimationClock::Set(&TestClock());
    GlobalResources::StartupGdiplus();
    GlobalResources::SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
    GlobalResources::SetResourcePath(FormFixtures());
    RegisterControlClasses();
    WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
  }
  void TearDown() override {
    WindowImplBase::SetLayoutErrorPresenter(nullptr);
    LayoutBuilder::ClearCache();
    GlobalResources::SetRenderFactory(nullptr);
    GlobalResources::ShutdownGdiplus();
    AnimationClock::Set(nullptr);
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new FormTestEnvironment());

}  // namespace
}  // namespace ui::test

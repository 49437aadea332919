// Process-wide set-up of the menu and modal-runner tests: GDI+ and the
// render factory, the control set behind the element names, the fixtures as
// resource path and the layout builder serving the global resources. No test
// may show the layout-error message box.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "tests/ui/controls/comp/comp_test_support.h"
#include "ui/controls/control_classes.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"
#include "ui/core/render_factory.h"
#include "ui/core/window_impl_base.h"

namespace roz_comp::test {

std::wstring CompFixtures() {
  return VZ_COMP_FIXTURES L"\\";
}

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > limitMs) return false;
    ::Sleep(5);
  }
  return true;
}

namespace {

class CompTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::InitCommonControls();
    ASSERT_TRUE(ui::GlobalResources::StartupGdiplus());
    ui::GlobalResources::SetRenderFactory(std::make_unique<ui::RenderFactory_GdiPlus>());
    ui::GlobalResources::SetResourcePath(CompFixtures());
    ui::RegisterControlClasses();
    ui::WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
  }
  void TearDown() override {
    ui::WindowImplBase::SetLayoutErrorPresenter(nullptr);
    ui::LayoutBuilder::ClearCache();
    ui::GlobalResources::SetRenderFactory(nullptr);
    ui::GlobalResources::ShutdownGdiplus();
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CompTestEnvironment());

}  // namespace
}  // namespace roz_comp::test

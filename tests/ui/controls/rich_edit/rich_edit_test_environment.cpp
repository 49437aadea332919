// Process-wide set-up of the rich edit tests: GDI+ and the render factory,
// the common controls, the fixtures as resource path, the layout builder
// with the control set, a font and the fixtures' colours. No test may show
// the layout-error message box: a silent presenter replaces it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "tests/ui/controls/rich_edit/rich_edit_test_support.h"
#include "ui/controls/control_classes.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"
#include "ui/core/render_factory.h"

namespace ui::test {

std::wstring RichEditFixtures() {
  return VZ_RICH_EDIT_FIXTURES L"\\";
}

namespace {

class RichEditTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::InitCommonControls();
    ASSERT_TRUE(GlobalResources::StartupGdiplus());
    GlobalResources::SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
    GlobalResources::SetResourcePath(RichEditFixtures());
    RegisterControlClasses();
    WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
    GlobalResources::AddColor(L"white", 0xFFFFFFFFu);
    GlobalResources::AddColor(L"promptRed", kPromptArgb);
    GlobalResources::AddColor(L"textBlue", kTextArgb);
    GlobalResources::AddColor(L"disabledGreen", kGrayArgb);
    GlobalResources::AddColor(RichEdit::kDefaultTextColor, 0xFF000000u);
    GlobalResources::AddFont(L"test_14", L"DejaVu Sans", 14, false, false, false, true);
    GlobalResources::AddFont(L"test_bold_14", L"DejaVu Sans", 14, true, false, false, false);
  }
  void TearDown() override {
    WindowImplBase::SetLayoutErrorPresenter(nullptr);
    LayoutBuilder::ClearCache();
    GlobalResources::SetRenderFactory(nullptr);
    GlobalResources::ShutdownGdiplus();
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RichEditTestEnvironment());

}  // namespace
}  // namespace ui::test

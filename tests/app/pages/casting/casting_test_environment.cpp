// Process-wide set-up of the casting page tests: the UI library on the
// staged skin (no layout-error box may block a run), the control set, and
// the receiver session's UI tasks routed to the test's task queue.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/media/record_manager.h"
#include "tests/app/pages/casting/casting_page_fixture.h"
#include "ui/controls/control_classes.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"
#include "ui/core/window_impl_base.h"

namespace {

class CastingTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    ui::WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
    ui::LayoutBuilder::InstallIntoGlobalResources();
    ui::GlobalResources::Startup(VZ_SKIN_DIR L"resources_softV1\\", nullptr, L"themes\\default",
                                 L"lang\\en_US");
    ui::RegisterControlClasses();
    TVClientHooks hooks = recordManager.SessionHooks();
    hooks.postUiTask = [](std::function<void()> task, int delayMs) {
      return casting_test::UiQueue::Instance().Post(std::move(task), delayMs);
    };
    recordManager.tvClient.SetHooks(hooks);
  }
  void TearDown() override {
    recordManager.StopRecord(0);
    recordManager.tvClient.Close(true);
    ui::LayoutBuilder::ClearCache();
    ui::GlobalResources::Shutdown();
    ui::WindowImplBase::SetLayoutErrorPresenter(nullptr);
    ::WSACleanup();
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CastingTestEnvironment());

}  // namespace

// Process-wide set-up of the casting page tests: the UI library on the
// program's skin (no layout-error box may block a run), the control set, and
// the receiver session's UI tasks routed to the test's task queue.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/media/record_manager.h"
#include "tests/app/pages/casting/casting_page_fixture.h"
#include "app/shell/ui_startup.h"
#include "ui/core/window_impl_base.h"

namespace {

constexpr int32_t kEnglish = 1033;

class CastingTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    ui::WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
    ConfigureApplication(kEnglish);
    StartUserInterface(::GetModuleHandleW(nullptr));
    TVClientHooks hooks = recordManager.SessionHooks();
    hooks.postUiTask = [](std::function<void()> task, int delayMs) {
      return casting_test::UiQueue::Instance().Post(std::move(task), delayMs);
    };
    recordManager.tvClient.SetHooks(hooks);
  }
  void TearDown() override {
    recordManager.StopRecord(0);
    recordManager.tvClient.Close(true);
    StopUserInterface();
    ui::WindowImplBase::SetLayoutErrorPresenter(nullptr);
    ::WSACleanup();
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CastingTestEnvironment());

}  // namespace

// Entry of the dialog tests: the tests run on a framework thread registered
// as kThreadMain with a UI loop, from a window message, so that tasks posted
// to kThreadMain (delayed closes, list refreshes) run while a test pumps
// messages. The UI library and the misc thread of repeated tasks are
// started as the program starts them.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "app/shell/main_thread.h"
#include "app/shell/ui_startup.h"
#include "base/framework_thread.h"
#include "base/message_loop.h"
#include "base/thread_registry.h"
#include "tests/app/dialogs/dialogs_test_support.h"
#include "ui/core/window_impl_base.h"

namespace {

constexpr UINT kRunTests = WM_APP + 10;
constexpr int32_t kEnglish = 1033;

int g_result = 1;

LRESULT CALLBACK RunnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRunTests) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  g_result = RUN_ALL_TESTS();
  nbase::MessageLoop::Current()->QuitWhenIdle();
  return 0;
}

class TestUiThread : public nbase::FrameworkThread {
 public:
  TestUiThread() : FrameworkThread("Dialog tests UI") {}
  ~TestUiThread() override { Stop(); }

 protected:
  void Init() override {
    nbase::ThreadRegistry::RegisterCurrentThread(kThreadMain);
    mMisc = std::make_unique<MiscThread>(kThreadMisc);
    mMisc->StartOwnThread(nbase::kLoopDefault);
    ConfigureApplication(kEnglish);
    StartUserInterface(::GetModuleHandleW(nullptr));
    // No test may block on the layout-error message box.
    ui::WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});

    mRunner = dialogs_test::MakeMessageWindow(L"VzDialogTestRunner", RunnerProc);
    ::PostMessageW(mRunner, kRunTests, 0, 0);
  }
  void Cleanup() override {
    if (mRunner) ::DestroyWindow(mRunner);
    ui::WindowImplBase::SetLayoutErrorPresenter(nullptr);
    StopUserInterface();
    mMisc.reset();
    nbase::ThreadRegistry::UnregisterCurrentThread();
  }

 private:
  HWND mRunner = nullptr;
  std::unique_ptr<MiscThread> mMisc;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TestUiThread thread;
  thread.RunOnCallingThread(nbase::kLoopUI);
  return g_result;
}

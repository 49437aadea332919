#include "app/shell/main_thread.h"

#include <utility>

#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/dui_soft_form.h"
#include "app/shell/ui_startup.h"
#include "base/app_config.h"
#include "base/log.h"
#include "base/thread_registry.h"
#include "engine/media/record_manager.h"

int32_t g_embeddedFontLoaded = 0;

namespace {

BasicForm* MakeMainForm(bool isDongleMode) {
  if (isDongleMode) return new DuiHIDForm();
  return new DuiSoftForm();
}

}  // namespace

MiscThread::MiscThread(int id) : nbase::FrameworkThread("Global Misc Thread"), threadId(id) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() {
  if (threadId >= 0) nbase::ThreadRegistry::RegisterCurrentThread(threadId);
}

void MiscThread::Cleanup() {
  if (threadId >= 0) nbase::ThreadRegistry::UnregisterCurrentThread();
}

MainThread::MainThread(bool dongle)
    : nbase::FrameworkThread("MainThread"), isDongleMode(dongle ? 1 : 0) {}

MainThread::~MainThread() { miscThread.reset(); }

void MainThread::RunHere() { RunOnCallingThread(nbase::kLoopUI); }

void MainThread::Init() {
  nbase::ThreadRegistry::RegisterCurrentThread(kThreadMain);

  miscThread = std::make_unique<MiscThread>(kThreadMisc);
  // Returns once MiscThread::Init has registered kThreadMisc; on failure
  // the program goes on and repeated tasks are refused.
  if (!miscThread->StartOwnThread(nbase::kLoopDefault)) LogPrintf("misc thread not started\n");

  StartUserInterface(GetModuleHandleW(nullptr));

  BasicForm* form = MakeMainForm(isDongleMode != 0);
  form->isDongleMode = isDongleMode;
  g_mainForm = form;
  HWND hwnd = form->Create(nullptr, kMainWindowTitle,
                           WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, true);
  if (!hwnd) {
    // The form has deleted itself; without a window nothing could ever end
    // the loop, so the run ends here.
    LogPrintf("main window not created\n");
    g_mainForm = nullptr;
    PostQuitMessage(0);
    return;
  }
  form->CenterWindow();
  form->ShowWindow(true, true);
}

void MainThread::Cleanup() {
  if (AppConfig.zadeCameraOn) recordManager.mCameraRun = false;
  if (AppConfig.zadeMicOn) recordManager.mMicroRun = false;
  StopUserInterface();
  if (miscThread) {
    miscThread->Stop();
    miscThread.reset();
  }
  if (nbase::ThreadLocalInfo* info = CurrentThreadInfo()) info->quitProperly = true;
  // Normally already removed by BasicForm::OnClose; a second removal is
  // harmless.
  if (nbase::ThreadRegistry::CurrentRegisteredId() == kThreadMain) {
    nbase::ThreadRegistry::UnregisterCurrentThread();
  }
}

int RunMainThread(bool isDongleMode) {
  MainThread thread(isDongleMode);
  thread.RunHere();
  return 0;
}

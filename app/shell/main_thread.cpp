#include "app/shell/main_thread.h"

#include <utility>

#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/dui_soft_form.h"
#include "base/app_config.h"
#include "base/log.h"
#include "base/thread_registry.h"
#include "engine/media/record_manager.h"
#include "ui/core/global_resources.h"
#include "ui/core/zip_reader.h"

int32_t g_embeddedFontLoaded = 0;

namespace {

HMODULE g_skinModule = nullptr;
bool g_useSkinModule = false;

MainFormFactory& FormFactory() {
  static MainFormFactory factory;
  return factory;
}

BasicForm* MakeMainForm(bool isDongleMode) {
  if (FormFactory()) return FormFactory()(isDongleMode);
  if (isDongleMode) return new DuiHIDForm();
  return new DuiSoftForm();
}

}  // namespace

void LoadEmbeddedFont() {
  HGLOBAL block = ui::GlobalResources::ReadZipData(AppConfig.resourceFolder + AppConfig.fontFile);
  g_embeddedFontLoaded = 1;
  // Text is drawn with GDI+, which does not see fonts GDI registered from
  // memory: from now on its fonts come from the memory fonts by face name
  // (falling back to GDI's when the face is not among them).
  g_privateFontMode = 1;
  if (!block) return;  // the renderer then finds no embedded face
  if (const void* bytes = GlobalLock(block)) {
    ui::GlobalResources::AddFontFromMemory(bytes, GlobalSize(block));
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

void SetSkinModuleForTesting(HMODULE module, bool useIt) {
  g_skinModule = module;
  g_useSkinModule = useIt;
}

void SetMainFormFactory(const MainFormFactory& factory) { FormFactory() = factory; }

bool OpenSkinArchive(HMODULE module) {
  CloseSkinArchive();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(kThemeResourceId), kThemeResourceType);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  DWORD size = SizeofResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return false;
  // Resource memory lives as long as the module: the archive reads it in place.
  g_resourceZip = ZipOpen(bytes, size, kZipSourceMemory, "");
  return g_resourceZip != nullptr;
}

void CloseSkinArchive() {
  if (g_resourceZip) {
    ZipClose(g_resourceZip);
    g_resourceZip = nullptr;
  }
}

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

  HMODULE module = g_useSkinModule ? g_skinModule : GetModuleHandleW(nullptr);
  if (!OpenSkinArchive(module)) LogPrintf("skin archive not found, reading the skin from files\n");

  ui::GlobalResources::Startup(AppConfig.resourceFolder, nullptr, AppConfig.themeFolder,
                               AppConfig.languageFolder);
  LoadEmbeddedFont();

  BasicForm* form = MakeMainForm(isDongleMode != 0);
  if (!form) return;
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
  ui::GlobalResources::RemoveAllMemoryFonts();
  CloseSkinArchive();
  ui::GlobalResources::Shutdown();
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

#include "app/shell/app_entry.h"

#include <winsock2.h>
#include <objbase.h>

#include "app/shell/app_globals.h"
#include "app/shell/engine_hooks.h"
#include "app/shell/font_override.h"
#include "app/shell/main_thread.h"
#include "base/app_config.h"
#include "base/system_info.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"

namespace {

AppEntrySeams& Seams() {
  static AppEntrySeams seams;
  return seams;
}

bool DongleAttached() {
  if (Seams().dongleFound) return Seams().dongleFound();
  char path[260] = {};
  return CheckDeviceFound(path, sizeof(path)) != 0;
}

int RunUiThread(bool isDongleMode) {
  if (Seams().runUiThread) return Seams().runUiThread(isDongleMode);
  return RunMainThread(isDongleMode);
}

}  // namespace

void SetAppEntrySeams(const AppEntrySeams& seams) { Seams() = seams; }

int RunApplication(HINSTANCE instance, const wchar_t* commandLine) {
  // Kept open until the process ends: it marks the first instance.
  HANDLE instanceGuard = nullptr;
  if (AnotherInstanceRunning(&instanceGuard)) return 0;

  g_hInstance = instance;
  g_uiLanguage = static_cast<int32_t>(GetUserDefaultUILanguage());
  CoInitialize(nullptr);  // the result is not needed
  WSADATA wsa = {};
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return -1;
  GetWindowsVersion();

  AppConfig.mirrorPanelEnabled = 1;
  AppConfig.softV1Ui = 1;
  AppConfig.resourceFolder = L"resources_softV1\\";
  AppConfig.updateUrl = kUpdateCheckUrl;
  AppConfig.languageFolder = LanguageFolderFor(g_uiLanguage);
  AppConfig.fontFile = L"fonts\\SourceHanSansCN-Regular.ttf";
  SelectFontTables(g_uiLanguage);

  wchar_t modulePath[MAX_PATH] = {};
  GetModuleFileNameW(g_hInstance, modulePath, MAX_PATH);
  bool isDongleMode = ChooseDongleMode(commandLine, modulePath, DongleAttached);
  recordManager.mConnectMode = isDongleMode ? 1 : 0;
  ConnectEngineHooks();

  RunUiThread(isDongleMode);
  recordManager.StopRecord(0);
  return 0;
}

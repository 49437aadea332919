#include "app/shell/engine_hooks.h"

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "app/dialogs/choice_dialogs.h"
#include "app/dialogs/file_share_hooks.h"
#include "app/dialogs/notice_support.h"
#include "app/dialogs/tv_mirror_tip_form.h"
#include "app/shell/app_globals.h"
#include "app/shell/tray_icon.h"
#include "engine/devices/driver_helper.h"
#include "engine/media/hid_dongle_link.h"
#include "engine/media/input_injector.h"
#include "engine/media/mirror_title.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_registry.h"

void ConnectEngineHooks() {
  TVClientHooks hooks = recordManager.SessionHooks();
  hooks.isWow64 = [] { return DriverHelper::IsWow64() != 0; };
  hooks.simulateInput = [](int type, int x, int y, uint32_t word2, uint64_t idAndWord4) {
    SimulateInput(type, x, y, word2, idAndWord4);
  };
  hooks.simulateKey = [](uint32_t key) { SimulateKey(key); };
  hooks.fileVersionNumber = [] { return GetFileVersionNumber(); };
  hooks.storeAnnouncedCode = [](const sockaddr_in& peer, const std::wstring& code) {
    ReceiverRegistry::Instance().SetCode(peer, code.c_str());
  };
  // Runs on the UI thread (the session posts it there).
  hooks.showMirrorTip = [](HWND owner, const char* textId) {
    auto* tip = new TVMirrorTipForm();  // deletes itself with its window
    tip->SetContent(std::wstring(textId, textId + strlen(textId)), true);
    ShowOwnerModal(tip, owner);
  };
  hooks.onTVFileShare = OnTVFileShareOffer;
  hooks.resetChosenResolution = [] { g_resolutionChoice = 0; };
  recordManager.tvClient.SetHooks(hooks);

  AttachHidClient([] { return GetFileVersionNumber(); });

  MirrorTitleHooks title;
  title.uiLanguageId = [] { return static_cast<int>(g_uiLanguage); };
  SetMirrorTitleHooks(title);

  InitTouchInjection();

  // The settings menu's about, resolution and room-device entries.
  InstallSettingsMenuDialogs();
}

/*
 * Ties a file offer to the windows, recordManager and the UI thread: MakeFileShareHooks packs
 * these into callbacks, and OnTVFileShareOffer passes them with the offer to HandleFileShareOffer.
 * The prompt's lambda captures its inputs by value, so it can outlive the call that built it.
 */
#include "app/dialogs/file_share_hooks.h"

#include "app/dialogs/file_receive_ret_ui_form.h"
#include "app/dialogs/file_receive_tips_ui_form.h"
#include "app/shell/app_globals.h"
#include "base/log.h"
#include "base/thread_registry.h"
#include "engine/media/record_manager.h"

FileShareHooks MakeFileShareHooks(std::function<HWND()> owner, std::function<std::string()> dongleName,
                                  const sockaddr_in& peer) {
  FileShareHooks hooks;
  hooks.prompt = [owner, dongleName, peer](int fileCount) {
    // A prompt opened inside another's modal loop would answer for both.
    if (FileReceiveTipsUIForm::IsOpen()) {
      LogPrintf("file share offer refused: a prompt is already open\n");
      return false;
    }
    // Both owner and dongleName may be empty functions: the name then starts from an empty string,
    // and the prompt has no owner.
    const std::wstring sender = FileShareSenderName(dongleName ? dongleName() : std::string(), peer);
    auto* form = new FileReceiveTipsUIForm(fileCount, sender);
    return form->ShowModalWithCountdown(owner ? owner() : nullptr);
  };
  hooks.showResult = [](int succeeded, int failed) {
    auto* form = new FileReceiveRetUIForm(succeeded, failed);
    if (!form->ShowCentered()) LogPrintf("file share result window not shown\n");
  };
  hooks.send = [](uint32_t type, const void* payload, int length) {
    return recordManager.SendTVMessage(type, payload, length);
  };
  hooks.postToUi = [](std::function<void()> task) {
    return nbase::ThreadRegistry::PostTask(kThreadMain, std::move(task));
  };
  return hooks;
}

void OnTVFileShareOffer(TVClient* client, const std::string& offer, const sockaddr_in& peer) {
  if (!client) return;
  const FileShareHooks hooks = MakeFileShareHooks(
      [] {
        // Read when the prompt opens, not when the hooks are made, so the handles are current at
        // that moment.
        HWND soft = g_softFormHwnd.load();
        return soft ? soft : g_mainHwnd.load();
      },
      nullptr, peer);
  HandleFileShareOffer(offer, peer, hooks);
}

// The shell's headers bring Winsock, which must come before windows.h.
#include <winsock2.h>

#include "app/dialogs/update_check.h"

#include <memory>
#include <thread>

#include "app/dialogs/http_lib.h"
#include "app/shell/tray_icon.h"
#include "base/app_config.h"
#include "base/log.h"
#include "base/string_util.h"

HUpdateCheck* g_UpdateCheckptr = nullptr;
std::atomic<uint8_t> g_updateCancelled{0};

namespace {

UpdateHooks& Hooks() {
  static UpdateHooks hooks;
  return hooks;
}

uint32_t Now() {
  return Hooks().tick ? Hooks().tick() : ::GetTickCount();
}

}  // namespace

void SetUpdateHooks(const UpdateHooks& hooks) {
  Hooks() = hooks;
}

const UpdateHooks& CurrentUpdateHooks() {
  return Hooks();
}

std::wstring FormatVersionNumber(uint32_t packed) {
  wchar_t text[32];
  swprintf(text, 32, L"%d.%d.%d.%d", static_cast<int>(packed >> 24),
           static_cast<int>((packed >> 16) & 255), static_cast<int>((packed >> 8) & 255),
           static_cast<int>(packed & 255));
  return text;
}

void HUpdateCheck::StartCheck(HWND dialog) {
  if (!g_UpdateCheckptr) {
    g_UpdateCheckptr = new HUpdateCheck();  // lives until the process ends
    g_UpdateCheckptr->currentVersion =
        Hooks().fileVersion ? Hooks().fileVersion() : GetFileVersionNumber();
  }
  HUpdateCheck* self = g_UpdateCheckptr;
  self->window = dialog;
  self->message = kMessage;
  const uint32_t now = Now();
  if (now - self->lastCheckTick > kCacheMs && self->state != Downloading) self->state = Cancelled;
  if (self->state != Cancelled && self->state != DownloadFailed) {
    self->Post(self->state, self->newVersion);
    return;
  }
  self->lastCheckTick = now;
  self->state = Checking;
  self->Post(Checking, self->newVersion);
  // One check at a time: an old one still running reports for both.
  if (self->checkRunning.exchange(true)) return;
  std::thread([self]() { self->CheckVersion(); }).detach();
}

void HUpdateCheck::Unregister() {
  window = nullptr;
  message = 0;
}

void HUpdateCheck::Post(int postedState, LPARAM value) {
  const HWND target = window.load();
  const UINT number = message.load();
  if (target && number) ::PostMessageW(target, number, static_cast<WPARAM>(postedState), value);
}

std::string HUpdateCheck::Url() {
  std::lock_guard<std::mutex> guard(lock);
  return url;
}

std::string HUpdateCheck::Sha1() {
  std::lock_guard<std::mutex> guard(lock);
  return sha1;
}

void HUpdateCheck::CheckVersion() {
  auto transport = std::make_unique<HttpLib>();
  transport->Reset();
  transport->Download(AppConfig.updateUrl);
  bool answered = false;
  if (transport->GetState() == HttpLib::kComplete) {
    VersionReply reply;
    if (ParseVersionReply(transport->Body(), &reply)) {
      std::lock_guard<std::mutex> guard(lock);
      newVersion = reply.version;
      sha1 = reply.sha1;
      url = reply.url;
      answered = true;
    } else {
      LogPrintf("update check: reply not usable");
    }
  } else {
    LogPrintf("update check: no reply (transport state %d)", static_cast<int>(transport->GetState()));
  }
  checkFailed = !answered;
  // A failed check counts as "no newer version" unless an earlier reply
  // recorded one.
  const int result = currentVersion < newVersion ? NeedDownload : Newest;
  state = result;
  checkRunning = false;
  Post(result, newVersion);
}

void HUpdateCheck::StartDownload() {
  if (Url().empty() || downloadRunning.load()) return;
  if (packagePath.empty()) {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    packagePath = std::wstring(temp) + L"Vazedu.zip";
  }
  ::DeleteFileW(packagePath.c_str());
  progress = 0;
  // A cancel of an earlier download does not reach this one.
  g_updateCancelled = 0;
  downloadRunning = true;
  std::thread([this]() { Download(); }).detach();
}

void HUpdateCheck::Download() {
  auto transport = std::make_unique<HttpLib>();
  transport->Reset();
  transport->SetTargetPath(packagePath);
  transport->SetProgressCallback([this](HttpLib* http, int reported, int value) {
    OnHttpLibProgress(http, reported, value);
  });
  const bool completed = transport->Download(nbase::Utf8ToWide(Url()));
  if (g_updateCancelled) {
    state = Cancelled;
    Post(Cancelled, 0);
  } else if (!completed) {
    state = DownloadFailed;
    Post(DownloadFailed, 0);
  }
  downloadRunning = false;
}

void HUpdateCheck::OnHttpLibProgress(HttpLib* transport, int reportedState, int value) {
  if (reportedState == Downloading) {
    state = Downloading;
    progress = transport->GetProgress();
    Post(Downloading, progress);
    return;
  }
  if (reportedState == DownloadSucceeded) {
    // Only a package whose digest is the one the reply announced may be
    // installed; the file is closed before this last report.
    if (!PackageDigestMatches()) {
      ::DeleteFileW(packagePath.c_str());
      state = DownloadFailed;
      // The transport still returns true: this is the download's only
      // failure report (a cancelled one reports 0 afterwards instead).
      if (!g_updateCancelled) Post(DownloadFailed, 0);
      return;
    }
  }
  state = reportedState;
  Post(reportedState, value);
}

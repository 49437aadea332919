// The update road's process-wide state: the check of the current version
// against the update server, the download of the package and its
// installation. The about dialog drives it and receives WM_UPDATE_STATE.
//
// Threads: StartCheck, Unregister, StartDownload and DoUpdate run on the UI
// thread; the check and download threads write the state, the reply and the
// progress and post to the registered window. The reply's texts are read and
// written under the record's lock.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/dialogs/version_reply.h"

class HttpLib;

// wParam: the new state; lParam: the new version (states 1, 2, 3 and a
// re-posted cached state), the progress (state 4: 0 to 10000, or -1) or 0.
constexpr UINT WM_UPDATE_STATE = WM_USER + 301;  // 1325

// "%d.%d.%d.%d" of a packed version.
std::wstring FormatVersionNumber(uint32_t packed);

// The SHA-1 of a file as 40 lower-case hex digits; "" when it cannot be read.
std::wstring FileSha1Hex(const std::wstring& path);

// Replaceable pieces of the road (tests); empty members keep the defaults.
struct UpdateHooks {
  // Milliseconds since start (GetTickCount).
  std::function<uint32_t()> tick;
  // The running program's packed file version (GetFileVersionNumber).
  std::function<uint32_t()> fileVersion;
  // The last step of an installation: starts the replacement script
  // (StartReplacementScript), tells the shell that the program's file goes
  // and ends the process. False, with the process still running, when the
  // script did not start. A replacement returns in both cases.
  std::function<bool(const std::wstring& programPath, const std::wstring& parameters)> launch;
};
void SetUpdateHooks(const UpdateHooks& hooks);
const UpdateHooks& CurrentUpdateHooks();

struct HUpdateCheck {
  enum State : int {
    Cancelled = 0,
    Checking = 1,
    Newest = 2,
    NeedDownload = 3,
    Downloading = 4,
    NeedUpdate = 5,  // reserved, never set
    DownloadSucceeded = 6,
    DownloadFailed = 7,
  };
  static constexpr UINT kMessage = WM_UPDATE_STATE;
  static constexpr uint32_t kCacheMs = 3600000;

  std::atomic<int> state{Cancelled};
  uint32_t currentVersion = 0;
  std::atomic<HWND> window{nullptr};
  std::atomic<UINT> message{0};
  std::atomic<uint32_t> newVersion{0};
  std::string sha1;  // under lock
  std::string url;   // under lock
  uint32_t lastCheckTick = 0;
  std::wstring packagePath;  // fixed by the first download, UI thread
  std::atomic<int> progress{0};
  // The last check got no usable reply (no server, an error page, a reply
  // that is not one); its result then only repeats what was known.
  std::atomic<bool> checkFailed{false};
  std::mutex lock;
  // A check or a download thread is running: a second one is not started.
  std::atomic<bool> checkRunning{false};
  std::atomic<bool> downloadRunning{false};

  // Creates the record on first use, registers |dialog| and either re-posts
  // the cached state or starts a check on a thread of its own.
  static void StartCheck(HWND dialog);
  // Reports of running threads go nowhere afterwards.
  void Unregister();
  // The check thread's body (runs on the calling thread).
  void CheckVersion();
  // Downloads the reply's package into the temporary folder on a thread of
  // its own; nothing without a url or while a download runs.
  void StartDownload();
  // The download thread's body (runs on the calling thread).
  void Download();
  // Transport reports of the download.
  void OnHttpLibProgress(HttpLib* transport, int reportedState, int value);
  // Why DoUpdate did not install.
  enum class InstallFailure {
    kNone = 1,
    kPackage,                // the package is unusable, or its names
    kReplacementNotStarted,  // the script did not start
  };
  // Unpacks the downloaded package into the current folder and hands the
  // replacement of the program to a hidden command script, then ends the
  // process. Returns false only when it cannot install (|failure|, when
  // given, says why); the process then goes on. A package whose digest is
  // not the announced one is deleted and the state becomes 7 (download
  // again); otherwise the package and the state stay, so the next opening
  // of the about dialog tries again.
  bool DoUpdate(InstallFailure* failure = nullptr);

  void Post(int postedState, LPARAM value);
  std::string Url();
  std::string Sha1();
  // The downloaded package's digest is the one the reply announced, or the
  // reply announced none; logs both when they differ.
  bool PackageDigestMatches();
};

// The record; null until the about dialog first opens.
extern HUpdateCheck* g_UpdateCheckptr;
// Set by the about dialog's Cancel during a download; the download then
// ends in state 0 and nothing is installed.
extern std::atomic<uint8_t> g_updateCancelled;

// How many times, about a second apart, the script tries to delete the
// running program's file before it gives up.
constexpr int kReplacementWaitTries = 60;

// The parameters of cmd.exe that replace the program: keep a copy of its
// file ("<program>.old", after removing any such file an interrupted
// earlier run left), delete the file once the program has ended (a bounded
// wait), copy the files that lie directly in |packageFolder| (a full path
// ending in "\") into the program's own folder, and only then remove the
// kept copy and the package folder, give |newExecutable| the name the
// program ran under (which chooses its mode and which the user's shortcuts
// name) and start it. When the program's folder held a file of
// |newExecutable|'s name as well (|packageNameInFolder|: a copy for the
// other mode), the new program is copied, so both names stay; otherwise it
// is moved. No AutoRun command runs first (cmd.exe /d). When the copy fails the kept copy goes back in place
// and starts again, and the package stays; when the program does not end in
// time, or no copy could be kept, nothing is changed. Empty, so that nothing is run, unless
// |packageFolder| is "X:\...\name\" with a name IsPlainFolderName accepts
// and both paths can stand in quotes.
std::wstring UpdateCommandParameters(const std::wstring& programPath,
                                     const std::wstring& packageFolder,
                                     const std::wstring& newExecutable, bool packageNameInFolder);
// Runs cmd.exe hidden with |parameters| (ShellExecuteW); false when it did
// not start.
bool StartReplacementScript(const std::wstring& parameters);
// True when a name taken from the package can stand unquoted in the
// command text (no blank and none of " & | < > ^ % ( )).
bool IsPlainCommandName(const std::wstring& name);
// True when |name| is one plain folder name (the package's top folder,
// without its trailing separator) that can be removed without reaching
// anything else: not empty, ".", ".." or any name the system would trim
// (a trailing dot or blank), no drive, separator, wildcard or control
// character, no device name, and plain for the command (IsPlainCommandName).
bool IsPlainFolderName(const std::wstring& name);

// The slideshow watcher: tells the receiver whether a presentation plays full
// screen, and follows the shared editing window to its slideshow window.
#include "engine/media/record_manager.h"
#include "engine/media/ppt_watcher.h"

#include <tlhelp32.h>

#include "base/log.h"
#include "engine/media/capture_state.h"
#include "engine/net/message_type.h"

namespace {

HWND TopLevelOf(HWND wnd) {
  HWND desktop = GetDesktopWindow();
  while (wnd) {
    HWND parent = GetParent(wnd);
    if (!parent || parent == desktop) break;
    wnd = parent;
  }
  return wnd;
}

bool IsSlideshowExe(const std::wstring& name) {
  return name == L"wpp.exe" || name == L"powerpnt.exe";
}

// When the process started (100 ns since 1601); 0 when it cannot be asked.
uint64_t ProcessStartTime(uint32_t processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return 0;
  FILETIME created, exited, kernel, user;
  uint64_t start = 0;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    start = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  }
  CloseHandle(process);
  return start;
}

// The executable name of the process in front, looked up again only when
// another process is there (its id and start time differ): a snapshot of all
// processes costs milliseconds a second while a full-screen program stays in
// front for the whole cast.
class ForegroundProcessName {
 public:
  std::wstring Of(uint32_t processId) {
    const uint64_t start = ProcessStartTime(processId);
    if (start == 0 || processId != mProcessId || start != mStart) {
      mName = ProcessExeName(processId);
      mProcessId = processId;
      mStart = start;
    }
    return mName;
  }

 private:
  uint32_t mProcessId = 0;
  uint64_t mStart = 0;
  std::wstring mName;
};

}  // namespace

std::wstring ProcessExeName(uint32_t processId) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring name;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snap, &entry); ok;
       ok = Process32NextW(snap, &entry)) {
    if (entry.th32ProcessID == processId) {
      name = entry.szExeFile;
      break;
    }
  }
  CloseHandle(snap);
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return name;
}

void WorkAreaCorners(int screenW, int screenH, const RECT* taskbar,
                     POINT corners[4]) {
  LONG left = 0, top = 0, right = screenW - 1, bottom = screenH - 1;
  if (taskbar) {
    if (taskbar->top > 0) {
      bottom = taskbar->top - 1;
    } else if (taskbar->left > 0) {
      right = taskbar->left - 1;
    } else if (taskbar->right < right) {
      left = taskbar->right + 1;
    } else if (taskbar->bottom < bottom) {
      top = taskbar->bottom + 1;
    }
  }
  corners[0] = {left, top};
  corners[1] = {right, top};
  corners[2] = {left, bottom};
  corners[3] = {right, bottom};
}

bool IsFullScreenForeground(uint32_t* processId) {
  DWORD pid = 0;
  HWND fg = GetForegroundWindow();
  if (!fg || !GetWindowThreadProcessId(fg, &pid)) return false;
  static const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  RECT trayRect{};
  const bool haveTray = tray && GetWindowRect(tray, &trayRect);
  POINT corners[4];
  WorkAreaCorners(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                  haveTray ? &trayRect : nullptr, corners);
  int owned = 0;
  for (const POINT& pt : corners) {
    DWORD owner = 0;
    HWND top = TopLevelOf(WindowFromPoint(pt));
    if (top && GetWindowThreadProcessId(top, &owner) && owner == pid) ++owned;
  }
  if (owned < 3) return false;
  if (processId) *processId = pid;
  return true;
}

bool IsBelongToPPTProcess(HWND window) {
  LogPrintf("func:%s,line:%d,hwnd:%d\n", __func__, __LINE__,
            static_cast<int>(reinterpret_cast<intptr_t>(window)));
  DWORD pid = 0;
  if (!window || !GetWindowThreadProcessId(window, &pid)) return false;
  const std::wstring name = ProcessExeName(pid);
  const bool ppt = IsSlideshowExe(name) || name == L"wps.exe";
  LogPrintf(ppt ? "是PPT进程\n" : "不PPT进程\n");
  return ppt;
}

unsigned __stdcall RecordManager::TDPPTWatch(void* self) {
  auto* rm = static_cast<RecordManager*>(self);
  rm->RunPptWatcher();
  rm->mPptWatching = false;
  return 0;
}

void RecordManager::RunPptWatcher() {
  LogPrintf("监听PPT是否全屏线程:threadid:0x%x\n",
            static_cast<unsigned>(GetCurrentThreadId()));
  bool playing = false;
  ForegroundProcessName foreground;
  g_slideshowWnd = nullptr;
  if (mStopRequested.load()) return;
  while (!WaitStop(mPptPeriodMs.load())) {
    uint32_t pid = 0;
    bool playsNow = false;
    if (IsFullScreenForeground(&pid)) {
      const std::wstring name = foreground.Of(pid);
      LogPrintfW(L"strName:%s\n", name.c_str());
      playsNow = IsSlideshowExe(name);
    }
    if (playsNow && !playing) {
      LogPrintf("PPT播放; \n");
      playing = true;
      const uint32_t state = 1;
      SendTVMessage(TYPE_PPT_STATE, &state, sizeof(state));
      ScreenRecoder& capture = mScreenRecoder;
      if (capture.mCaptureMode.load() == 2 &&
          IsBelongToPPTProcess(capture.mShareWnd.load())) {
        HWND show = nullptr;
        while (!(show = g_slideshowWnd.load()) && !WaitStop(200)) {
        }
        if (show) {
          LogPrintf("PPT播放，newPPTHwnd:%d\n",
                    static_cast<int>(reinterpret_cast<intptr_t>(show)));
          capture.mShareWnd = show;
        }
      }
    } else if (!playsNow && playing) {
      LogPrintf("PPT停止播放 \n");
      playing = false;
      const uint32_t state = 0;
      SendTVMessage(TYPE_PPT_STATE, &state, sizeof(state));
    }
  }
}

#include "app/pages/window_enumerator.h"

#define PSAPI_VERSION 2
#include <dwmapi.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "base/log.h"
#include "base/system_info.h"
#include "engine/media/capture_state.h"
#include "engine/media/record_manager.h"

namespace {

constexpr DWORD kDwmExtendedFrameBounds = 9;
constexpr DWORD kDwmCloaked = 14;
constexpr int kMinListedSize = 50;

HRESULT SystemDwmAttribute(HWND hwnd, DWORD attribute, void* value, DWORD size) {
  return ::DwmGetWindowAttribute(hwnd, attribute, value, size);
}

std::atomic<WindowEnumerator::DwmAttributeFn> g_dwmAttribute{&SystemDwmAttribute};
// The main window, whose own windows are never listed.
HWND OwnMainWindow() { return recordManager.mMainWnd.load(); }

// Outer size: the DWM frame bounds from Windows 8.1 on, the window rectangle
// before, and also whenever DWM cannot tell (Wine, some windows).
void ReadSize(HWND hwnd, int32_t* width, int32_t* height) {
  RECT rect = {};
  bool haveRect = false;
  if (GetWindowsVersion() >= 0x0603) {
    haveRect = SUCCEEDED(g_dwmAttribute.load()(hwnd, kDwmExtendedFrameBounds, &rect,
                                                sizeof(rect)));
  }
  if (!haveRect && !::GetWindowRect(hwnd, &rect)) rect = RECT{};
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
}

bool IsTransparentLayered(HWND hwnd) {
  if (!(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) return false;
  // A window drawn with per-pixel alpha has no attributes to read: it is
  // treated as visible.
  BYTE alpha = 255;
  DWORD flags = 0;
  if (!::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags)) return false;
  return (flags & LWA_ALPHA) && alpha == 0;
}

bool IsCloaked(HWND hwnd) {
  DWORD cloaked = 0;
  if (FAILED(g_dwmAttribute.load()(hwnd, kDwmCloaked, &cloaked, sizeof(cloaked)))) return false;
  return cloaked != 0;
}

void ReadExePath(HWND hwnd, wchar_t* path, size_t capacity) {
  path[0] = L'\0';
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return;
  const DWORD length =
      ::GetModuleFileNameExW(process, nullptr, path, static_cast<DWORD>(capacity));
  ::CloseHandle(process);
  path[std::min<size_t>(length, capacity - 1)] = L'\0';
  for (size_t i = 0; path[i]; ++i) {
    if (path[i] >= L'A' && path[i] <= L'Z') path[i] = static_cast<wchar_t>(path[i] + 32);
  }
}

bool IsSlideshow(const WindowInfo& info) {
  if (info.winWidth != ::GetSystemMetrics(SM_CXSCREEN) ||
      info.winHeight != ::GetSystemMetrics(SM_CYSCREEN)) {
    return false;
  }
  return wcsstr(info.szExeName, L"powerpnt.exe") || wcsstr(info.szExeName, L"wpp.exe") ||
         wcsstr(info.szExeName, L"wps.exe");
}

}  // namespace

WindowEnumerator& WindowEnumerator::ForShareStart() {
  static WindowEnumerator instance;
  return instance;
}

WindowEnumerator& WindowEnumerator::ForShareStop() {
  static WindowEnumerator instance;
  return instance;
}

WindowEnumerator& WindowEnumerator::Shared() {
  static WindowEnumerator instance;
  return instance;
}

void WindowEnumerator::SetDwmAttributeFn(DwmAttributeFn fn) {
  g_dwmAttribute = fn ? fn : &SystemDwmAttribute;
}


bool WindowEnumerator::IsShareable(HWND hwnd, WindowInfo* info) {
  const HWND own = OwnMainWindow();
  const HWND parent = ::GetParent(hwnd);
  if (own && (hwnd == own || parent == own)) return false;
  if (parent && parent != ::GetDesktopWindow()) return false;
  if (::IsWindowVisible(hwnd) != TRUE) return false;
  // The window's own text, without sending it a message: a hung program
  // cannot stall the enumeration.
  if (::InternalGetWindowText(hwnd, info->winText, 256) <= 0) return false;
  if (IsTransparentLayered(hwnd)) return false;
  if (IsCloaked(hwnd)) return false;

  ReadExePath(hwnd, info->szExeName, 260);
  ::GetClassNameW(hwnd, info->className, 100);
  if (wcscmp(info->className, L"Progman") == 0) return false;
  const bool iconic = ::IsIconic(hwnd) != FALSE;
  if (iconic && hwnd != recordManager.mScreenRecoder.mShareWnd.load()) return false;
  ReadSize(hwnd, &info->winWidth, &info->winHeight);
  if (!iconic && (info->winWidth <= kMinListedSize || info->winHeight <= kMinListedSize)) {
    return false;
  }
  info->hwnd = hwnd;
  return true;
}

BOOL CALLBACK WindowEnumerator::EnumProc(HWND hwnd, LPARAM param) {
  auto* self = reinterpret_cast<WindowEnumerator*>(param);
  WindowInfo info;
  if (IsShareable(hwnd, &info)) self->mScratch.push_back(info);
  return TRUE;
}

bool WindowEnumerator::Refresh() {
  std::lock_guard<std::mutex> hold(mLock);
  for (WindowInfo& entry : winList) entry.present = false;
  mScratch.clear();
  ::EnumWindows(&EnumProc, reinterpret_cast<LPARAM>(this));

  bool changed = false;
  for (const WindowInfo& found : mScratch) {
    auto it = std::find_if(winList.begin(), winList.end(),
                           [&](const WindowInfo& e) { return e.hwnd == found.hwnd; });
    if (it != winList.end()) {
      it->present = true;
      it->winWidth = found.winWidth;
      it->winHeight = found.winHeight;
      // A new title counts as a change, or its tile would keep the old one
      // until some other window came or went.
      if (wcscmp(it->winText, found.winText) != 0) {
        wcscpy(it->winText, found.winText);
        changed = true;
      }
      continue;
    }
    LogPrintfW(L"func:%hs,line:%d,new window %p \"%s\" %s", __func__, __LINE__,
               static_cast<void*>(found.hwnd), found.winText, found.szExeName);
    if (IsSlideshow(found)) {
      g_slideshowWnd = found.hwnd;
      LogPrintf("func:%s,line:%d,slideshow window %p", __func__, __LINE__,
                static_cast<void*>(found.hwnd));
    }
    winList.push_back(found);
    winList.back().present = true;
    changed = true;
  }
  for (auto it = winList.begin(); it != winList.end();) {
    if (it->present) {
      ++it;
      continue;
    }
    RECT client;
    LogPrintf("func:%s,line:%d,window %p gone (client rect %d)", __func__, __LINE__,
              static_cast<void*>(it->hwnd), ::GetClientRect(it->hwnd, &client) ? 1 : 0);
    it = winList.erase(it);
    changed = true;
  }
  winList.sort([](const WindowInfo& a, const WindowInfo& b) {
    return reinterpret_cast<uintptr_t>(a.hwnd) < reinterpret_cast<uintptr_t>(b.hwnd);
  });
  return changed;
}

std::list<WindowInfo> WindowEnumerator::List() const {
  std::lock_guard<std::mutex> hold(mLock);
  return winList;
}

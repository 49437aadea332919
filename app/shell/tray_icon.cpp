#include "app/shell/tray_icon.h"

#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "app/shell/app_globals.h"
#include "base/log.h"

std::atomic<int32_t> g_trayRestored{0};
std::atomic<HWND> g_trayRepaintHwnd{nullptr};

namespace {

NOTIFYICONDATAW TrayRecord(HWND hwnd) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof(data);
  data.hWnd = hwnd;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = WM_TRAY_NOTIFY;
  data.hIcon = LoadIconW(g_hInstance, MAKEINTRESOURCEW(kTrayIconId));
  LoadStringW(g_hInstance, kTrayTipStringId, data.szTip,
              static_cast<int>(sizeof(data.szTip) / sizeof(data.szTip[0])));
  return data;
}

void SweepToolbar(HWND toolbar) {
  RECT rect = {};
  if (!GetClientRect(toolbar, &rect)) return;
  for (LONG x = 0; x < rect.right; x += 5) {
    for (LONG y = 0; y < rect.bottom; y += 5) {
      SendMessageW(toolbar, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
  }
}

}  // namespace

bool AddTrayIcon(HWND hwnd) {
  NOTIFYICONDATAW data = TrayRecord(hwnd);
  bool added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  RefreshNotificationArea();
  return added;
}

bool DeleteTrayIcon(HWND hwnd) {
  NOTIFYICONDATAW data = TrayRecord(hwnd);
  bool removed = Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
  RefreshNotificationArea();
  return removed;
}

void RefreshNotificationArea() {
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  HWND notify = tray ? FindWindowExW(tray, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
  HWND pager = notify ? FindWindowExW(notify, nullptr, L"SysPager", nullptr) : nullptr;
  HWND toolbar = pager ? FindWindowExW(pager, nullptr, L"ToolbarWindow32", nullptr) : nullptr;
  if (toolbar) SweepToolbar(toolbar);

  HWND overflow = FindWindowW(L"NotifyIconOverflowWindow", nullptr);
  HWND overflowBar =
      overflow ? FindWindowExW(overflow, nullptr, L"ToolbarWindow32", nullptr) : nullptr;
  if (overflowBar) SweepToolbar(overflowBar);
}

void ProcessTrayIconMessage(HWND hwnd, UINT mouseMessage) {
  if (mouseMessage != WM_LBUTTONDOWN) return;
  g_trayRestored = 1;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd);
  LogPrintf("ProcessTrayIconMessage\n");
  InvalidateRect(g_trayRepaintHwnd.load(), nullptr, TRUE);
}

uint32_t PackFileVersion(uint32_t versionMS, uint32_t versionLS) {
  uint32_t major = (versionMS >> 16) & 0xFF;
  uint32_t minor = versionMS & 0xFF;
  uint32_t build = (versionLS >> 16) & 0xFF;
  uint32_t revision = versionLS & 0xFF;
  return major << 24 | minor << 16 | build << 8 | revision;
}

uint32_t GetFileVersionNumber() {
  wchar_t path[MAX_PATH] = {};
  if (GetModuleFileNameW(g_hInstance, path, MAX_PATH) == 0) return 0;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return 0;
  std::vector<uint8_t> info(size);
  if (!GetFileVersionInfoW(path, 0, size, info.data())) return 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      !fixed || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  return PackFileVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

std::wstring HidVersionLabelText(uint32_t packed) {
  wchar_t text[100] = {};
  swprintf(text, 100, L"V%d.%d.%d", static_cast<int>(packed >> 24),
           static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 8) & 0xFF));
  return text;
}

bool IsWindows7() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6 &&
         version.dwMinorVersion == 1;
}

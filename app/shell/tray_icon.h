// The main window's notification-area icon and a few system functions the
// windows share: the program's packed file version and the Windows 7 test.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

// Icon id of the tray icon (also its icon resource) and the string-table
// id of its tooltip.
constexpr UINT kTrayIconId = 108;
constexpr UINT kTrayTipStringId = 103;
// Callback message of the tray icon; handled by the mode windows.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 61;  // 1085

// 1 once the user restored the main window from the tray; cleared by the
// casting page when casting stops and by the mode windows.
extern std::atomic<int32_t> g_trayRestored;
// Repainted after a tray click: the dongle-mode window, null in software
// mode (then every window is repainted).
extern std::atomic<HWND> g_trayRepaintHwnd;

// Add and remove the icon of |hwnd|, then sweep the notification area.
// Failures of the shell are ignored by callers; the result is for tests.
bool AddTrayIcon(HWND hwnd);
bool DeleteTrayIcon(HWND hwnd);
// Moves the mouse over the taskbar's icon toolbars so that the shell drops
// icons whose windows are gone (left by a crashed earlier run).
void RefreshNotificationArea();
// WM_TRAY_NOTIFY: a left button press restores |hwnd|; every other mouse
// message is ignored (the icon has no menu).
void ProcessTrayIconMessage(HWND hwnd, UINT mouseMessage);

// major<<24 | minor<<16 | build<<8 | revision, each cut to 8 bits.
uint32_t PackFileVersion(uint32_t versionMS, uint32_t versionLS);
// The executable's packed file version; 0 without a version resource.
uint32_t GetFileVersionNumber();
// The version label of the dongle-mode window: "V<major>.<minor>.<build>".
std::wstring HidVersionLabelText(uint32_t packedVersion);
bool IsWindows7();

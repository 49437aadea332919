// Program globals owned by the application shell. Each is written as its
// comment says and read freely afterwards; the configuration block itself
// (AppConfig) lives in base/app_config.h so that every library can read it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class BasicForm;
class DuiHIDForm;

// Class name and title of the main window; also the single-instance title.
constexpr wchar_t kMainWindowClassName[] = L"Vazedu";
constexpr wchar_t kMainWindowTitle[] = L"Vazedu";
// Named event that marks the first instance of a user's log-on.
constexpr wchar_t kSingleInstanceEventName[] = L"VazeduEvent";
constexpr wchar_t kProductName[] = L"Vazedu";
constexpr wchar_t kExecutableName[] = L"Vazedu.exe";

// Set by wWinMain from its instance argument: module handle for icons,
// version data and string-table resources.
extern HINSTANCE g_hInstance;
// UI language id (a LANGID, zero-extended), set by wWinMain.
extern int32_t g_uiLanguage;
// The one main window; set when the UI thread builds it, never cleared.
extern BasicForm* g_mainForm;
// Resolution the user picked: 0 automatic, 1 1080p, 2 720p, 3 2K.
extern int32_t g_resolutionChoice;
// Room-device reminder: 0 remind, 1 off, 2 not within a day, 3 a week,
// 4 a month.
extern int32_t g_zadeReminderChoice;
// Language ids of the texts beside the resolution and room-device items.
extern std::wstring g_resolutionLabelTextId;
extern std::wstring g_zadeLabelTextId;

// Handles of the one main window. g_mainHwnd and g_basicFormHwnd are set in
// both modes; g_softFormHwnd only in software mode and g_hidFormHwnd only in
// dongle mode (each the owner of that mode's notices). Written on the UI
// thread when the window initialises; read by any thread to post to it.
extern std::atomic<HWND> g_mainHwnd;
extern std::atomic<HWND> g_basicFormHwnd;
extern std::atomic<HWND> g_softFormHwnd;
extern std::atomic<HWND> g_hidFormHwnd;
// The live dongle-mode window (null in software mode). UI thread only.
extern DuiHIDForm* g_hidForm;

// How entered casting codes are compared with the receiver's: false, any
// entered code counts; true, only one equal to the receiver's current code.
// The same byte the engine's code map reads.
extern std::atomic<uint8_t>& g_strictCodeCheck;

// Per-user folders made by the main window at start-up. g_fileShareFolder
// (staged files of the file push) and g_downloadFolder (received files and
// the log) end in a backslash once the folder exists; g_localAppFolder (the
// product folder) never does. Empty until the main window initialises.
extern std::wstring g_fileShareFolder;
extern std::wstring g_downloadFolder;
extern std::wstring g_localAppFolder;
extern std::wstring g_productName;

// Manual-reset event set once the UI thread stops taking tasks (the main
// window closes): workers that wait for a UI task stop waiting then, since
// a task still queued will never run.
HANDLE UiClosingEvent();
void SignalUiClosing();
// Runs |task| on the UI thread and waits until it ran or the UI closes; no
// wait when it cannot be posted. For worker threads only.
void RunOnUiAndWait(std::function<void()> task);

// Closes |window| with result 1 about 3000 ms later, on the UI thread, unless
// it has been destroyed meanwhile. Safe from any thread; a null window does
// nothing. Used for short-lived notices.
namespace ui {
class Window;
}
void CloseWindowAfterDelay(ui::Window* window);
// The same with another delay (tests, and notices with their own time).
void CloseWindowAfterDelayMs(ui::Window* window, DWORD delayMs);

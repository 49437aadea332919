// Program globals owned by the application shell. Each is written as its
// comment says and read freely afterwards; the configuration block itself
// (AppConfig) lives in base/app_config.h so that every library can read it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class BasicForm;

// Class name and title of the main window; also the single-instance title.
constexpr wchar_t kMainWindowClassName[] = L"Vazedu";
constexpr wchar_t kMainWindowTitle[] = L"Vazedu";

// Set by wWinMain from its instance argument: module handle for icons,
// version data and string-table resources.
extern HINSTANCE g_hInstance;
// UI language id (a LANGID, zero-extended), set by wWinMain.
extern int32_t g_uiLanguage;
// The one main window; set when the UI thread builds it.
extern BasicForm* g_mainForm;
// Resolution the user picked: 0 automatic, 1 1080p, 2 720p, 3 2K.
extern int32_t g_resolutionChoice;
// Room-device reminder: 0 remind, 1 off, 2 not within a day, 3 a week,
// 4 a month.
extern int32_t g_zadeReminderChoice;
// Language ids of the texts beside the resolution and room-device items.
extern std::wstring g_resolutionLabelTextId;
extern std::wstring g_zadeLabelTextId;

#include "app/shell/app_globals.h"

#include "base/init_order.h"

HINSTANCE g_hInstance = nullptr;
int32_t g_uiLanguage = 0;
BasicForm* g_mainForm = nullptr;
int32_t g_resolutionChoice = 0;
int32_t g_zadeReminderChoice = 0;
std::wstring g_resolutionLabelTextId VZ_INIT_SHELL = L"STRID_RESOLUTION_DEFAULT";
std::wstring g_zadeLabelTextId VZ_INIT_SHELL = L"STRID_ZADE_DEFAULT";

// Language ids of the texts the main windows choose: the settings menu's
// resolution and room-device texts and the tips of the engine's messages.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Null for a value outside the table (the shown text then stays as it was).
const wchar_t* ResolutionTextId(int32_t choice);
const wchar_t* ZadeReminderTextId(int32_t choice);

// Text id of the tip for WM_ZADE_ERROR's failure code.
const wchar_t* ZadeErrorTextId(int32_t code);
// Text id of the tip a message asks for; null when no tip is due
// (WM_ZADE_ERROR -3 while this PC is the presenter, or another message).
const wchar_t* MainWindowTipTextId(UINT message, WPARAM wParam);

// Cached probes of the system.
#pragma once

// Horizontal logical DPI of the display; the first positive answer is kept.
int GetScreenDpi();
// Asks the system every time (0 on failure); GetScreenDpi caches it.
int QueryScreenDpi();

// (major << 8) | minor of the running Windows (0x0601 Windows 7, 0x0A00
// Windows 10 and 11); kept once non-zero; 0 when it cannot be read.
unsigned GetWindowsVersion();

// True when the program runs under Wine (its ntdll exports wine_get_version),
// whose X11 driver shows layered windows differently from Windows.
bool RunsOnWine();

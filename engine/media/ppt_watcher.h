#ifndef ENGINE_MEDIA_PPT_WATCHER_H_
#define ENGINE_MEDIA_PPT_WATCHER_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <cstdint>
#include <string>

// At least three of the four corners of the work area (the primary screen
// less the taskbar) belong to the foreground window's process; its id is
// stored in *processId.
bool IsFullScreenForeground(uint32_t* processId);
// The window belongs to a presentation program ("wpp.exe", "powerpnt.exe",
// "wps.exe").
bool IsBelongToPPTProcess(HWND window);
// Executable name of a process, lower-cased A to Z; empty when not found.
std::wstring ProcessExeName(uint32_t processId);
// The four corners IsFullScreenForeground samples for a screen and taskbar
// (taskbar null: none). Order: (l,t), (r,t), (l,b), (r,b).
void WorkAreaCorners(int screenW, int screenH, const RECT* taskbar,
                     POINT corners[4]);

#endif  // ENGINE_MEDIA_PPT_WATCHER_H_

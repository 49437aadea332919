// The program's start: one instance per log-on, the configuration paths,
// the font tables, the choice between software mode and dongle mode, and
// the UI thread. wWinMain (app/main.cpp) only forwards to RunApplication.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// The update check's address.
extern const wchar_t kUpdateCheckUrl[];

// Language folder below the resource folder for a UI language id.
std::wstring LanguageFolderFor(int32_t languageId);

// The mode rules, first match wins: "--service" in the command line gives
// dongle mode; "--soft" software mode (both case-sensitive); a file name
// (after the last backslash of |modulePath|) containing "SOFT" in any case
// gives software mode; otherwise |dongleFound| decides (called only then).
bool ChooseDongleMode(const wchar_t* commandLine, const std::wstring& modulePath,
                      const std::function<bool()>& dongleFound);

// Single-instance guard. True when another instance of this log-on runs:
// its window (title "Vazedu", when it has one) is raised, and this process
// must end with 0. Otherwise the event stays open in |guard| for the whole
// run (a failure to create it counts as the first instance).
bool AnotherInstanceRunning(HANDLE* guard);

// The whole start-up and run; the process's exit code (0, or -1 when
// Winsock cannot be started).
int RunApplication(HINSTANCE instance, const wchar_t* commandLine);

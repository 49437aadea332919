// The program's diagnostics: printf-style lines handed to the daily logger.
//
// Both return at once while AppConfig.logSwitch is 0 (nothing is formatted)
// and write nothing while no logger exists. A line is cut at 4095
// characters. Formats follow the Microsoft C runtime: in LogPrintfW "%s" is
// a wide string. Any thread, any time.
#pragma once

void LogPrintf(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));
void LogPrintfW(const wchar_t* format, ...);

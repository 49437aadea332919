// The program's log calls in the fuzz build: every narrow line is formatted
// as the program formats it (so a "%s" of an unterminated text is a
// sanitizer report) and dropped. Wide lines follow the Microsoft runtime's
// "%s" rule, which the C library does not share, so they are only dropped.
#include "base/log.h"

#include <cstdarg>
#include <cstdio>

void LogPrintf(const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
}

void LogPrintfW(const wchar_t*, ...) {}

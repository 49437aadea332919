// Linked into every test program. Under Wine a test's stdout is a pipe and
// fully buffered: a process that dies (an abort, a fault on a thread other
// than the test's own, which the test framework cannot catch) would lose
// every line it printed, its failed assertions with their file and line
// included. Output goes out unbuffered, and a fault that ends the process
// says what it was.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
  std::fprintf(stderr, "unhandled exception 0x%08lx at %p on thread %lu\n",
               record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
               record ? record->ExceptionAddress : nullptr,
               static_cast<unsigned long>(GetCurrentThreadId()));
  std::fflush(nullptr);
  return EXCEPTION_CONTINUE_SEARCH;
}

struct UnbufferedOutput {
  UnbufferedOutput() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    SetUnhandledExceptionFilter(&ReportUnhandledException);
  }
};

const UnbufferedOutput g_unbufferedOutput;

}  // namespace

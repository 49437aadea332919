// Linked into every test program. The test framework starts a watcher
// thread the first time a thread touches its per-thread state; for the main
// thread that is often a SCOPED_TRACE in the last test, a millisecond before
// the process ends. Wine's 32-bit loader dies of SIGSEGV when the process
// exits while one of its threads is still starting, before that thread has
// run any Windows code: the test passed, yet the run reports a crash. So the
// exit waits, bounded, until every thread of the process has been attached.
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

namespace {

// Threads other than the main one that have reached their thread attach and
// not yet detached.
std::atomic<long> g_attachedThreads{0};

void NTAPI CountThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) ++g_attachedThreads;
  if (reason == DLL_THREAD_DETACH) --g_attachedThreads;
}

long CountThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

struct ThreadStartsAtExit {
  ~ThreadStartsAtExit() {
    constexpr DWORD kLongestWaitMs = 5000;
    const DWORD start = GetTickCount();
    while (CountThreadsOfThisProcess() > g_attachedThreads.load() + 1 &&
           GetTickCount() - start < kLongestWaitMs) {
      Sleep(1);
    }
  }
};

const ThreadStartsAtExit g_threadStartsAtExit;

}  // namespace

// The loader calls the image's TLS callbacks on every thread's attach and
// detach; the C runtime's TLS directory collects them from this section.
extern "C" __attribute__((used, section(".CRT$XLT"))) const PIMAGE_TLS_CALLBACK
    g_countThreadEvents = CountThreadEvent;

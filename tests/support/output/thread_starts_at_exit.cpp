// Linked into every test program. The test framework starts a watcher
// thread the first time a thread touches its per-thread state; for the main
// thread that is often a SCOPED_TRACE in the last test, a millisecond before
// the process ends. Wine's 32-bit loader dies of SIGSEGV when the process
// exits while one of its threads is still starting, before that thread has
// run any Windows code: the test passed, yet the run reports a crash. So the
// exit waits, bounded, until every thread of the process has been attached.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "tests/support/output/process_threads.h"

namespace {

// Threads other than the main one that have reached their thread attach and
// not yet detached.
std::atomic<long> g_attachedThreads{0};

void NTAPI CountThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) ++g_attachedThreads;
  if (reason == DLL_THREAD_DETACH) --g_attachedThreads;
}

struct ThreadStartsAtExit {
  ~ThreadStartsAtExit() {
    constexpr DWORD kLongestWaitMs = 5000;
    const DWORD start = GetTickCount();
    for (;;) {
      const int threads = test::CountProcessThreads();
      const long attached = g_attachedThreads.load() + 1;  // the main thread too
      if (threads <= attached) return;
      if (GetTickCount() - start >= kLongestWaitMs) {
        std::fprintf(stderr, "[exit] %d threads, %ld attached, after %lu ms\n", threads, attached,
                     static_cast<unsigned long>(kLongestWaitMs));
        return;
      }
      Sleep(1);
    }
  }
};

// Made first, so destroyed last: threads that other objects' destructors
// start are waited for too.
__attribute__((init_priority(101))) const ThreadStartsAtExit g_threadStartsAtExit;

}  // namespace

// The loader calls the image's TLS callbacks on every thread's attach and
// detach; the C runtime's TLS directory collects them from this section.
extern "C" __attribute__((used, section(".CRT$XLT"))) const PIMAGE_TLS_CALLBACK
    g_countThreadEvents = CountThreadEvent;

// Linked into every test program. CTest ends a test that outlives its limit
// without a word of where it stood. 10 s before that limit (VZ_TEST_TIMEOUT
// seconds after VZ_TEST_STARTED, both set for the test by CTest and
// tools/test-slot.sh), or 10 s before one test of the program has run for
// VZ_TEST_EACH seconds (CTest runs a whole test suite in one process), this
// watchdog lists every thread of the process with its stack and ends the
// process with a failure, so a hang explains itself.
//
// Listing and ending both need the wineserver: where it no longer answers,
// the process cannot end itself. So the watchdog first says that it fired
// in the file VZ_WATCHDOG_MARK names (tools/test-slot.sh), opened and
// written at the start, when the server answered: writing to it later needs
// no server. The slot's watcher ends a process whose watchdog fired and
// which still runs some seconds later.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/output/process_threads.h"

namespace {

constexpr long long kMarginSeconds = 10;
// Reading a thread's stack stops that thread for a moment; one that cannot
// be stopped must not keep the process from ending before CTest's limit.
constexpr DWORD kListingMs = 5000;
constexpr UINT kExitCode = 124;  // what timeout(1) reports

// Straight to the error handle: a hung thread may hold the C runtime's lock
// of the stream.
void Say(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

// The mark file, open from the start; null without one.
HANDLE g_mark = nullptr;

void Mark(const char* text) {
  if (!g_mark) return;
  DWORD written = 0;
  ::WriteFile(g_mark, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void OpenMark() {
  const wchar_t* path = _wgetenv(L"VZ_WATCHDOG_MARK");
  if (!path || !*path) return;
  const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  g_mark = file;  // open for the process's life: the watchdog may need it at any time
}

DWORD WINAPI ListThreads(void* watchdog) {
  test::DescribeThreadsBesides(
      {static_cast<DWORD>(reinterpret_cast<uintptr_t>(watchdog)), ::GetCurrentThreadId()}, &Say);
  return 0;
}

// When the running test started (time(), 0 before the first) and its name.
std::atomic<long long> g_testStarted{0};
std::atomic<const ::testing::TestInfo*> g_test{nullptr};
std::atomic<DWORD> g_testThread{0};  // the thread that runs it, whose stack tells most

class TestStarts : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    g_test = &test;
    g_testThread = ::GetCurrentThreadId();
    g_testStarted = std::time(nullptr);
  }
};

long long Seconds(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? std::atoll(value) : 0;
}

DWORD WINAPI Watch(void* limit) {
  // Said from the watching thread: its start needs the Wine server, so a
  // server that stops answering before this line can leave it unstarted.
  Mark("watching\n");
  const long long seconds = reinterpret_cast<intptr_t>(limit);
  const long long each = Seconds("VZ_TEST_EACH");
  long long started = std::time(nullptr);
  const long long given = Seconds("VZ_TEST_STARTED");
  if (given > 0 && given <= started) started = given;
  long long reached = seconds;
  for (;;) {
    const long long now = std::time(nullptr);
    if (started + seconds - kMarginSeconds <= now) break;
    const long long test = g_testStarted;
    if (each > kMarginSeconds && test > 0 && test + each - kMarginSeconds <= now) {
      reached = each;
      break;
    }
    ::Sleep(1000);
  }
  Mark("fired\n");
  if (const ::testing::TestInfo* test = g_test) {
    Say(std::string("\n[watchdog] in ") + test->test_suite_name() + "." + test->name() + " (thread " +
        std::to_string(g_testThread.load()) + ")");
  }
  char head[128];
  std::snprintf(head, sizeof(head), "\n[watchdog] the test still runs %lld s before its limit of %lld s; its threads:\n",
                kMarginSeconds, reached);
  Say(head);
  const HANDLE lister = ::CreateThread(
      nullptr, 0, &ListThreads,
      reinterpret_cast<void*>(static_cast<uintptr_t>(::GetCurrentThreadId())), 0, nullptr);
  if (lister) {
    if (::WaitForSingleObject(lister, kListingMs) != WAIT_OBJECT_0) {
      Say("\n[watchdog] the listing stalled\n");
    }
    ::CloseHandle(lister);
  }
  Say("[watchdog] ending the test\n");
  ::TerminateProcess(::GetCurrentProcess(), kExitCode);
  return 0;
}

struct Watchdog {
  Watchdog() {
    const char* limit = std::getenv("VZ_TEST_TIMEOUT");
    const long long seconds = limit ? std::atoll(limit) : 0;
    if (seconds <= kMarginSeconds) return;  // no limit given, or too short to watch
    OpenMark();
    // gtest owns the listener.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestStarts);
    const HANDLE thread = ::CreateThread(nullptr, 0, &Watch,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(seconds)),
                                         0, nullptr);
    if (thread) ::CloseHandle(thread);
  }
};

const Watchdog g_watchdog;

}  // namespace

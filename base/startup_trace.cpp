#include "base/startup_trace.h"

#include <windows.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

namespace {

using SystemTimeFunction = VOID(WINAPI*)(LPFILETIME);

// The precise clock where the system has it (Windows 8 and later), the
// ordinary one on Windows 7: a direct import would keep the program from
// loading there at all.
SystemTimeFunction SystemTimeSource() {
  static const SystemTimeFunction source = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const FARPROC precise = kernel ? ::GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
    return precise ? reinterpret_cast<SystemTimeFunction>(reinterpret_cast<void*>(precise))
                   : &::GetSystemTimeAsFileTime;
  }();
  return source;
}

double NowUnixMs() {
  FILETIME ft;
  SystemTimeSource()(&ft);
  const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr unsigned long long kUnixEpoch = 116444736000000000ULL;  // 1970 in 100 ns since 1601
  return static_cast<double>(ticks - kUnixEpoch) / 10000.0;
}

struct Trace {
  std::mutex lock;
  std::set<std::string> reached;
  bool read = false;
  std::wstring path;  // empty: no trace
};

Trace& TheTrace() {
  static Trace* trace = new Trace();  // never destroyed: phases may come late
  return *trace;
}

}  // namespace

void MarkStartupPhase(const char* phase) {
  // Some phases are marked once per picture: without a trace that costs one
  // load.
  static std::atomic<bool> off{false};
  if (off.load(std::memory_order_relaxed)) return;
  const double now = NowUnixMs();
  Trace& trace = TheTrace();
  std::lock_guard<std::mutex> guard(trace.lock);
  if (!trace.read) {
    trace.read = true;
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"VZ_STARTUP_TRACE", path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) trace.path = path;
    if (trace.path.empty()) off = true;
  }
  if (trace.path.empty() || !phase || !trace.reached.insert(phase).second) return;
  FILE* file = _wfopen(trace.path.c_str(), L"ab");
  if (!file) return;
  std::fprintf(file, "%s %.3f\n", phase, now);
  std::fclose(file);
}

void RestartCastPhases() {
  Trace& trace = TheTrace();
  std::lock_guard<std::mutex> guard(trace.lock);
  for (auto it = trace.reached.begin(); it != trace.reached.end();) {
    it = it->compare(0, 5, "cast-") == 0 ? trace.reached.erase(it) : std::next(it);
  }
}

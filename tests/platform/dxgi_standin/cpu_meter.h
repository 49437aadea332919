// The stand-in's own CPU time: what its work on the caller's threads costs
// (reading the screen, copying pictures), so that a benchmark of the
// program on the duplication road can tell the program's cost from it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace standin {

// Microseconds of CPU the stand-in has used on its callers' threads.
extern std::atomic<int64_t> g_cpuMicros;

// Adds the calling thread's CPU time over its own life to g_cpuMicros.
class CpuMeter {
 public:
  CpuMeter() : mStart(ThreadMicros()) {}
  ~CpuMeter() { g_cpuMicros += ThreadMicros() - mStart; }
  CpuMeter(const CpuMeter&) = delete;
  CpuMeter& operator=(const CpuMeter&) = delete;

 private:
  static int64_t ThreadMicros() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& t) {
      return static_cast<int64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10;
  }
  int64_t mStart;
};

}  // namespace standin

#include "engine/media/pipeline_probe.h"

#include <winsock2.h>
#include <windows.h>

std::atomic<PipelineProbe*> g_pipelineProbe{nullptr};

namespace {

int64_t NowMicros() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart / frequency * 1000000 + c.QuadPart % frequency * 1000000 / frequency;
}

}  // namespace

ProbeTimer::ProbeTimer(PipelineStage stage)
    : mProbe(g_pipelineProbe.load(std::memory_order_relaxed)), mStage(stage) {
  if (mProbe) mStart = NowMicros();
}

ProbeTimer::~ProbeTimer() {
  if (mProbe) mProbe->OnStage(mStage, NowMicros() - mStart);
}

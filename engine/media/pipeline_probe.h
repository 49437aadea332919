#ifndef ENGINE_MEDIA_PIPELINE_PROBE_H_
#define ENGINE_MEDIA_PIPELINE_PROBE_H_

#include <atomic>
#include <cstdint>

// Stages of one picture on its way to the receiver.
enum class PipelineStage : int { kGrab, kConvert, kEncode, kEncrypt, kSend, kCount };

// Receives how long each stage took for each picture. Set by a benchmark or
// a diagnostic tool; while none is set the pipeline does not read the clock.
// Called on the record and feed threads.
class PipelineProbe {
 public:
  virtual ~PipelineProbe() = default;
  virtual void OnStage(PipelineStage stage, int64_t micros) = 0;
};

extern std::atomic<PipelineProbe*> g_pipelineProbe;

// Times one stage while a probe is set.
class ProbeTimer {
 public:
  explicit ProbeTimer(PipelineStage stage);
  ~ProbeTimer();
  ProbeTimer(const ProbeTimer&) = delete;
  ProbeTimer& operator=(const ProbeTimer&) = delete;

 private:
  PipelineProbe* mProbe;
  PipelineStage mStage;
  int64_t mStart = 0;
};

#endif  // ENGINE_MEDIA_PIPELINE_PROBE_H_

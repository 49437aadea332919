#include "engine/media/loopback_capture.h"

#include <objbase.h>

#include "base/log.h"
#include "engine/media/audio_caster.h"
#include "engine/media/wasapi_loopback_source.h"

namespace {

// Opens after a failure, before the capture gives up, and the wait before
// each (a device being replaced or reconfigured needs a moment); a change
// of endpoint, or a capture that carried sound for a while, starts the
// count again.
constexpr DWORD kRetryWaitMs[] = {0, 50, 100, 200, 400, 800};
constexpr int kOpenTries = static_cast<int>(sizeof(kRetryWaitMs) / sizeof(kRetryWaitMs[0]));
// Sound delivered before a failure that makes the capture count as having
// worked: a device that fails each time just after it opens still uses up
// the tries instead of being reopened forever.
constexpr uint32_t kWorkedMs = 1000;

}  // namespace

LoopbackCapture::LoopbackCapture()
    : mStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      mGateEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      mSourceFactory([] { return std::make_unique<WasapiLoopbackSource>(); }) {}

LoopbackCapture::~LoopbackCapture() = default;

void LoopbackCapture::SetSourceFactory(SourceFactory factory) {
  mSourceFactory = std::move(factory);
}

void LoopbackCapture::RequestStop() { SetEvent(mStopEvent.get()); }

void LoopbackCapture::ResetStop() { ResetEvent(mStopEvent.get()); }

bool LoopbackCapture::StopRequested() const {
  return WaitForSingleObject(mStopEvent.get(), 0) == WAIT_OBJECT_0;
}

void LoopbackCapture::SetGateOpen(bool open) {
  if (open) {
    SetEvent(mGateEvent.get());
  } else {
    ResetEvent(mGateEvent.get());
  }
}

int LoopbackCapture::Run(AudioCaster* owner) {
  const HRESULT com = CoInitialize(nullptr);
  std::unique_ptr<PcmSource> source = mSourceFactory ? mSourceFactory() : nullptr;
  mGaveUp = source ? Capture(*source, owner) : !StopRequested();
  source.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

bool LoopbackCapture::Capture(PcmSource& source, AudioCaster* owner) {
  int failures = 0;
  while (!StopRequested()) {
    Ended ended = Ended::kFailed;
    bool worked = false;
    if (source.Open(owner->VolumeCallback())) {
      mUseZadeEndpoint = source.UsesZadeEndpoint();
      mZadeWasMuted = source.ZadeWasMuted();
      mFormat = &source.Format();
      uint64_t delivered = 0;
      ended = CaptureLoop(source, owner, &delivered);
      worked = delivered >= uint64_t{source.Format().nSamplesPerSec} * kWorkedMs / 1000;
      mFormat = nullptr;
      source.Close();
    }
    if (ended == Ended::kStopped) return false;
    if (worked || ended == Ended::kChanged) failures = 0;
    if (ended == Ended::kChanged) {
      LogPrintf("capture: the endpoint changed, opening it again\n");
      continue;
    }
    HANDLE waits[2] = {mStopEvent.get(), source.ChangeEvent()};
    if (failures >= kOpenTries) {
      if (!waits[1] || !source.AwaitsEndpoint()) {
        LogPrintf("capture: gave up after %d tries\n", failures);
        return true;
      }
      // No endpoint to capture: the next one that comes is tried.
      LogPrintf("capture: waiting for a playback device\n");
      const DWORD came = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (came != WAIT_OBJECT_0 + 1) return came != WAIT_OBJECT_0;
      failures = 0;
      continue;
    }
    // A new endpoint ends the wait at once.
    const DWORD woke = WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, kRetryWaitMs[failures++]);
    if (woke == WAIT_OBJECT_0) return false;
  }
  return false;
}

LoopbackCapture::Ended LoopbackCapture::CaptureLoop(PcmSource& source, AudioCaster* owner,
                                                    uint64_t* delivered) {
  const DWORD blockAlign = source.Format().nBlockAlign;
  HANDLE waits[3] = {mStopEvent.get()};
  DWORD waitCount = 1;
  DWORD changeWake = WAIT_FAILED;  // none: that result is taken first below
  if (source.ChangeEvent()) {
    changeWake = WAIT_OBJECT_0 + waitCount;
    waits[waitCount++] = source.ChangeEvent();
  }
  if (source.SamplesEvent()) waits[waitCount++] = source.SamplesEvent();
  HANDLE gateWaits[2] = {mStopEvent.get(), mGateEvent.get()};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(waitCount, waits, FALSE, source.WaitMs());
    if (woke == WAIT_OBJECT_0) return Ended::kStopped;
    if (woke == WAIT_FAILED) return Ended::kFailed;
    if (woke == changeWake) return Ended::kChanged;
    // A closed gate holds the cycle; the stop event still ends it.
    if (WaitForMultipleObjects(2, gateWaits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
      return Ended::kStopped;
    }
    const uint8_t* data = nullptr;
    const int32_t frames = source.NextPacket(&data);
    if (frames < 0) return Ended::kFailed;
    if (frames == 0) continue;
    LogPrintf("要读取的帧数据是%d\n", frames);
    owner->DoAudioCallback(this, data, static_cast<int32_t>(blockAlign * frames));
    source.ReleasePacket(static_cast<uint32_t>(frames));
    *delivered += static_cast<uint64_t>(frames);
  }
}

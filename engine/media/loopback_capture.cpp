#include "engine/media/loopback_capture.h"

#include <objbase.h>

#include "base/log.h"
#include "engine/media/audio_caster.h"
#include "engine/media/wasapi_loopback_source.h"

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
  if (source && !StopRequested() && source->Open(owner->VolumeCallback())) {
    mUseZadeEndpoint = source->UsesZadeEndpoint();
    mZadeWasMuted = source->ZadeWasMuted();
    mFormat = &source->Format();
    CaptureLoop(*source, owner);
    mFormat = nullptr;
    source->Close();
  }
  source.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

void LoopbackCapture::CaptureLoop(PcmSource& source, AudioCaster* owner) {
  const DWORD blockAlign = source.Format().nBlockAlign;
  HANDLE waits[2] = {mStopEvent.get(), source.SamplesEvent()};
  const DWORD waitCount = waits[1] ? 2 : 1;
  HANDLE gateWaits[2] = {mStopEvent.get(), mGateEvent.get()};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(waitCount, waits, FALSE, source.WaitMs());
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
    // A closed gate holds the cycle; the stop event still ends it.
    if (WaitForMultipleObjects(2, gateWaits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    const uint8_t* data = nullptr;
    const int32_t frames = source.NextPacket(&data);
    if (frames < 0) break;
    if (frames == 0) continue;
    LogPrintf("要读取的帧数据是%d\n", frames);
    owner->DoAudioCallback(this, data, static_cast<int32_t>(blockAlign * frames));
    source.ReleasePacket(static_cast<uint32_t>(frames));
  }
}

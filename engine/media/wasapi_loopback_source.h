#ifndef ENGINE_MEDIA_WASAPI_LOOPBACK_SOURCE_H_
#define ENGINE_MEDIA_WASAPI_LOOPBACK_SOURCE_H_

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "engine/media/pcm_source.h"

// The sound the PC plays, through WASAPI loopback of a render endpoint: the
// product's "ZADE-Media" endpoint when present (its mute switch is watched),
// else the default render endpoint, whose speakers are muted during the
// capture unless they already were. COM must be initialised on the calling
// thread (LoopbackCapture::Run does).
class WasapiLoopbackSource : public PcmSource {
 public:
  WasapiLoopbackSource() = default;
  ~WasapiLoopbackSource() override;

  bool Open(CVolumeCallback* volumeCallback) override;
  const WAVEFORMATEX& Format() const override { return *mMixFormat; }
  HANDLE SamplesEvent() const override { return mSamplesReady; }
  DWORD WaitMs() const override { return mWaitMs; }
  int32_t NextPacket(const uint8_t** data) override;
  void ReleasePacket(uint32_t frames) override;
  void Close() override;
  bool UsesZadeEndpoint() const override { return mUseZadeEndpoint; }
  bool ZadeWasMuted() const override { return mZadeWasMuted != 0; }

 private:
  bool OpenClient();

  bool mUseZadeEndpoint = false;
  BOOL mDefaultWasMuted = FALSE;
  // This run muted the default endpoint and must unmute it at the end.
  bool mMutedDefault = false;
  Microsoft::WRL::ComPtr<IMMDeviceEnumerator> mEnumerator;
  Microsoft::WRL::ComPtr<IMMDevice> mDevice;
  Microsoft::WRL::ComPtr<IAudioClient> mAudioClient;
  Microsoft::WRL::ComPtr<IAudioCaptureClient> mCaptureClient;
  Microsoft::WRL::ComPtr<IAudioEndpointVolume> mEndpointVolume;
  WAVEFORMATEX* mMixFormat = nullptr;  // CoTaskMemAlloc'd by the client
  HANDLE mSamplesReady = nullptr;      // auto reset
  bool mStarted = false;
  DWORD mWaitMs = 1;
  CVolumeCallback* mVolumeCallback = nullptr;  // registered, not owned
  BOOL mZadeWasMuted = FALSE;
  std::vector<uint8_t> mSilence;  // handed out for a packet flagged silent
};

// The first active render endpoint whose friendly name contains
// "ZADE-Media", referenced; null when none or on failure.
IMMDevice* FindZADEMediaEndpoint();
// Mutes (1) or unmutes (0) the default render endpoint.
void SetDefaultEndpointMute(int32_t mute);

#endif  // ENGINE_MEDIA_WASAPI_LOOPBACK_SOURCE_H_

#ifndef ENGINE_MEDIA_WASAPI_LOOPBACK_SOURCE_H_
#define ENGINE_MEDIA_WASAPI_LOOPBACK_SOURCE_H_

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/audio_meter.h"
#include "engine/media/endpoint_watcher.h"
#include "engine/media/mix_converter.h"
#include "engine/media/mute_watch.h"
#include "engine/media/pcm_source.h"

// The sound the PC plays, through WASAPI loopback of a render endpoint: the
// product's "ZADE-Media" endpoint when present (its mute switch is watched),
// else the default render endpoint, whose speakers are muted during the
// capture unless they already were. The source follows the device: its
// change event tells the capture to open it again when the default playback
// device changes or the captured one goes. The engine is asked for 16-bit
// PCM the AAC stream carries, converted by it where the mix needs that;
// where it refuses (a system without its converter), the mix itself is
// captured and converted here (MixConverter). COM must be initialised on the
// calling thread (LoopbackCapture::Run does) for the source's whole life.
class WasapiLoopbackSource : public PcmSource {
 public:
  WasapiLoopbackSource();
  ~WasapiLoopbackSource() override;
  WasapiLoopbackSource(const WasapiLoopbackSource&) = delete;
  WasapiLoopbackSource& operator=(const WasapiLoopbackSource&) = delete;

  bool Open(CVolumeCallback* volumeCallback) override;
  const WAVEFORMATEX& Format() const override { return mFormat.Format; }
  HANDLE SamplesEvent() const override { return mSamplesReady; }
  HANDLE ChangeEvent() const override { return mWatcher.ChangeEvent(); }
  bool AwaitsEndpoint() const override { return mAwaitsEndpoint; }
  DWORD WaitMs() const override { return mWaitMs; }
  int32_t NextPacket(const uint8_t** data) override;
  void ReleasePacket(uint32_t frames) override;
  void Close() override;
  bool UsesZadeEndpoint() const override { return mUseZadeEndpoint; }
  bool ZadeWasMuted() const override { return mZadeWasMuted != 0; }

 private:
  bool OpenClient();
  // Once the watcher watches the choice (mDevice, or none): its change
  // event is set only where the choice no longer holds.
  void WatchFromTheChoice();
  // A fresh audio client on the mix format itself, converted here into
  // mFormat.
  HRESULT InitializeOwnConversion(const WAVEFORMATEX& mix);
  // Mutes the captured default endpoint unless it is muted already (a
  // mute the program's record says is its own is kept) or its mute
  // silenced its loopback before (MutedEndpoints); remembers it by its ID
  // and watches it for someone else's change.
  void MuteSpeakers();
  // Unmutes exactly the endpoint this source muted, unless someone else
  // changed it meanwhile (their mute); one that cannot be reached now
  // (gone) stays recorded, for the program's EndpointUnmuter.
  void RestoreMute();
  // On drivers where an endpoint's mute silences its loopback too: the
  // loopback gives only silence while the endpoint's peak meter (taken
  // before the endpoint's volume and mute) shows sound. Then the mute goes.
  void CheckMuteSilence(const uint8_t* data, uint32_t frames, DWORD flags);

  // Kept from the first open to the end: the watcher is registered with it.
  Microsoft::WRL::ComPtr<IMMDeviceEnumerator> mEnumerator;
  EndpointWatcher mWatcher;
  bool mWatching = false;

  bool mUseZadeEndpoint = false;
  bool mAwaitsEndpoint = false;
  Microsoft::WRL::ComPtr<IMMDevice> mDevice;
  std::wstring mDeviceId;
  Microsoft::WRL::ComPtr<IAudioClient> mAudioClient;
  Microsoft::WRL::ComPtr<IAudioCaptureClient> mCaptureClient;
  Microsoft::WRL::ComPtr<IAudioEndpointVolume> mEndpointVolume;
  WAVEFORMATEXTENSIBLE mFormat{};  // as handed out (16-bit PCM)
  // The engine's packets: mFormat's, or the mix's when converted here.
  WORD mPacketBlockAlign = 0;
  DWORD mPacketRate = 0;
  std::unique_ptr<MixConverter> mConverter;  // null: the engine gives mFormat
  uint32_t mHeldFrames = 0;  // of the packet NextPacket took
  HANDLE mSamplesReady = nullptr;  // auto reset
  bool mStarted = false;
  DWORD mWaitMs = 1;
  CVolumeCallback* mVolumeCallback = nullptr;  // registered, not owned
  BOOL mZadeWasMuted = FALSE;
  std::vector<uint8_t> mSilence;  // stands for a packet flagged silent

  std::wstring mMutedId;  // the endpoint this source muted, until unmuted
  Microsoft::WRL::ComPtr<IAudioEndpointVolume> mMuteVolume;  // its volume, and
  Microsoft::WRL::ComPtr<MuteWatch> mMuteWatch;  // the watch registered on it
  std::vector<std::wstring> mKeepUnmuted;  // their mute silenced their loopback
  // The muted endpoint's meter while its loopback is being checked.
  Microsoft::WRL::ComPtr<IAudioMeterInformation> mMeter;
  uint64_t mContradictingFrames = 0;
};

// The first active render endpoint whose friendly name contains
// "ZADE-Media", referenced; null when none or on failure.
IMMDevice* FindZADEMediaEndpoint();

#endif  // ENGINE_MEDIA_WASAPI_LOOPBACK_SOURCE_H_

#include <initguid.h>

#include "engine/media/wasapi_loopback_source.h"

#include <functiondiscoverykeys_devpkey.h>
#include <versionhelpers.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "base/log.h"
#include "engine/media/loopback_format.h"
#include "engine/media/mute_watch.h"
#include "engine/media/muted_endpoints.h"
#include "engine/media/volume_callback.h"

using Microsoft::WRL::ComPtr;

namespace {

// 5 s of buffer: capacity only, packets are taken as they come.
constexpr REFERENCE_TIME kBufferDuration = 50000000;
constexpr DWORD kStreamFlags = AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
// A peak meter reading above this (-60 dBFS) is sound; digital silence
// reads 0.
constexpr float kAudiblePeak = 0.001f;
// Silence in the loopback while the meter shows sound, for this long, means
// the mute silences the loopback (not a pause between sounds, which the
// meter shows too).
constexpr uint32_t kMuteSilenceMs = 200;

struct CoTaskMemFreer {
  void operator()(void* p) const { CoTaskMemFree(p); }
};

std::wstring EndpointId(IMMDevice* device) {
  LPWSTR id = nullptr;
  if (!device || FAILED(device->GetId(&id)) || !id) return std::wstring();
  std::wstring copy(id);
  CoTaskMemFree(id);
  return copy;
}

bool AllZero(const uint8_t* data, size_t bytes) {
  return std::all_of(data, data + bytes, [](uint8_t b) { return b == 0; });
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

IMMDevice* FindZADEMediaEndpoint() {
  ComPtr<IMMDeviceEnumerator> enumerator;
  ComPtr<IMMDeviceCollection> endpoints;
  UINT count = 0;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              IID_PPV_ARGS(&enumerator))) ||
      FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints)) ||
      FAILED(endpoints->GetCount(&count))) {
    return nullptr;
  }
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    ComPtr<IPropertyStore> props;
    if (FAILED(endpoints->Item(i, &device)) || FAILED(device->OpenPropertyStore(STGM_READ, &props))) {
      continue;
    }
    PROPVARIANT name;
    PropVariantInit(&name);
    const bool match = SUCCEEDED(props->GetValue(PKEY_Device_FriendlyName, &name)) &&
                       name.vt == VT_LPWSTR && name.pwszVal &&
                       std::wcsstr(name.pwszVal, L"ZADE-Media") != nullptr;
    PropVariantClear(&name);
    if (match) return device.Detach();
  }
  return nullptr;
}

WasapiLoopbackSource::WasapiLoopbackSource() = default;

WasapiLoopbackSource::~WasapiLoopbackSource() {
  Close();
  if (mWatching) mEnumerator->UnregisterEndpointNotificationCallback(&mWatcher);
  mEnumerator.Reset();
}

bool WasapiLoopbackSource::Open(CVolumeCallback* volumeCallback) {
  if (!mEnumerator && FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                              IID_PPV_ARGS(&mEnumerator)))) {
    return false;
  }
  if (!mWatching) {
    mWatching = SUCCEEDED(mEnumerator->RegisterEndpointNotificationCallback(&mWatcher));
  }
  mAwaitsEndpoint = false;
  mDevice.Attach(FindZADEMediaEndpoint());
  mUseZadeEndpoint = mDevice != nullptr;
  if (!mDevice && FAILED(mEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &mDevice))) {
    LogPrintf("func:%s,no render endpoint\n", "WasapiLoopbackSource::Open");
    mWatcher.Watch(std::wstring(), true);
    WatchFromTheChoice();
    mAwaitsEndpoint = true;
    Close();
    return false;
  }
  mDeviceId = EndpointId(mDevice.Get());
  mWatcher.Watch(mDeviceId, !mUseZadeEndpoint);
  WatchFromTheChoice();
  LogPrintfW(L"loopback of endpoint %ls%ls\n", mDeviceId.c_str(),
             mUseZadeEndpoint ? L"" : L", the default playback device");
  // The PC's own speakers stay silent while their sound goes to the receiver.
  if (!mUseZadeEndpoint) MuteSpeakers();
  if (SUCCEEDED(mDevice->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                                  reinterpret_cast<void**>(mEndpointVolume.GetAddressOf()))) &&
      mUseZadeEndpoint && volumeCallback) {
    if (SUCCEEDED(mEndpointVolume->RegisterControlChangeNotify(volumeCallback))) {
      mVolumeCallback = volumeCallback;
    }
    if (FAILED(mEndpointVolume->GetMute(&mZadeWasMuted))) mZadeWasMuted = FALSE;
  }
  if (!OpenClient()) {
    Close();
    return false;
  }
  mWaitMs = IsWindows8Point1OrGreater() ? 5 : 1;
  return true;
}

// Notifications come on a thread of the audio service's, often after the
// change they tell of shows in the endpoints: one of a change the choice
// already followed would open the same endpoint again (and unmute and mute
// it between). The watcher judges those after Watch(); those before it are
// dropped here and the choice is checked instead.
void WasapiLoopbackSource::WatchFromTheChoice() {
  ResetEvent(mWatcher.ChangeEvent());
  bool holds;
  if (!mDevice) {
    ComPtr<IMMDevice> device;
    holds = FAILED(mEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device));
  } else {
    DWORD state = 0;
    ComPtr<IMMDevice> now;
    holds = SUCCEEDED(mDevice->GetState(&state)) && state == DEVICE_STATE_ACTIVE &&
            (mUseZadeEndpoint || (SUCCEEDED(mEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &now)) &&
                                  EndpointId(now.Get()) == mDeviceId));
  }
  if (!holds) SetEvent(mWatcher.ChangeEvent());
}

bool WasapiLoopbackSource::OpenClient() {
  WAVEFORMATEX* mixOut = nullptr;
  HRESULT hr = mDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                 reinterpret_cast<void**>(mAudioClient.GetAddressOf()));
  if (FAILED(hr) || FAILED(hr = mAudioClient->GetMixFormat(&mixOut))) {
    LogPrintf("func:%s,audio client 0x%lx\n", "WasapiLoopbackSource::OpenClient", hr);
    // Gone while being opened: its notification brings the next one.
    mAwaitsEndpoint = hr == AUDCLNT_E_DEVICE_INVALIDATED;
    return false;
  }
  const std::unique_ptr<WAVEFORMATEX, CoTaskMemFreer> mix(mixOut);
  DWORD flags = kStreamFlags;
  if (!LoopbackCaptureFormat(*mix, &mFormat, &flags)) {
    LogPrintf("func:%s,mix format %u not float\n", "WasapiLoopbackSource::OpenClient",
              mix->wFormatTag);
    return false;
  }
  LogPrintf("loopback of a mix of %lu Hz, %u channels (mask 0x%lx) taken as %lu Hz, %u channels%s\n",
            mix->nSamplesPerSec, mix->nChannels, MixChannelMask(*mix), mFormat.Format.nSamplesPerSec,
            mFormat.Format.nChannels, flags != kStreamFlags ? " converted by the engine" : "");
  hr = mAudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, &mFormat.Format,
                                nullptr);
  if (FAILED(hr) && (flags & AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY)) {
    // Systems that convert but know no quality setting: the default
    // converter, on a fresh client.
    LogPrintf("func:%s,conversion of default quality refused 0x%lx\n", "WasapiLoopbackSource::OpenClient", hr);
    flags &= ~static_cast<DWORD>(AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY);
    mAudioClient.Reset();
    hr = mDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                           reinterpret_cast<void**>(mAudioClient.GetAddressOf()));
    if (SUCCEEDED(hr)) {
      hr = mAudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, &mFormat.Format,
                                    nullptr);
    }
  }
  mPacketBlockAlign = mFormat.Format.nBlockAlign;
  mPacketRate = mFormat.Format.nSamplesPerSec;
  if (FAILED(hr) && hr != AUDCLNT_E_DEVICE_INVALIDATED) {
    // The engine will not convert (a system without its converter, or one
    // that refuses this conversion): the mix format itself, which a shared
    // stream always takes, converted here.
    LogPrintf("func:%s,the engine did not take the format 0x%lx: converting the mix here\n",
              "WasapiLoopbackSource::OpenClient", hr);
    hr = InitializeOwnConversion(*mix);
  }
  if (FAILED(hr) || FAILED(hr = mAudioClient->GetService(IID_PPV_ARGS(&mCaptureClient)))) {
    LogPrintf("func:%s,loopback 0x%lx\n", "WasapiLoopbackSource::OpenClient", hr);
    return false;
  }
  mSamplesReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!mSamplesReady || FAILED(mAudioClient->SetEventHandle(mSamplesReady)) ||
      FAILED(mAudioClient->Start())) {
    return false;
  }
  mStarted = true;
  return true;
}

HRESULT WasapiLoopbackSource::InitializeOwnConversion(const WAVEFORMATEX& mix) {
  MixConversion plan;
  if (!OwnConversionFormat(mix, &plan, &mFormat)) {
    LogPrintf("func:%s,no conversion of a mix of %lu Hz, %u channels, %u bits\n",
              "WasapiLoopbackSource::InitializeOwnConversion", mix.nSamplesPerSec, mix.nChannels,
              mix.wBitsPerSample);
    return AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  mAudioClient.Reset();
  HRESULT hr = mDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                 reinterpret_cast<void**>(mAudioClient.GetAddressOf()));
  if (SUCCEEDED(hr)) {
    hr = mAudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, kStreamFlags, kBufferDuration, 0, &mix, nullptr);
  }
  if (FAILED(hr)) return hr;
  LogPrintf("loopback converted here: %u halvings to %u Hz%s\n", plan.halvings, static_cast<unsigned>(plan.rate),
            plan.downmix ? ", folded onto stereo" : "");
  mConverter = std::make_unique<MixConverter>(mix.nChannels, MixChannelMask(mix), plan);
  mPacketBlockAlign = mix.nBlockAlign;
  mPacketRate = mix.nSamplesPerSec;
  return S_OK;
}

void WasapiLoopbackSource::MuteSpeakers() {
  if (mDeviceId.empty() || Contains(mKeepUnmuted, mDeviceId)) return;
  ComPtr<IAudioEndpointVolume> volume;
  if (FAILED(mDevice->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                               reinterpret_cast<void**>(volume.GetAddressOf()))) ||
      !MutedEndpoints::Get().MuteAndHold(mDeviceId, volume.Get())) {
    return;
  }
  mMutedId = mDeviceId;
  // Someone else's change of it from now on makes the mute theirs.
  mMuteVolume = volume;
  mMuteWatch = MuteWatch::Make();
  if (FAILED(mMuteVolume->RegisterControlChangeNotify(mMuteWatch.Get()))) mMuteWatch.Reset();
  mContradictingFrames = 0;
  if (FAILED(mDevice->Activate(__uuidof(IAudioMeterInformation), CLSCTX_INPROC_SERVER, nullptr,
                               reinterpret_cast<void**>(mMeter.ReleaseAndGetAddressOf())))) {
    mMeter.Reset();
  }
}

void WasapiLoopbackSource::RestoreMute() {
  mMeter.Reset();
  const bool takenOver = mMuteWatch && mMuteWatch->TakenOver();
  if (mMuteWatch) mMuteVolume->UnregisterControlChangeNotify(mMuteWatch.Get());
  mMuteWatch.Reset();
  mMuteVolume.Reset();
  if (mMutedId.empty()) return;
  if (takenOver) {
    LogPrintfW(L"endpoint %ls: its mute or volume was changed by someone else meanwhile: left as it is\n",
               mMutedId.c_str());
    MutedEndpoints::Get().Forget(mMutedId);
  } else if (!MutedEndpoints::Get().UnmuteHeld(mEnumerator.Get(), mMutedId)) {
    LogPrintfW(L"endpoint %ls not unmuted now: unmuted when it is back\n", mMutedId.c_str());
  }
  mMutedId.clear();
}

void WasapiLoopbackSource::CheckMuteSilence(const uint8_t* data, uint32_t frames, DWORD flags) {
  if (!mMeter || mMutedId.empty()) return;
  const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) ||
                      AllZero(data, static_cast<size_t>(frames) * mPacketBlockAlign);
  if (!silent) {
    mMeter.Reset();  // the loopback carries sound while muted: the mute is harmless
    return;
  }
  float peak = 0.0f;
  if (FAILED(mMeter->GetPeakValue(&peak)) || peak < kAudiblePeak) return;
  mContradictingFrames += frames;
  if (mContradictingFrames < static_cast<uint64_t>(mPacketRate) * kMuteSilenceMs / 1000) {
    return;
  }
  LogPrintfW(L"the mute of endpoint %ls silences its loopback: unmuted so that its sound is cast\n",
             mMutedId.c_str());
  mKeepUnmuted.push_back(mMutedId);
  RestoreMute();
}

int32_t WasapiLoopbackSource::NextPacket(const uint8_t** data) {
  UINT32 packet = 0;
  HRESULT hr = mCaptureClient->GetNextPacketSize(&packet);
  if (FAILED(hr)) {
    LogPrintf("func:%s,capture 0x%lx\n", "WasapiLoopbackSource::NextPacket", hr);
    return -1;
  }
  if (packet == 0) return 0;
  BYTE* buffer = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  if (FAILED(hr = mCaptureClient->GetBuffer(&buffer, &frames, &flags, nullptr, nullptr))) {
    LogPrintf("func:%s,capture 0x%lx\n", "WasapiLoopbackSource::NextPacket", hr);
    return -1;
  }
  mHeldFrames = frames;
  const uint8_t* bytes = buffer;
  CheckMuteSilence(buffer, frames, flags);
  if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
    // The engine says the packet is silence and leaves its bytes as they
    // were (often the sound before it): what is cast is silence.
    mSilence.assign(static_cast<size_t>(frames) * mPacketBlockAlign, 0);
    bytes = mSilence.data();
  }
  if (!mConverter) {
    *data = bytes;
    return static_cast<int32_t>(frames);
  }
  const int16_t* pcm = nullptr;
  const size_t made = mConverter->Convert(bytes, frames, &pcm);
  if (made == 0) {
    // Too short to make a frame (its samples are in the filters' history).
    mCaptureClient->ReleaseBuffer(frames);
    mHeldFrames = 0;
    return 0;
  }
  *data = reinterpret_cast<const uint8_t*>(pcm);
  return static_cast<int32_t>(made);
}

// The packet is the engine's, whatever the conversion made of it.
void WasapiLoopbackSource::ReleasePacket(uint32_t) {
  if (mCaptureClient) mCaptureClient->ReleaseBuffer(mHeldFrames);
  mHeldFrames = 0;
}

void WasapiLoopbackSource::Close() {
  mCaptureClient.Reset();
  if (mAudioClient && mStarted) mAudioClient->Stop();
  mStarted = false;
  mAudioClient.Reset();
  mConverter.reset();
  if (mSamplesReady) {
    CloseHandle(mSamplesReady);
    mSamplesReady = nullptr;
  }
  // Unmute exactly what this source muted, wherever the default is now.
  RestoreMute();
  if (mEndpointVolume && mVolumeCallback) {
    mEndpointVolume->UnregisterControlChangeNotify(mVolumeCallback);
  }
  mVolumeCallback = nullptr;
  mEndpointVolume.Reset();
  mDevice.Reset();
  mDeviceId.clear();
}

#include <initguid.h>

#include "engine/media/wasapi_loopback_source.h"

#include <functiondiscoverykeys_devpkey.h>
#include <versionhelpers.h>

#include <cwchar>

#include "base/log.h"
#include "engine/media/volume_callback.h"

using Microsoft::WRL::ComPtr;

namespace {

// 5 s of buffer: capacity only, packets are taken as they come.
constexpr REFERENCE_TIME kBufferDuration = 50000000;
constexpr DWORD kStreamFlags = AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK;

// Sub-formats of WAVE_FORMAT_EXTENSIBLE (KSDATAFORMAT_SUBTYPE_IEEE_FLOAT and
// _PCM); spelled out because the toolchain's import libraries lack them.
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

ComPtr<IAudioEndpointVolume> DefaultEndpointVolume(DWORD context) {
  ComPtr<IMMDeviceEnumerator> enumerator;
  ComPtr<IMMDevice> device;
  ComPtr<IAudioEndpointVolume> volume;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, context,
                              IID_PPV_ARGS(&enumerator))) ||
      FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
      FAILED(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                              reinterpret_cast<void**>(volume.GetAddressOf())))) {
    return nullptr;
  }
  return volume;
}

// The mix format as 16-bit integer PCM of the same rate and channels; false
// for anything but (extensible) float, which this capture does not take.
bool MakePcm16(WAVEFORMATEX* format) {
  if (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    format->wFormatTag = WAVE_FORMAT_PCM;
  } else if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format);
    if (!IsEqualGUID(ext->SubFormat, kSubtypeFloat)) return false;
    ext->SubFormat = kSubtypePcm;
    ext->Samples.wValidBitsPerSample = 16;
  } else {
    return false;
  }
  format->wBitsPerSample = 16;
  format->nBlockAlign = static_cast<WORD>(format->nChannels * 2);
  format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
  return true;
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

void SetDefaultEndpointMute(int32_t mute) {
  ComPtr<IAudioEndpointVolume> volume = DefaultEndpointVolume(CLSCTX_INPROC_SERVER);
  if (volume) volume->SetMute(mute ? TRUE : FALSE, nullptr);
}

WasapiLoopbackSource::~WasapiLoopbackSource() { Close(); }

bool WasapiLoopbackSource::Open(CVolumeCallback* volumeCallback) {
  mDefaultWasMuted = FALSE;
  if (ComPtr<IAudioEndpointVolume> volume = DefaultEndpointVolume(CLSCTX_INPROC_SERVER)) {
    if (FAILED(volume->GetMute(&mDefaultWasMuted))) mDefaultWasMuted = FALSE;
  }
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              IID_PPV_ARGS(&mEnumerator)))) {
    Close();
    return false;
  }
  mDevice.Attach(FindZADEMediaEndpoint());
  mUseZadeEndpoint = mDevice != nullptr;
  if (!mDevice) {
    if (FAILED(mEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, &mDevice))) {
      LogPrintf("func:%s,no render endpoint\n", "WasapiLoopbackSource::Open");
      Close();
      return false;
    }
    // The PC's own speakers stay silent while their sound goes to the receiver.
    if (!mDefaultWasMuted) {
      SetDefaultEndpointMute(1);
      mMutedDefault = true;
    }
  }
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

bool WasapiLoopbackSource::OpenClient() {
  HRESULT hr = mDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                 reinterpret_cast<void**>(mAudioClient.GetAddressOf()));
  if (FAILED(hr) || FAILED(hr = mAudioClient->GetMixFormat(&mMixFormat))) {
    LogPrintf("func:%s,audio client 0x%lx\n", "WasapiLoopbackSource::OpenClient", hr);
    return false;
  }
  if (!MakePcm16(mMixFormat)) {
    LogPrintf("func:%s,mix format %u not float\n", "WasapiLoopbackSource::OpenClient",
              mMixFormat->wFormatTag);
    return false;
  }
  if (FAILED(hr = mAudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, kStreamFlags,
                                           kBufferDuration, 0, mMixFormat, nullptr)) ||
      FAILED(hr = mAudioClient->GetService(IID_PPV_ARGS(&mCaptureClient)))) {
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

int32_t WasapiLoopbackSource::NextPacket(const uint8_t** data) {
  UINT32 packet = 0;
  if (FAILED(mCaptureClient->GetNextPacketSize(&packet))) return -1;
  if (packet == 0) return 0;
  BYTE* buffer = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  if (FAILED(mCaptureClient->GetBuffer(&buffer, &frames, &flags, nullptr, nullptr))) return -1;
  *data = buffer;
  if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
    // The engine says the packet is silence and leaves its bytes as they
    // were (often the sound before it): what is cast is silence.
    mSilence.assign(static_cast<size_t>(frames) * mMixFormat->nBlockAlign, 0);
    *data = mSilence.data();
  }
  return static_cast<int32_t>(frames);
}

void WasapiLoopbackSource::ReleasePacket(uint32_t frames) {
  if (mCaptureClient) mCaptureClient->ReleaseBuffer(frames);
}

void WasapiLoopbackSource::Close() {
  mCaptureClient.Reset();
  if (mMixFormat) {
    CoTaskMemFree(mMixFormat);
    mMixFormat = nullptr;
  }
  if (mAudioClient && mStarted) mAudioClient->Stop();
  mStarted = false;
  mAudioClient.Reset();
  if (mSamplesReady) {
    CloseHandle(mSamplesReady);
    mSamplesReady = nullptr;
  }
  mDevice.Reset();
  // Unmute only what this run muted: a mute the user set meanwhile on
  // another endpoint is theirs.
  if (mMutedDefault) {
    SetDefaultEndpointMute(0);
    mMutedDefault = false;
  }
  if (mEndpointVolume && mVolumeCallback) {
    mEndpointVolume->UnregisterControlChangeNotify(mVolumeCallback);
  }
  mVolumeCallback = nullptr;
  mEndpointVolume.Reset();
  mEnumerator.Reset();
}

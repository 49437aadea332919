// The audio stand-in's own answers, as the interfaces' documentation gives
// them: what the loopback capture's tests rely on it to do.
#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/media/audio_meter.h"
#include "tests/engine/media/loopback/standin_session.h"
#include "tests/platform/audio_standin/standin_signal.h"

using Microsoft::WRL::ComPtr;

namespace {

const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

ComPtr<IAudioClient> NewClient(IMMDevice* device) {
  ComPtr<IAudioClient> client;
  device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                   reinterpret_cast<void**>(client.GetAddressOf()));
  return client;
}

WAVEFORMATEX Plain(WORD tag, WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

constexpr DWORD kLoopback = AUDCLNT_STREAMFLAGS_LOOPBACK;
constexpr DWORD kEvents = AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK;

// A loopback stream of the device in its mix format, initialised with
// flags, and its capture client; null when a step fails.
ComPtr<IAudioClient> MixStream(IMMDevice* device, DWORD flags, ComPtr<IAudioCaptureClient>* capture) {
  ComPtr<IAudioClient> client = NewClient(device);
  WAVEFORMATEX* mix = nullptr;
  if (!client || FAILED(client->GetMixFormat(&mix))) return nullptr;
  const HRESULT hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 10000000, 0, mix, nullptr);
  CoTaskMemFree(mix);
  if (FAILED(hr) || FAILED(client->GetService(IID_PPV_ARGS(capture->ReleaseAndGetAddressOf())))) {
    return nullptr;
  }
  return client;
}

}  // namespace

// The mix format, the formats a shared loopback stream takes (the engine
// converts sample types, not rates or channel counts), and the order of
// calls a client must keep.
TEST(AudioStandIn, ClientAnswersAsDocumented) {
  test::StandInSession standIn(test::StandInConfig{});
  ComPtr<IMMDevice> speakers = standIn.Endpoint(L"Speakers");
  ASSERT_TRUE(speakers);

  WAVEFORMATEX* mix = nullptr;
  ASSERT_EQ(NewClient(speakers.Get())->GetMixFormat(&mix), S_OK);
  ASSERT_EQ(mix->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix);
  EXPECT_EQ(mix->nSamplesPerSec, 48000u);
  EXPECT_EQ(mix->nChannels, 2u);
  EXPECT_EQ(mix->wBitsPerSample, 32u);
  EXPECT_EQ(ext->Samples.wValidBitsPerSample, 32u);
  EXPECT_EQ(ext->dwChannelMask, static_cast<DWORD>(SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT));
  EXPECT_TRUE(IsEqualGUID(ext->SubFormat, kSubtypeFloat));

  const struct {
    const char* what;
    WAVEFORMATEX format;
    HRESULT expect;
  } formats[] = {
      {"float", Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), S_OK},
      {"16-bit", Plain(WAVE_FORMAT_PCM, 2, 48000, 16), S_OK},
      {"24-bit", Plain(WAVE_FORMAT_PCM, 2, 48000, 24), AUDCLNT_E_UNSUPPORTED_FORMAT},
      {"44.1 kHz", Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32), AUDCLNT_E_UNSUPPORTED_FORMAT},
      {"mono", Plain(WAVE_FORMAT_PCM, 1, 48000, 16), AUDCLNT_E_UNSUPPORTED_FORMAT},
  };
  for (const auto& c : formats) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NewClient(speakers.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0,
                                                   &c.format, nullptr),
              c.expect);
  }
  EXPECT_EQ(NewClient(speakers.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0, mix,
                                                 nullptr),
            S_OK)
      << "the mix format itself";

  auto client = NewClient(speakers.Get());
  ComPtr<IAudioCaptureClient> capture;
  UINT32 frames = 0;
  EXPECT_EQ(client->GetService(IID_PPV_ARGS(&capture)), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(client->GetBufferSize(&frames), AUDCLNT_E_NOT_INITIALIZED);
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, kEvents, 50000000, 0, mix, nullptr), S_OK);
  EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, kEvents, 50000000, 0, mix, nullptr),
            AUDCLNT_E_ALREADY_INITIALIZED);
  ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, 240000u) << "5 s at 48 kHz";
  EXPECT_EQ(client->Start(), AUDCLNT_E_EVENTHANDLE_NOT_SET);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(client->SetEventHandle(event), S_OK);
  EXPECT_EQ(client->Start(), S_OK);
  EXPECT_EQ(client->Start(), AUDCLNT_E_NOT_STOPPED);
  EXPECT_EQ(client->Stop(), S_OK);
  EXPECT_EQ(client->Stop(), S_FALSE);

  auto polled = NewClient(speakers.Get());
  ASSERT_EQ(polled->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0, mix, nullptr), S_OK);
  EXPECT_EQ(polled->SetEventHandle(event), AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED);
  CoTaskMemFree(mix);
  CloseHandle(event);
}

// Each endpoint's engine converts as its configuration says: with the
// quality flag, without it (E_INVALIDARG for that flag), not at all
// (E_INVALIDARG for either flag, a system that knows neither), or knowing
// the flags but converting no rate or channel count; the mix format itself
// is taken by every one. A command changes it for streams made after it.
TEST(AudioStandIn, ConverterAnswersPerEndpoint) {
  test::StandInSession standIn(test::StandInConfig{
      L"speakers@192000/stereo,basic@192000/stereo+convert=basic,old@192000/stereo+convert=never,"
      L"seven@192000/stereo+convert=refuse"});
  constexpr DWORD kConvert = kLoopback | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM;
  constexpr DWORD kQuality = kConvert | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
  const WAVEFORMATEX pcm48k = Plain(WAVE_FORMAT_PCM, 2, 48000, 16);
  const struct {
    const wchar_t* name;
    HRESULT quality, basic;  // 48 kHz asked with both flags, with the first only
  } endpoints[] = {
      {L"Speakers", S_OK, S_OK},
      {L"Basic", E_INVALIDARG, S_OK},
      {L"Old", E_INVALIDARG, E_INVALIDARG},
      {L"Seven", AUDCLNT_E_UNSUPPORTED_FORMAT, AUDCLNT_E_UNSUPPORTED_FORMAT},
  };
  for (const auto& e : endpoints) {
    SCOPED_TRACE(testing::Message() << e.name);
    ComPtr<IMMDevice> device = standIn.Endpoint(e.name);
    ASSERT_TRUE(device);
    EXPECT_EQ(NewClient(device.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kQuality, 10000000, 0, &pcm48k,
                                                  nullptr),
              e.quality);
    EXPECT_EQ(NewClient(device.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kConvert, 10000000, 0, &pcm48k,
                                                  nullptr),
              e.basic);
    ComPtr<IAudioCaptureClient> capture;
    EXPECT_TRUE(MixStream(device.Get(), kLoopback, &capture)) << "the mix format itself";
  }
  ComPtr<IMMDevice> speakers = standIn.Endpoint(L"Speakers");
  standIn.Command("convert speakers refuse");
  ASSERT_TRUE(standIn.WaitLog("convert endpoint=0 refuse")) << standIn.Log();
  EXPECT_EQ(NewClient(speakers.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kQuality, 10000000, 0, &pcm48k,
                                                  nullptr),
            AUDCLNT_E_UNSUPPORTED_FORMAT);
}

// Packets of one period, each read whole or not at all; flagged silent
// with the tones still in their bytes; none while nothing plays.
TEST(AudioStandIn, PacketsKeepTheReadRules) {
  test::StandInSession standIn(test::StandInConfig{});
  ComPtr<IMMDevice> speakers = standIn.Endpoint(L"Speakers");
  ASSERT_TRUE(speakers);
  ComPtr<IAudioCaptureClient> capture;
  auto client = MixStream(speakers.Get(), kEvents, &capture);
  ASSERT_TRUE(client);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(client->SetEventHandle(event), S_OK);
  BYTE* data = nullptr;
  UINT32 frames = 1;
  DWORD flags = 1;
  EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(frames, 0u);
  ASSERT_EQ(client->Start(), S_OK);
  ASSERT_EQ(WaitForSingleObject(event, 10000), static_cast<DWORD>(WAIT_OBJECT_0));

  UINT64 position = 1;
  ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  EXPECT_EQ(frames, standin::kPeriodFrames);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(flags & AUDCLNT_BUFFERFLAGS_SILENT, 0u);
  // Ten cycles of 1 kHz in a period: the peaks are the tones' levels.
  float peak[2] = {0, 0};
  for (UINT32 i = 0; i < frames; ++i) {
    float s[2];
    std::memcpy(s, data + i * 8, 8);
    for (int c : {0, 1}) peak[c] = std::max(peak[c], std::fabs(s[c]));
  }
  EXPECT_NEAR(20 * std::log10(peak[0]), standin::kLeftDbfs, 0.05);
  EXPECT_NEAR(20 * std::log10(peak[1]), standin::kRightDbfs, 0.2);
  BYTE* again = nullptr;
  EXPECT_EQ(capture->GetBuffer(&again, &frames, &flags, nullptr, nullptr), AUDCLNT_E_OUT_OF_ORDER);
  EXPECT_EQ(capture->ReleaseBuffer(1), AUDCLNT_E_INVALID_SIZE);
  EXPECT_EQ(capture->ReleaseBuffer(0), S_OK) << "none of it: the packet stays";
  ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(capture->ReleaseBuffer(frames), S_OK);
  EXPECT_EQ(capture->ReleaseBuffer(frames), AUDCLNT_E_OUT_OF_ORDER);

  standIn.Command("play silent");
  ASSERT_TRUE(standIn.WaitLog("play silent"));
  bool sawSilent = false;
  for (int i = 0; i < 200 && !sawSilent; ++i) {
    if (WaitForSingleObject(event, 10000) != WAIT_OBJECT_0) break;
    while (capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) == S_OK) {
      if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
        sawSilent = true;
        EXPECT_TRUE(std::any_of(data, data + frames * 8, [](BYTE b) { return b != 0; }))
            << "a silent packet's bytes are not cleared";
      }
      capture->ReleaseBuffer(frames);
    }
  }
  EXPECT_TRUE(sawSilent);

  standIn.Command("play nothing");
  ASSERT_TRUE(standIn.WaitLog("play nothing"));
  while (capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) == S_OK) capture->ReleaseBuffer(frames);
  // The event of the last packets before the command may still be set:
  // what counts is that none comes after.
  ResetEvent(event);
  // Half a second in which a playing engine gives 50 packets.
  EXPECT_EQ(WaitForSingleObject(event, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  UINT32 next = 1;
  EXPECT_EQ(capture->GetNextPacketSize(&next), S_OK);
  EXPECT_EQ(next, 0u);
  client->Stop();
  CloseHandle(event);
}

namespace {

// Every notification, as "<kind> <id or -> <state>" lines.
class RecordingClient : public IMMNotificationClient {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IMMNotificationClient))
               ? static_cast<IMMNotificationClient*>(this)
               : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++mRefs; }
  STDMETHODIMP_(ULONG) Release() override { return --mRefs; }
  STDMETHODIMP OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
    return Note(L"state ", id, state);
  }
  STDMETHODIMP OnDeviceAdded(LPCWSTR id) override { return Note(L"added ", id, 0); }
  STDMETHODIMP OnDeviceRemoved(LPCWSTR id) override { return Note(L"removed ", id, 0); }
  STDMETHODIMP OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override {
    return flow == eRender && role == eConsole ? Note(L"default ", id, 0) : S_OK;
  }
  STDMETHODIMP OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

  bool Saw(const std::wstring& line) {
    std::lock_guard<std::mutex> hold(mLock);
    return std::find(mLines.begin(), mLines.end(), line) != mLines.end();
  }
  // Told on the engine's thread: waits for the line to be noted.
  bool WaitFor(const std::wstring& line) {
    std::unique_lock<std::mutex> hold(mLock);
    return mNoted.wait_for(hold, std::chrono::seconds(10), [&] {
      return std::find(mLines.begin(), mLines.end(), line) != mLines.end();
    });
  }
  ULONG Refs() const { return mRefs; }

 private:
  HRESULT Note(const wchar_t* kind, LPCWSTR id, DWORD state) {
    std::lock_guard<std::mutex> hold(mLock);
    mLines.push_back(kind + std::wstring(id ? id : L"-") + L" " + std::to_wstring(state));
    mNoted.notify_all();
    return S_OK;
  }
  std::atomic<ULONG> mRefs{1};
  std::mutex mLock;
  std::condition_variable mNoted;
  std::vector<std::wstring> mLines;
};

std::wstring IdOf(IMMDevice* device) {
  LPWSTR id = nullptr;
  if (!device || FAILED(device->GetId(&id))) return L"";
  std::wstring copy(id);
  CoTaskMemFree(id);
  return copy;
}

}  // namespace

// Endpoints that become the default, go and come back, as the enumerator
// tells them; a gone endpoint's streams and objects fail with
// AUDCLNT_E_DEVICE_INVALIDATED; a mix format per endpoint, and any rate
// through the engine's conversion.
TEST(AudioStandIn, EndpointChangesAsDocumented) {
  test::StandInConfig config;
  config.endpoints = L"speakers,headset";
  test::StandInSession standIn(config);
  ComPtr<IMMDeviceEnumerator> enumerator;
  ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(&enumerator)),
            S_OK);
  RecordingClient client;
  ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
  ComPtr<IMMDevice> headset = standIn.Endpoint(L"Headset");
  ComPtr<IMMDevice> speakers = standIn.Endpoint(L"Speakers");
  ASSERT_TRUE(headset && speakers);
  const std::wstring headsetId = IdOf(headset.Get());
  const std::wstring speakersId = IdOf(speakers.Get());

  WAVEFORMATEX* mix = nullptr;
  ASSERT_EQ(NewClient(headset.Get())->GetMixFormat(&mix), S_OK);
  EXPECT_EQ(mix->nSamplesPerSec, 16000u) << "a hands-free headset";
  EXPECT_EQ(mix->nChannels, 1u);
  EXPECT_EQ(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix)->dwChannelMask,
            static_cast<DWORD>(SPEAKER_FRONT_CENTER));
  CoTaskMemFree(mix);
  // 48 kHz stereo of the headset: only through the engine's conversion.
  const WAVEFORMATEX stereo = Plain(WAVE_FORMAT_PCM, 2, 48000, 16);
  EXPECT_EQ(NewClient(headset.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0, &stereo,
                                                 nullptr),
            AUDCLNT_E_UNSUPPORTED_FORMAT);
  auto converted = NewClient(headset.Get());
  ASSERT_EQ(converted->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                  kLoopback | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                      AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                  10000000, 0, &stereo, nullptr),
            S_OK);
  ComPtr<IAudioCaptureClient> capture;
  ASSERT_EQ(converted->GetService(IID_PPV_ARGS(&capture)), S_OK);
  ASSERT_EQ(converted->Start(), S_OK);
  UINT32 next = 0;
  for (int i = 0; i < 500 && next == 0; ++i) {
    Sleep(10);  // a polled stream
    ASSERT_EQ(capture->GetNextPacketSize(&next), S_OK);
  }
  EXPECT_EQ(next, 480u) << "a period at the stream's own 48 kHz";

  ComPtr<IMMDevice> current;
  ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &current), S_OK);
  EXPECT_EQ(IdOf(current.Get()), speakersId) << "the first endpoint is the default";
  standIn.Command("default headset");
  EXPECT_TRUE(client.WaitFor(L"default " + headsetId + L" 0"));
  ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &current), S_OK);
  EXPECT_EQ(IdOf(current.Get()), headsetId);

  standIn.Command("unplug headset");
  EXPECT_TRUE(client.WaitFor(L"state " + headsetId + L" " + std::to_wstring(DEVICE_STATE_UNPLUGGED)));
  EXPECT_TRUE(client.WaitFor(L"default " + speakersId + L" 0")) << "the default moves to what is left";
  EXPECT_EQ(capture->GetNextPacketSize(&next), AUDCLNT_E_DEVICE_INVALIDATED);
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(converted->Start(), AUDCLNT_E_DEVICE_INVALIDATED);
  ComPtr<IAudioClient> gone;
  EXPECT_EQ(headset->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                              reinterpret_cast<void**>(gone.GetAddressOf())),
            AUDCLNT_E_DEVICE_INVALIDATED);
  DWORD state = 0;
  EXPECT_EQ(headset->GetState(&state), S_OK);
  EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_UNPLUGGED));
  ComPtr<IMMDeviceCollection> active;
  UINT count = 0;
  ASSERT_EQ(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &active), S_OK);
  ASSERT_EQ(active->GetCount(&count), S_OK);
  EXPECT_EQ(count, 1u);

  standIn.Command("add headset");
  EXPECT_TRUE(client.WaitFor(L"added " + headsetId + L" 0"));
  EXPECT_TRUE(client.WaitFor(L"state " + headsetId + L" " + std::to_wstring(DEVICE_STATE_ACTIVE)));
  EXPECT_EQ(headset->GetState(&state), S_OK);
  EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_ACTIVE));
  standIn.Command("remove headset");
  EXPECT_TRUE(client.WaitFor(L"state " + headsetId + L" " + std::to_wstring(DEVICE_STATE_NOTPRESENT)));
  EXPECT_TRUE(client.WaitFor(L"removed " + headsetId + L" 0"));
  EXPECT_EQ(headset->GetState(&state), S_OK);
  EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_NOTPRESENT));

  EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
  EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), E_INVALIDARG);
  EXPECT_EQ(client.Refs(), 1u) << "the registration's reference is given back";
}

// The peak meter reads what plays before the endpoint's mute; an endpoint
// whose mute silences its loopback gives zeros while muted, the others the
// tones.
TEST(AudioStandIn, MeterReadsBeforeTheMuteThatMaySilenceTheLoopback) {
  test::StandInConfig config;
  config.endpoints = L"speakers+mutesloopback,other";
  test::StandInSession standIn(config);
  for (const wchar_t* name : {L"Speakers", L"Other"}) {
    SCOPED_TRACE(testing::Message() << (name[0] == L'S' ? "silenced" : "not silenced"));
    const bool silenced = name[0] == L'S';
    ComPtr<IMMDevice> device = standIn.Endpoint(name);
    ASSERT_TRUE(device);
    ComPtr<IAudioEndpointVolume> volume = standIn.Volume(name);
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    ComPtr<IAudioMeterInformation> meter;
    ASSERT_EQ(device->Activate(__uuidof(IAudioMeterInformation), CLSCTX_INPROC_SERVER, nullptr,
                               reinterpret_cast<void**>(meter.GetAddressOf())),
              S_OK);
    float peak = 0;
    ASSERT_EQ(meter->GetPeakValue(&peak), S_OK);
    EXPECT_NEAR(20 * std::log10(peak), standin::kLeftDbfs, 0.05) << "muted, the meter still reads the tones";

    ComPtr<IAudioCaptureClient> capture;
    auto client = MixStream(device.Get(), kLoopback, &capture);
    ASSERT_TRUE(client);
    ASSERT_EQ(client->Start(), S_OK);
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    HRESULT hr = AUDCLNT_S_BUFFER_EMPTY;
    for (int i = 0; i < 500 && hr != S_OK; ++i) {
      Sleep(10);  // a polled stream
      hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(flags & AUDCLNT_BUFFERFLAGS_SILENT, 0u) << "zeros, not flagged";
    EXPECT_EQ(std::all_of(data, data + frames * 8, [](BYTE b) { return b == 0; }), silenced);
    capture->ReleaseBuffer(frames);
    client->Stop();
  }
  ComPtr<IMMDevice> device = standIn.Endpoint(L"Other");
  ComPtr<IAudioMeterInformation> meter;
  ASSERT_EQ(device->Activate(__uuidof(IAudioMeterInformation), CLSCTX_INPROC_SERVER, nullptr,
                             reinterpret_cast<void**>(meter.GetAddressOf())),
            S_OK);
  standIn.Command("play nothing");
  ASSERT_TRUE(standIn.WaitLog("play nothing"));
  float peak = 1;
  ASSERT_EQ(meter->GetPeakValue(&peak), S_OK);
  EXPECT_EQ(peak, 0.0f) << "nothing plays";
}

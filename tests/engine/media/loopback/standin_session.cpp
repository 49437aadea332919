#include "tests/engine/media/loopback/standin_session.h"

#include <functiondiscoverykeys_devpkey.h>

#include <cmath>
#include <cwchar>

#include "engine/media/aac_decoder.h"
#include "tests/platform/audio_standin/standin_signal.h"

using Microsoft::WRL::ComPtr;

namespace test {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string ReadAll(const std::wstring& path) {
  std::string text;
  // Sharing write and delete access lets this open succeed while another handle is still writing
  // the file. A file that cannot be opened, such as a log not yet created, reads as empty text.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(h);
  return text;
}

}  // namespace

StandInSession::StandInSession(const StandInConfig& config) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  mFolder = std::wstring(temp) + L"audio-standin-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(mFolder.c_str(), nullptr);
  mControl = mFolder + L"\\control.txt";
  mLog = mFolder + L"\\log.txt";
  // CREATE_ALWAYS empties a control file left by an earlier process with the same id, so its old
  // commands are not read again.
  HANDLE h = CreateFileW(mControl.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  SetEnvironmentVariableW(standin::kEndpointsVariable, config.endpoints);
  SetEnvironmentVariableW(standin::kPlayVariable, config.play);
  SetEnvironmentVariableW(standin::kEventsVariable, config.events);
  SetEnvironmentVariableW(standin::kConvertVariable, config.convert);
  SetEnvironmentVariableW(standin::kControlVariable, mControl.c_str());
  SetEnvironmentVariableW(standin::kLogVariable, mLog.c_str());
  // S_FALSE, meaning COM was already initialised on this thread, also counts as success and needs
  // its own CoUninitialize; a failed call must not be balanced by one.
  mComInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

StandInSession::~StandInSession() {
  if (mComInitialised) CoUninitialize();
}

void StandInSession::Command(const std::string& line) {
  // With append access alone, each write lands at the current end of the file, so earlier commands
  // stay intact.
  HANDLE h = CreateFileW(mControl.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

std::string StandInSession::Log() { return ReadAll(mLog); }

bool StandInSession::WaitLog(const std::string& text, DWORD limitMs) {
  const ULONGLONG end = GetTickCount64() + limitMs;
  for (;;) {
    // The whole log is searched on every pass, so text written before the call matches too, and a
    // limit of 0 still gets one look.
    if (Log().find(text) != std::string::npos) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);  // the stand-in writes its log as things happen: poll it
  }
}

ComPtr<IMMDevice> StandInSession::Endpoint(const wchar_t* name) {
  ComPtr<IMMDeviceEnumerator> enumerator;
  ComPtr<IMMDeviceCollection> all;
  UINT count = 0;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&enumerator))) ||
      FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &all)) ||
      FAILED(all->GetCount(&count))) {
    return nullptr;
  }
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    ComPtr<IPropertyStore> props;
    PROPVARIANT value;
    // The clear below also runs when a call fails before GetValue fills this in, so it must start
    // out empty.
    PropVariantInit(&value);
    if (SUCCEEDED(all->Item(i, &device)) && SUCCEEDED(device->OpenPropertyStore(STGM_READ, &props)) &&
        SUCCEEDED(props->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR &&
        std::wcsstr(value.pwszVal, name)) {
      PropVariantClear(&value);
      return device;
    }
    PropVariantClear(&value);
  }
  return nullptr;
}

ComPtr<IAudioEndpointVolume> StandInSession::Volume(const wchar_t* name) {
  ComPtr<IAudioEndpointVolume> volume;
  ComPtr<IMMDevice> device = Endpoint(name);
  if (device) {
    device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                     reinterpret_cast<void**>(volume.GetAddressOf()));
  }
  return volume;
}

// Any step that fails returns early and leaves mOk false, so callers check ok() before relying on
// the stream.
OwnLoopback::OwnLoopback(IMMDevice* device, bool eventDriven) {
  WAVEFORMATEX* mix = nullptr;
  if (!device ||
      FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                              reinterpret_cast<void**>(mClient.GetAddressOf()))) ||
      FAILED(mClient->GetMixFormat(&mix))) {
    return;
  }
  const DWORD flags = AUDCLNT_STREAMFLAGS_LOOPBACK | (eventDriven ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0);
  // The buffer duration is in units of 100 ns, so 10000000 asks for one second. The format is
  // freed afterwards whether or not this succeeds.
  const HRESULT hr = mClient->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 10000000, 0, mix, nullptr);
  CoTaskMemFree(mix);
  if (FAILED(hr) || FAILED(mClient->GetService(IID_PPV_ARGS(&mCapture)))) return;
  if (eventDriven) {
    mEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // An event-driven stream needs its handle before Start, which otherwise fails.
    if (!mEvent || FAILED(mClient->SetEventHandle(mEvent))) return;
  }
  mOk = SUCCEEDED(mClient->Start());
}

OwnLoopback::~OwnLoopback() {
  // The stream is stopped and its interfaces released before the event is closed, because the
  // client may signal that handle until then.
  if (mClient) mClient->Stop();
  mCapture.Reset();
  mClient.Reset();
  if (mEvent) CloseHandle(mEvent);
}

uint32_t OwnLoopback::Drain() {
  uint32_t total = 0;
  UINT32 next = 0;
  while (mCapture && SUCCEEDED(mCapture->GetNextPacketSize(&next)) && next > 0) {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    if (FAILED(mCapture->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) break;
    // Each packet has to be released, with the frame count GetBuffer gave, before the next can be
    // fetched.
    mCapture->ReleaseBuffer(frames);
    total += frames;
  }
  return total;
}

// Packets already waiting at the call count as well, and since they are taken whole, more frames
// than asked for may be consumed.
bool OwnLoopback::WaitFrames(uint64_t frames, DWORD limitMs) {
  const ULONGLONG end = GetTickCount64() + limitMs;
  uint64_t seen = 0;
  while (seen < frames) {
    if (GetTickCount64() > end) return false;
    Sleep(5);  // a poller, as the capture is with its events never set
    seen += Drain();
  }
  return true;
}

std::vector<int16_t> DecodeStereo(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<int16_t> out;
  // One decoder serves all the frames, because AAC decoding carries state from one frame to the
  // next.
  AacDecoder decoder;
  std::vector<int16_t> pcm(AacDecoder::kPcmSamples);
  for (const auto& f : frames) {
    const AacStreamInfo* info = decoder.Decode(f.data(), static_cast<int32_t>(f.size()), pcm.data());
    if (!info) continue;  // the decoder's first call may hold the frame back
    if (info->numChannels != 2) return {};
    // frameSize counts samples per channel, so 1024 appends 2048 interleaved values.
    out.insert(out.end(), pcm.begin(), pcm.begin() + info->frameSize * 2);
  }
  return out;
}

double ZeroCrossingHz(const std::vector<int16_t>& pcm, int channel, size_t from, size_t count) {
  size_t crossings = 0;
  for (size_t i = from + 1; i < from + count; ++i) {
    if ((pcm[(i - 1) * 2 + channel] < 0) != (pcm[i * 2 + channel] < 0)) ++crossings;
  }
  // A tone changes sign twice per cycle: 880 crossings in one second of frames give 440 Hz. Zero
  // samples count as positive.
  return crossings / 2.0 * standin::kMixRate / static_cast<double>(count);
}

double ToneDbfs(const std::vector<int16_t>& pcm, int channel, double hz, size_t from, size_t count) {
  double re = 0, im = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s = pcm[(from + i) * 2 + channel] / 32768.0;
    const double phase = 2 * kPi * hz * static_cast<double>(i) / standin::kMixRate;
    re += s * std::cos(phase);
    im += s * std::sin(phase);
  }
  // Combining the cosine and sine sums makes the result independent of the tone's phase. A sine of
  // peak 0.5 over whole cycles sums to count / 4, which this scales back to 0.5, about -6 dBFS.
  const double amplitude = 2 * std::hypot(re, im) / static_cast<double>(count);
  // The floor keeps silence out of log10(0) and reads as -180 dBFS.
  return 20 * std::log10(std::max(amplitude, 1e-9));
}

double LevelDbfs(const std::vector<int16_t>& pcm, int channel, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s = pcm[(from + i) * 2 + channel] / 32768.0;
    sum += s * s;
  }
  const double rms = std::sqrt(sum / static_cast<double>(count));
  // Multiplying by the root of 2 turns a sine's RMS into its peak: 0.354 becomes 0.5, about -6
  // dBFS, comparable with ToneDbfs for a pure tone.
  return 20 * std::log10(std::max(rms * std::sqrt(2.0), 1e-9));
}

}  // namespace test

#include "tests/platform/audio_standin/audio_engine.h"

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/platform/audio_standin/standin_signal.h"

namespace standin {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;
// The sub-formats of WAVE_FORMAT_EXTENSIBLE this engine takes.
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// A path as the program's Windows side opens it: an absolute Unix path is
// reached through Wine's drive Z:.
std::wstring WindowsPath(std::wstring path) {
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  return path;
}

uint64_t UnixMs() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (t - 116444736000000000ull) / 10000;
}

int64_t Qpc() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

const char* PlayName(Play p) {
  switch (p) {
    case Play::kTone: return "tone";
    case Play::kSilentFlagged: return "silent";
    case Play::kNothing: return "nothing";
  }
  return "?";
}

bool ParsePlay(const std::string& word, Play* play) {
  if (word == "tone") *play = Play::kTone;
  else if (word == "silent") *play = Play::kSilentFlagged;
  else if (word == "nothing") *play = Play::kNothing;
  else return false;
  return true;
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

}  // namespace

Engine& Engine::Get() {
  static Engine engine;
  return engine;
}

Engine::Engine() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  mQpcPerSecond = f.QuadPart;
  mQpcStart = Qpc();
  mEndpoints.emplace_back();
  mEndpoints.back().info = {L"{0.0.0.00000000}.{5f1e0a11-0000-4000-8000-00000000a001}",
                            L"Speakers (Stand-in Audio)"};
  const std::wstring endpoints = Variable(kEndpointsVariable);
  if (endpoints.find(L"zade") != std::wstring::npos) {
    mEndpoints.emplace_back();
    mEndpoints.back().info = {L"{0.0.0.00000000}.{5f1e0a11-0000-4000-8000-00000000a002}",
                              L"ZADE-Media Audio (Stand-in)"};
  }
  ParsePlay(Narrow(Variable(kPlayVariable)), &mPlay);
  mEventsSignalled = Variable(kEventsVariable) != L"never";
  const std::wstring log = Variable(kLogVariable);
  if (!log.empty()) {
    mLogFile.reset(CreateFileW(WindowsPath(log).c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  mControlPath = WindowsPath(Variable(kControlVariable));
  Log("engine endpoints=%zu play=%s events=%s", mEndpoints.size(), PlayName(mPlay),
      mEventsSignalled ? "signalled" : "never");
  mWake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Ends with the process, never joined: the engine lives as long as the
  // DLL, which stays loaded (DllCanUnloadNow says so).
  mThread.reset(CreateThread(nullptr, 0, &Engine::ThreadMain, this, 0, nullptr));
}

std::vector<EndpointInfo> Engine::Endpoints() {
  std::lock_guard<std::mutex> hold(mLock);
  std::vector<EndpointInfo> out;
  for (const Endpoint& e : mEndpoints) out.push_back(e.info);
  return out;
}

void Engine::Log(const char* format, ...) {
  if (!mLogFile) return;
  char text[512];
  const int head = std::snprintf(text, sizeof(text), "%llu ", static_cast<unsigned long long>(UnixMs()));
  va_list args;
  va_start(args, format);
  const int body = std::vsnprintf(text + head, sizeof(text) - head - 1, format, args);
  va_end(args);
  size_t size = static_cast<size_t>(head) + static_cast<size_t>(std::max(0, body));
  size = std::min(size, sizeof(text) - 2);
  text[size++] = '\n';
  std::lock_guard<std::mutex> hold(mLogLock);
  DWORD written = 0;
  WriteFile(mLogFile.get(), text, static_cast<DWORD>(size), &written, nullptr);
}

void Engine::StartStream(const std::shared_ptr<Stream>& stream) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    stream->started = true;
    mStarted.push_back(stream);
  }
  Log("start endpoint=%d %s event-driven=%d", stream->endpoint,
      stream->type == SampleType::kInt16 ? "int16" : "float32", stream->eventDriven ? 1 : 0);
  SetEvent(mWake.get());
}

void Engine::StopStream(const std::shared_ptr<Stream>& stream) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    stream->started = false;
    mStarted.erase(std::remove(mStarted.begin(), mStarted.end(), stream), mStarted.end());
  }
  Log("stop endpoint=%d frames=%llu", stream->endpoint,
      static_cast<unsigned long long>(stream->position));
}

HRESULT Engine::SetMute(int endpoint, BOOL muted, const GUID* context) {
  HRESULT hr;
  {
    std::lock_guard<std::mutex> hold(mLock);
    hr = SetMuteLocked(endpoint, muted, context);
  }
  SetEvent(mWake.get());
  return hr;
}

HRESULT Engine::SetMuteLocked(int endpoint, BOOL muted, const GUID* context) {
  Endpoint& e = mEndpoints[endpoint];
  if ((e.muted != FALSE) == (muted != FALSE)) return S_FALSE;
  e.muted = muted ? TRUE : FALSE;
  mPending.push_back({endpoint, context ? *context : GUID_NULL});
  Log("mute endpoint=%d %d", endpoint, muted ? 1 : 0);
  return S_OK;
}

BOOL Engine::Muted(int endpoint) {
  std::lock_guard<std::mutex> hold(mLock);
  return mEndpoints[endpoint].muted;
}

HRESULT Engine::SetVolume(int endpoint, int channel, float scalar, const GUID* context) {
  HRESULT hr;
  {
    std::lock_guard<std::mutex> hold(mLock);
    hr = SetVolumeLocked(endpoint, channel, scalar, context);
  }
  SetEvent(mWake.get());
  return hr;
}

HRESULT Engine::SetVolumeLocked(int endpoint, int channel, float scalar, const GUID* context) {
  if (scalar < 0.0f || scalar > 1.0f || channel >= kMixChannels) return E_INVALIDARG;
  Endpoint& e = mEndpoints[endpoint];
  if (channel < 0) {
    // The master level scales the channels, keeping their balance.
    const float master = MasterLocked(e);
    for (float& c : e.channels) c = master > 0 ? std::min(1.0f, c * scalar / master) : scalar;
  } else {
    e.channels[channel] = scalar;
  }
  mPending.push_back({endpoint, context ? *context : GUID_NULL});
  Log("volume endpoint=%d channel=%d %.3f", endpoint, channel, scalar);
  return S_OK;
}

float Engine::Volume(int endpoint, int channel) {
  std::lock_guard<std::mutex> hold(mLock);
  const Endpoint& e = mEndpoints[endpoint];
  return channel < 0 ? MasterLocked(e) : e.channels[channel];
}

float Engine::MasterLocked(const Endpoint& e) const {
  return *std::max_element(std::begin(e.channels), std::end(e.channels));
}

HRESULT Engine::Register(int endpoint, IAudioEndpointVolumeCallback* callback) {
  if (!callback) return E_POINTER;
  std::lock_guard<std::mutex> hold(mLock);
  callback->AddRef();
  mEndpoints[endpoint].callbacks.push_back(callback);
  return S_OK;
}

HRESULT Engine::Unregister(int endpoint, IAudioEndpointVolumeCallback* callback) {
  if (!callback) return E_POINTER;
  {
    std::lock_guard<std::mutex> hold(mLock);
    auto& list = mEndpoints[endpoint].callbacks;
    auto it = std::find(list.begin(), list.end(), callback);
    if (it == list.end()) return E_INVALIDARG;
    list.erase(it);
  }
  callback->Release();
  return S_OK;
}

DWORD WINAPI Engine::ThreadMain(void* self) {
  static_cast<Engine*>(self)->Run();
  return 0;
}

void Engine::Run() {
  const int64_t periodTicks = mQpcPerSecond * kPeriodFrames / kMixRate;
  for (;;) {
    DWORD waitMs = 20;  // how often the control file is read while idle
    {
      std::lock_guard<std::mutex> hold(mLock);
      if (!mStarted.empty()) {
        const int64_t due = mQpcStart + static_cast<int64_t>(mNextPeriod) * periodTicks;
        const int64_t left = due - Qpc();
        waitMs = left <= 0 ? 0 : static_cast<DWORD>(left * 1000 / mQpcPerSecond + 1);
      }
    }
    WaitForSingleObject(mWake.get(), waitMs);
    std::vector<Notification> notes;
    {
      std::lock_guard<std::mutex> hold(mLock);
      ReadControl();
      Produce();
      notes.swap(mPending);
    }
    Deliver(std::move(notes));
  }
}

// Takes the lines appended to the control file since the last look.
void Engine::ReadControl() {
  if (mControlPath.empty()) return;
  if (!mControl) {
    HANDLE h = CreateFileW(mControlPath.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    mControl.reset(h);
  }
  char buffer[512];
  for (;;) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(mControlRead);
    DWORD got = 0;
    if (!SetFilePointerEx(mControl.get(), at, nullptr, FILE_BEGIN) ||
        !ReadFile(mControl.get(), buffer, sizeof(buffer), &got, nullptr) || got == 0) {
      return;
    }
    mControlRead += got;
    for (DWORD i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        Apply(mControlLine);
        mControlLine.clear();
      } else if (mControlLine.size() < 200) {
        mControlLine += buffer[i];
      }
    }
  }
}

// One command (standin_signal.h); the lock is held.
void Engine::Apply(const std::string& line) {
  char verb[16] = {}, what[16] = {};
  double value = 0;
  const int n = std::sscanf(line.c_str(), "%15s %15s %lf", verb, what, &value);
  const std::string v = verb, w = what;
  int endpoint = -1;
  if (w == "speakers") endpoint = 0;
  if (w == "zade" && mEndpoints.size() > 1) endpoint = 1;
  if (v == "play" && n >= 2 && ParsePlay(w, &mPlay)) {
    Log("play %s from period %llu position=%llu", PlayName(mPlay),
        static_cast<unsigned long long>(mNextPeriod), static_cast<unsigned long long>(PositionLocked(-1)));
  } else if (v == "events" && n >= 2) {
    mEventsSignalled = w != "never";
    Log("events %s", mEventsSignalled ? "signalled" : "never");
  } else if (v == "mute" && n == 3 && endpoint >= 0) {
    SetMuteLocked(endpoint, value != 0 ? TRUE : FALSE, nullptr);  // as the user's mixer does
  } else if (v == "volume" && n == 3 && endpoint >= 0) {
    SetVolumeLocked(endpoint, -1, static_cast<float>(std::min(1.0, std::max(0.0, value))), nullptr);
  } else {
    Log("unknown command: %s", line.c_str());
  }
}

// Every period since the last look: a packet for each started stream unless
// nothing plays; then the event of each event-driven stream that got one.
void Engine::Produce() {
  const int64_t periodTicks = mQpcPerSecond * kPeriodFrames / kMixRate;
  const uint64_t now = static_cast<uint64_t>((Qpc() - mQpcStart) / periodTicks);
  if (mStarted.empty()) {
    mNextPeriod = now + 1;
    return;
  }
  bool filled = false;
  for (; mNextPeriod <= now; ++mNextPeriod) {
    if (mPlay == Play::kNothing) continue;
    for (const auto& s : mStarted) Fill(*s, mNextPeriod);
    filled = true;
  }
  if (!filled || !mEventsSignalled) return;
  for (const auto& s : mStarted) {
    if (s->eventDriven && s->event) SetEvent(s->event);
  }
}

void Engine::Fill(Stream& s, uint64_t period) {
  if (s.queuedFrames + kPeriodFrames > s.bufferFrames) {
    s.discontinuity = true;  // the reader is behind: this period is lost
    s.position += kPeriodFrames;
    return;
  }
  Packet p;
  p.frames = kPeriodFrames;
  p.position = s.position;
  p.qpc100ns = static_cast<uint64_t>(Qpc() * 10000000.0 / static_cast<double>(mQpcPerSecond));
  p.flags = (mPlay == Play::kSilentFlagged ? AUDCLNT_BUFFERFLAGS_SILENT : 0) |
            (s.discontinuity ? AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY : 0);
  s.discontinuity = false;
  p.data.resize(static_cast<size_t>(kPeriodFrames) * s.blockAlign);
  const double left = std::pow(10.0, kLeftDbfs / 20.0);
  const double right = std::pow(10.0, kRightDbfs / 20.0);
  // A silent packet's bytes are whatever the buffer held: the tone, not
  // zeros; the flag alone says to take them as silence.
  for (uint32_t i = 0; i < kPeriodFrames; ++i) {
    const double n = static_cast<double>(period * kPeriodFrames + i);
    const float mix[2] = {static_cast<float>(left * std::sin(kTwoPi * kLeftHz * n / kMixRate)),
                          static_cast<float>(right * std::sin(kTwoPi * kRightHz * n / kMixRate))};
    uint8_t* frame = p.data.data() + static_cast<size_t>(i) * s.blockAlign;
    for (int c = 0; c < kMixChannels; ++c) {
      if (s.type == SampleType::kFloat32) {
        std::memcpy(frame + c * 4, &mix[c], 4);
      } else {
        const long v = std::lround(mix[c] * 32768.0);
        const int16_t sample = static_cast<int16_t>(std::min(32767L, std::max(-32768L, v)));
        std::memcpy(frame + c * 2, &sample, 2);
      }
    }
  }
  s.position += kPeriodFrames;
  s.queuedFrames += kPeriodFrames;
  s.packets.push_back(std::move(p));
}

void Engine::Deliver(std::vector<Notification> notes) {
  for (const Notification& note : notes) {
    std::vector<IAudioEndpointVolumeCallback*> callbacks;
    std::vector<uint8_t> bytes(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + sizeof(float) * kMixChannels);
    auto* data = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(bytes.data());
    {
      std::lock_guard<std::mutex> hold(mLock);
      const Endpoint& e = mEndpoints[note.endpoint];
      data->guidEventContext = note.context;
      data->bMuted = e.muted;
      data->fMasterVolume = MasterLocked(e);
      data->nChannels = kMixChannels;
      for (int c = 0; c < kMixChannels; ++c) data->afChannelVolumes[c] = e.channels[c];
      callbacks = e.callbacks;
      for (auto* cb : callbacks) cb->AddRef();
    }
    for (auto* cb : callbacks) {
      cb->OnNotify(data);
      cb->Release();
    }
    uint64_t position;
    {
      std::lock_guard<std::mutex> hold(mLock);
      position = PositionLocked(note.endpoint);
    }
    Log("notified endpoint=%d muted=%d volume=%.3f callbacks=%zu position=%llu", note.endpoint,
        data->bMuted ? 1 : 0, data->fMasterVolume, callbacks.size(),
        static_cast<unsigned long long>(position));
  }
}

uint64_t Engine::PositionLocked(int endpoint) const {
  for (const auto& s : mStarted) {
    if (endpoint < 0 || s->endpoint == endpoint) return s->position;
  }
  return 0;
}

bool AcceptedFormat(const WAVEFORMATEX& f, SampleType* type) {
  if (f.nSamplesPerSec != kMixRate || f.nChannels != kMixChannels) return false;
  bool isFloat = false;
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    isFloat = true;
  } else if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (f.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return false;
    const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
    if (IsEqualGUID(ext.SubFormat, kSubtypeFloat)) {
      isFloat = true;
    } else if (!IsEqualGUID(ext.SubFormat, kSubtypePcm)) {
      return false;
    }
    if (ext.Samples.wValidBitsPerSample != f.wBitsPerSample) return false;
  } else if (f.wFormatTag != WAVE_FORMAT_PCM) {
    return false;
  }
  if (isFloat ? f.wBitsPerSample != 32 : f.wBitsPerSample != 16) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
      f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec) {
    return false;
  }
  *type = isFloat ? SampleType::kFloat32 : SampleType::kInt16;
  return true;
}

WAVEFORMATEX* NewMixFormat() {
  auto* ext = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
  if (!ext) return nullptr;
  *ext = {};
  ext->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  ext->Format.nChannels = kMixChannels;
  ext->Format.nSamplesPerSec = kMixRate;
  ext->Format.wBitsPerSample = 32;
  ext->Format.nBlockAlign = kMixChannels * 4;
  ext->Format.nAvgBytesPerSec = kMixRate * kMixChannels * 4;
  ext->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  ext->Samples.wValidBitsPerSample = 32;
  ext->dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  ext->SubFormat = kSubtypeFloat;
  return &ext->Format;
}

}  // namespace standin

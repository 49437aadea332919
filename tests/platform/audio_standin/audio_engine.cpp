/*
 * Plays the part of a Windows audio engine: it keeps a list of render endpoints and feeds the
 * streams started on them with generated packets, one per 10 ms period. The first call of
 * Engine::Get reads the environment variables and any saved state, then starts one thread. That
 * thread loops over reading the control file, producing the periods that are due and telling
 * listeners what changed. Endpoints, started streams and queued notifications are shared under
 * mLock, and methods ending in Locked, as well as ReadControl, Apply, Produce and Fill, expect it
 * held. Notifications are queued under that lock and delivered after it is released, so a listener
 * may call back into the engine.
 */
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

// Empty when the variable is unset, empty or too long: for a short buffer the API returns the size
// it needs, so n >= 1024 means the value was not copied.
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

// FILETIME counts 100 ns steps from 1601; the constant is the distance to 1970, and 10000 such
// steps make a millisecond.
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

// Leaves *play untouched for an unknown word, so the engine's current setting survives a bad
// variable or command.
bool ParsePlay(const std::string& word, Play* play) {
  if (word == "tone") *play = Play::kTone;
  else if (word == "silent") *play = Play::kSilentFlagged;
  else if (word == "nothing") *play = Play::kNothing;
  else return false;
  return true;
}

// As with ParsePlay, an unknown word leaves *conversion as it was.
bool ParseConversion(const std::string& word, Conversion* conversion) {
  if (word == "quality") *conversion = Conversion::kWithQuality;
  else if (word == "basic") *conversion = Conversion::kBasic;
  else if (word == "never") *conversion = Conversion::kNone;
  else if (word == "refuse") *conversion = Conversion::kRefused;
  else return false;
  return true;
}

// Both directions copy unit by unit with no code page, so only ASCII text comes through unchanged.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Gives at least one piece, so callers may take element 0 unchecked: "" yields one empty string
// and "a,,b" yields "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(by, from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

std::wstring FriendlyName(const std::string& key) {
  if (key == "speakers") return L"Speakers (Stand-in Audio)";
  if (key == "zade") return L"ZADE-Media Audio (Stand-in)";
  if (key == "headset") return L"Headset (Stand-in Hands-Free)";
  std::wstring name = Widen(key);
  if (!name.empty()) name[0] = static_cast<wchar_t>(towupper(name[0]));
  return name + L" (Stand-in Audio)";
}

// "<name>[@<rate>[/<layout>]][+mutesloopback][+pitch=<factor>]
// [+convert=<conversion>]"; false when malformed. *conversion is left as
// it was unless named.
bool ParseEndpoint(const std::string& described, std::string* key, MixFormat* mix, bool* mutesLoopback,
               double* pitch, Conversion* conversion) {
  // The options are cut off first. "usb@44100/quad+pitch=2" splits into "usb@44100/quad" and
  // "pitch=2"; the first piece is then divided at '@' and '/'.
  std::vector<std::string> options = Split(described, '+');
  const std::string rest = options[0];
  *mutesLoopback = false;
  *pitch = 1.0;
  for (size_t i = 1; i < options.size(); ++i) {
    if (options[i] == "mutesloopback") {
      *mutesLoopback = true;
    } else if (options[i].compare(0, 8, "convert=") == 0) {
      if (!ParseConversion(options[i].substr(8), conversion)) return false;
    } else if (options[i].compare(0, 6, "pitch=") == 0) {
      *pitch = std::atof(options[i].c_str() + 6);
      if (*pitch <= 0.0 || *pitch > 4.0) return false;
    } else {
      return false;
    }
  }
  // Without an '@' this is npos, and substr then takes the whole piece as the key.
  const size_t at = rest.find('@');
  *key = rest.substr(0, at);
  if (key->empty()) return false;
  const bool headset = *key == "headset";
  // Defaults that the described rate and layout replace separately: "headset@8000" is still mono,
  // and "speakers@44100" is still stereo.
  mix->rate = headset ? 16000 : kMixRate;
  std::string layout = headset ? "mono" : "stereo";
  if (at != std::string::npos) {
    const std::vector<std::string> parts = Split(rest.substr(at + 1), '/');
    // Text that is no number becomes 0 here and fails the range check at the end.
    mix->rate = static_cast<uint32_t>(std::strtoul(parts[0].c_str(), nullptr, 10));
    if (parts.size() > 1) layout = parts[1];
  }
  mix->mask = LayoutMask(layout, &mix->channels);
  // The outputs may be partly written when this is false, so a caller should use them only after
  // true; AddLocked parses into locals for that reason.
  return mix->mask != 0 && mix->rate >= 8000 && mix->rate <= 384000;
}

// Frames of a stream at `rate` in engine period `period` (10 ms each; a rate
// such as 11025 Hz gives periods of 110 and 111 frames).
uint32_t PeriodFrames(uint32_t rate, uint64_t period) {
  // The difference of two rounded-down running totals, so rounding never adds up. At 11025 Hz,
  // periods 0 to 2 give 110 frames each and period 3 gives 441 - 330 = 111, which makes exactly
  // 441 frames in 40 ms.
  return static_cast<uint32_t>((period + 1) * rate / kPeriodsPerSecond - period * rate / kPeriodsPerSecond);
}

}  // namespace

// Built on the first call; the language makes that initialisation happen once even when several
// threads arrive together.
Engine& Engine::Get() {
  static Engine engine;
  return engine;
}

// Calls the Locked methods without taking mLock: until the thread is created on the last line,
// nothing else can reach the object. Anything the thread uses has to be set up before that line.
Engine::Engine() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  mQpcPerSecond = f.QuadPart;
  mQpcStart = Qpc();
  // Has to come before any endpoint is added, as AddLocked copies mConversion into each endpoint
  // that names no conversion of its own.
  ParseConversion(Narrow(Variable(kConvertVariable)), &mConversion);
  ParsePlay(Narrow(Variable(kPlayVariable)), &mPlay);
  mEventsSignalled = Variable(kEventsVariable) != L"never";
  const std::wstring log = Variable(kLogVariable);
  if (!log.empty()) {
    // Opened for appending only, so each write lands at the end of the file and earlier content is
    // kept.
    mLogFile.reset(CreateFileW(WindowsPath(log).c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  mStatePath = WindowsPath(Variable(kStateVariable));
  // Saved state wins over the endpoints variable, which counts only when no endpoint could be
  // loaded. A described endpoint that does not parse is skipped.
  if (!LoadStateLocked()) {
    std::string endpoints = Narrow(Variable(kEndpointsVariable));
    if (endpoints.empty()) endpoints = "speakers";
    for (const std::string& described : Split(endpoints, ',')) AddLocked(described);
  }
  SaveStateLocked();
  mDevicePending.clear();  // nobody listens yet
  mControlPath = WindowsPath(Variable(kControlVariable));
  Log("engine endpoints=%zu play=%s events=%s", mEndpoints.size(), PlayName(mPlay),
      mEventsSignalled ? "signalled" : "never");
  // Auto-reset: one SetEvent ends one wait of the thread. It has to exist before the thread that
  // waits on it.
  mWake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Ends with the process, never joined: the engine lives as long as the
  // DLL, which stays loaded (DllCanUnloadNow says so).
  mThread.reset(CreateThread(nullptr, 0, &Engine::ThreadMain, this, 0, nullptr));
}

// Returns copies, so the caller holds nothing that the engine thread may change. A position in
// this list is the endpoint number the other methods take; endpoints that go away are only marked,
// not erased, so the numbers stay valid.
std::vector<EndpointInfo> Engine::Endpoints() {
  std::lock_guard<std::mutex> hold(mLock);
  std::vector<EndpointInfo> out;
  for (const Endpoint& e : mEndpoints) out.push_back(e.info);
  return out;
}

// The number is not checked. DefaultEndpoint can return -1, which must not be passed on to here.
EndpointInfo Engine::Info(int endpoint) {
  std::lock_guard<std::mutex> hold(mLock);
  return mEndpoints[endpoint].info;
}

// Returns -1 when no endpoint is present. After a "notify late" command this call also delivers
// the device changes held back so far, on the caller's thread and before it returns, so the
// listener hears of a change only once it has asked for the default.
int Engine::DefaultEndpoint() {
  std::vector<DeviceNote> late;
  int endpoint;
  {
    std::lock_guard<std::mutex> hold(mLock);
    endpoint = mDefault;
    // Works once for each "notify late" command: clearing the flag lets the engine thread deliver
    // later changes itself again.
    if (mNotifyLate && !mDevicePending.empty()) {
      late.swap(mDevicePending);
      mNotifyLate = false;
    }
  }
  if (!late.empty()) {
    Log("default endpoint=%d asked: the changes before it told late", endpoint);
    DeliverDevices(std::move(late));
  }
  return endpoint;
}

bool Engine::ServiceStopped() {
  std::lock_guard<std::mutex> hold(mLock);
  return mServiceStopped;
}

// Rebuilds the endpoints from the lines SaveStateLocked writes. False, with no path, no readable
// file or no usable endpoint line, sends the constructor to the endpoints variable.
bool Engine::LoadStateLocked() {
  if (mStatePath.empty()) return false;
  HANDLE h = CreateFileW(mStatePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ScopedHandle file(h);
  char text[4096];
  DWORD got = 0;
  // The text is read into memory before any line is handled, because AddLocked rewrites this same
  // file for each endpoint. At most 4095 bytes are taken.
  if (!ReadFile(file.get(), text, sizeof(text) - 1, &got, nullptr) || got == 0) return false;
  int chosen = -1;
  for (const std::string& line : Split(std::string(text, got), '\n')) {
    char described[128] = {};
    int present = 0, removed = 0, muted = 0;
    if (std::sscanf(line.c_str(), "default %d", &chosen) == 1) continue;
    // The width 127 leaves room for the terminator in described. A line without all four fields is
    // skipped.
    if (std::sscanf(line.c_str(), "endpoint %127s %d %d %d", described, &present, &removed, &muted) != 4) continue;
    const int index = AddLocked(described);
    if (index < 0) continue;
    Endpoint& e = mEndpoints[index];
    // AddLocked has just marked the endpoint as present, so the saved flags are put back
    // afterwards. An endpoint counts as removed only while it is not present.
    e.info.present = present != 0;
    e.info.removed = !e.info.present && removed != 0;
    e.muted = muted ? TRUE : FALSE;
  }
  // Checked after the loop, when all endpoints exist and their flags are known. This also replaces
  // the default that AddLocked chose for the first endpoint; a saved default that is out of range
  // or not present becomes -1.
  mDefault = chosen >= 0 && chosen < static_cast<int>(mEndpoints.size()) && mEndpoints[chosen].info.present ? chosen : -1;
  Log("state read: endpoints=%zu default=%d", mEndpoints.size(), mDefault);
  return !mEndpoints.empty();
}

// Writes the whole file anew, one line per endpoint in index order and then the default, for
// example "endpoint speakers 1 0 0" and "default 0". The description is stored rather than the
// bare key, so rate, layout and options can be parsed again. Volume levels are not part of the
// state.
void Engine::SaveStateLocked() {
  if (mStatePath.empty()) return;
  std::string text;
  char line[192];
  for (const Endpoint& e : mEndpoints) {
    std::snprintf(line, sizeof(line), "endpoint %s %d %d %d\n", e.described.c_str(), e.info.present ? 1 : 0,
                  e.info.removed ? 1 : 0, e.muted ? 1 : 0);
    text += line;
  }
  std::snprintf(line, sizeof(line), "default %d\n", mDefault);
  text += line;
  ScopedHandle file(CreateFileW(mStatePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // When the file cannot be created the state is simply not saved; the engine runs on.
  if (file.get() != INVALID_HANDLE_VALUE) {
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// One linear peak per channel, all zero unless the tone plays on a present endpoint. Mute and
// volume levels do not enter into it.
std::vector<float> Engine::Peaks(int endpoint) {
  std::lock_guard<std::mutex> hold(mLock);
  const Endpoint& e = mEndpoints[endpoint];
  std::vector<float> peaks(e.info.mix.channels, 0.0f);
  if (mPlay != Play::kTone || !e.info.present) return peaks;
  for (size_t c = 0; c < peaks.size(); ++c) {
    // Decibels to amplitude: -20 dB gives 10^(-20/20) = 0.1.
    peaks[c] = static_cast<float>(std::pow(10.0, kToneDbfs[c] / 20.0));
  }
  return peaks;
}

// Takes a reference that UnregisterClient gives back. A client registered twice is told twice and
// has to be unregistered twice.
HRESULT Engine::RegisterClient(IMMNotificationClient* client) {
  if (!client) return E_POINTER;
  std::lock_guard<std::mutex> hold(mClientLock);
  client->AddRef();
  mClients.push_back(client);
  return S_OK;
}

HRESULT Engine::UnregisterClient(IMMNotificationClient* client) {
  if (!client) return E_POINTER;
  {
    std::lock_guard<std::mutex> hold(mClientLock);
    auto it = std::find(mClients.begin(), mClients.end(), client);
    if (it == mClients.end()) return E_INVALIDARG;
    mClients.erase(it);
  }
  // Released outside the lock, since the last Release may run the client's own destruction code.
  // DeliverDevices holds mClientLock while it calls clients, so this entry gets no more calls once
  // it is erased.
  client->Release();
  return S_OK;
}

int Engine::FindLocked(const std::string& key) const {
  for (size_t i = 0; i < mEndpoints.size(); ++i) {
    if (mEndpoints[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// Adds an endpoint or brings a known one back. A known key keeps its index, id, name, mute state
// and callbacks, while its format, conversion, pitch and levels are set afresh. A malformed
// description returns -1 and changes nothing.
int Engine::AddLocked(const std::string& described) {
  std::string key;
  MixFormat mix;
  bool mutesLoopback = false;
  double pitch = 1.0;
  // Starts from the engine-wide setting; ParseEndpoint overwrites it only for a "+convert="
  // option.
  Conversion conversion = mConversion;
  if (!ParseEndpoint(described, &key, &mix, &mutesLoopback, &pitch, &conversion)) return -1;
  int index = FindLocked(key);
  if (index < 0) {
    index = static_cast<int>(mEndpoints.size());
    mEndpoints.emplace_back();
    Endpoint& e = mEndpoints.back();
    e.key = key;
    wchar_t id[96];
    // The id ends in the index plus one as three hex digits, so endpoint 0 ends in a001 and
    // endpoint 9 in a00a. It depends on the order of adding alone.
    swprintf(id, 96, L"{0.0.0.00000000}.{5f1e0a11-0000-4000-8000-00000000a%03x}", index + 1);
    e.info.id = id;
    e.info.name = FriendlyName(key);
  }
  // Looked up again by index: this serves the new and the known endpoint alike, and no reference
  // from before emplace_back, which may move the elements, is kept.
  Endpoint& e = mEndpoints[index];
  e.described = described;
  e.info.mix = mix;
  e.info.conversion = conversion;
  e.info.present = true;
  e.info.removed = false;
  e.mutesLoopback = mutesLoopback;
  e.pitch = pitch;
  e.levels.assign(mix.channels, 1.0f);
  mDevicePending.push_back({DeviceNote::kAdded, e.info.id, DEVICE_STATE_ACTIVE});
  mDevicePending.push_back({DeviceNote::kState, e.info.id, DEVICE_STATE_ACTIVE});
  // With no default so far, the endpoint just added becomes it; otherwise the default stays where
  // it is.
  if (mDefault < 0) SetDefaultLocked(index);
  SaveStateLocked();
  return index;
}

// Ends the started streams of one endpoint, or of all when endpoint is negative, by giving them a
// failure code and dropping them from mStarted. The code passed has to be a failing HRESULT,
// because the removal below picks streams by FAILED.
void Engine::InvalidateLocked(int endpoint, const char* why, HRESULT failure) {
  // Taken before the streams are dropped, since PositionLocked looks only at started ones and
  // would then miss them.
  const uint64_t position = PositionLocked(endpoint);
  int count = 0;
  for (const auto& s : mStarted) {
    if (endpoint < 0 || s->endpoint == endpoint) {
      s->failure = failure;
      s->started = false;
      ++count;
    }
  }
  mStarted.erase(std::remove_if(mStarted.begin(), mStarted.end(),
                                [](const std::shared_ptr<Stream>& s) { return FAILED(s->failure); }),
                 mStarted.end());
  Log("invalidate endpoint=%d (%s) streams=%d position=%llu", endpoint, why, count,
      static_cast<unsigned long long>(position));
}

// -1 stands for no default; the note then carries an empty id, which DeliverDevices passes to
// clients as a null pointer.
void Engine::SetDefaultLocked(int endpoint) {
  mDefault = endpoint;
  mDevicePending.push_back({DeviceNote::kDefault, endpoint >= 0 ? mEndpoints[endpoint].info.id : L"", 0});
  Log("default endpoint=%d", endpoint);
  SaveStateLocked();
}

// Writes one line, the time in ms and then the message, with a single WriteFile. It has a lock of
// its own because callers come both with and without mLock; the text is formatted on the stack
// before that lock is taken.
void Engine::Log(const char* format, ...) {
  if (!mLogFile) return;
  char text[512];
  const int head = std::snprintf(text, sizeof(text), "%llu ", static_cast<unsigned long long>(UnixMs()));
  va_list args;
  va_start(args, format);
  const int body = std::vsnprintf(text + head, sizeof(text) - head - 1, format, args);
  va_end(args);
  size_t size = static_cast<size_t>(head) + static_cast<size_t>(std::max(0, body));
  // vsnprintf returns the length it wanted, not what fitted. With a 14 character head and a 600
  // character message, size is 614 and is cut to 510; the newline goes to text[510], over the
  // terminator, and 511 bytes are written.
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
  // Cuts the thread's wait short, so it works out its next wait from the period clock and not from
  // the idle interval.
  SetEvent(mWake.get());
}

void Engine::StopStream(const std::shared_ptr<Stream>& stream) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    stream->started = false;
    // Finds nothing, and does no harm, when InvalidateLocked has already dropped the stream.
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
  // Wakes the engine thread, which sends the queued notification; the callbacks do not run on the
  // caller's thread.
  SetEvent(mWake.get());
  return hr;
}

// Setting the state it already has returns S_FALSE and notifies nobody. Apply uses this form
// because it runs with mLock held, which SetMute would try to take a second time.
HRESULT Engine::SetMuteLocked(int endpoint, BOOL muted, const GUID* context) {
  Endpoint& e = mEndpoints[endpoint];
  // Compared as truth values, since a BOOL may carry any nonzero number for true.
  if ((e.muted != FALSE) == (muted != FALSE)) return S_FALSE;
  e.muted = muted ? TRUE : FALSE;
  // The context is copied, as the note is delivered after the caller has returned; a null one
  // becomes GUID_NULL.
  mPending.push_back({endpoint, context ? *context : GUID_NULL});
  Log("mute endpoint=%d %d", endpoint, muted ? 1 : 0);
  SaveStateLocked();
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

// A negative channel means the master level. A scalar outside 0 to 1 or a channel the endpoint
// lacks is refused with nothing changed. Unlike mute, setting the same value again still notifies.
HRESULT Engine::SetVolumeLocked(int endpoint, int channel, float scalar, const GUID* context) {
  Endpoint& e = mEndpoints[endpoint];
  if (scalar < 0.0f || scalar > 1.0f || channel >= static_cast<int>(e.levels.size())) return E_INVALIDARG;
  if (channel < 0) {
    // The master level scales the channels, keeping their balance.
    const float master = MasterLocked(e);
    // Levels 1.0 and 0.5 have master 1.0; setting 0.5 gives 0.5 and 0.25. At master 0 there is no
    // balance left to scale, so every channel takes the new value.
    for (float& c : e.levels) c = master > 0 ? std::min(1.0f, c * scalar / master) : scalar;
  } else {
    e.levels[channel] = scalar;
  }
  mPending.push_back({endpoint, context ? *context : GUID_NULL});
  Log("volume endpoint=%d channel=%d %.3f", endpoint, channel, scalar);
  return S_OK;
}

// A negative channel reads the master level, and one beyond the layout reads 0.
float Engine::Volume(int endpoint, int channel) {
  std::lock_guard<std::mutex> hold(mLock);
  const Endpoint& e = mEndpoints[endpoint];
  if (channel >= static_cast<int>(e.levels.size())) return 0.0f;
  return channel < 0 ? MasterLocked(e) : e.levels[channel];
}

// The master level is that of the loudest channel, which is what the scaling in SetVolumeLocked
// relies on.
float Engine::MasterLocked(const Endpoint& e) const {
  return e.levels.empty() ? 0.0f : *std::max_element(e.levels.begin(), e.levels.end());
}

HRESULT Engine::Register(int endpoint, IAudioEndpointVolumeCallback* callback) {
  if (!callback) return E_POINTER;
  std::lock_guard<std::mutex> hold(mLock);
  callback->AddRef();
  mEndpoints[endpoint].callbacks.push_back(callback);
  return S_OK;
}

// Removes one registration of the callback; E_INVALIDARG when there is none on this endpoint.
HRESULT Engine::Unregister(int endpoint, IAudioEndpointVolumeCallback* callback) {
  if (!callback) return E_POINTER;
  {
    std::lock_guard<std::mutex> hold(mLock);
    auto& list = mEndpoints[endpoint].callbacks;
    auto it = std::find(list.begin(), list.end(), callback);
    if (it == list.end()) return E_INVALIDARG;
    list.erase(it);
  }
  // After mLock is released, because Release can run the callback's own code, and that may call
  // the engine, whose mutex cannot be taken twice by one thread.
  callback->Release();
  return S_OK;
}

DWORD WINAPI Engine::ThreadMain(void* self) {
  static_cast<Engine*>(self)->Run();
  return 0;
}

// Each round waits until the next period is due or a wake-up comes, does the work under mLock, and
// moves the queued notes into locals. They are delivered without the lock, device changes before
// volume changes.
void Engine::Run() {
  const int64_t periodTicks = mQpcPerSecond * kPeriodFrames / kMixRate;
  for (;;) {
    DWORD waitMs = 20;  // how often the control file is read while idle
    {
      std::lock_guard<std::mutex> hold(mLock);
      if (!mStarted.empty()) {
        const int64_t due = mQpcStart + static_cast<int64_t>(mNextPeriod) * periodTicks;
        const int64_t left = due - Qpc();
        // Rounded up so the wait does not end just before the period is due: 45000 ticks left at
        // 10 MHz are 4.5 ms, which becomes 5. A period already due gives 0, so the loop catches up
        // at once.
        waitMs = left <= 0 ? 0 : static_cast<DWORD>(left * 1000 / mQpcPerSecond + 1);
      }
    }
    WaitForSingleObject(mWake.get(), waitMs);
    std::vector<Notification> notes;
    std::vector<DeviceNote> devices;
    {
      std::lock_guard<std::mutex> hold(mLock);
      // Commands come before the periods of the same round, so a changed setting already applies
      // to the packets made next.
      ReadControl();
      Produce();
      notes.swap(mPending);
      // Under "notify late" the device notes stay queued until DefaultEndpoint hands them out.
      if (!mNotifyLate) devices.swap(mDevicePending);
    }
    DeliverDevices(std::move(devices));
    Deliver(std::move(notes));
  }
}

// Takes the lines appended to the control file since the last look.
void Engine::ReadControl() {
  // The file may appear later than the engine: opening is tried again on each look until it
  // succeeds, and the handle is then kept.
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
    // mControlRead is the offset of the first byte not yet taken, so each look goes on where the
    // last one ended.
    at.QuadPart = static_cast<LONGLONG>(mControlRead);
    DWORD got = 0;
    if (!SetFilePointerEx(mControl.get(), at, nullptr, FILE_BEGIN) ||
        !ReadFile(mControl.get(), buffer, sizeof(buffer), &got, nullptr) || got == 0) {
      return;
    }
    mControlRead += got;
    // A command may arrive in pieces over several reads, so its start waits in mControlLine until
    // the newline comes. A last line without a newline is not applied yet. Characters past the
    // first 200 are dropped.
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
  // Each width in the format is one less than its array, for the terminator. n is the number of
  // words found, by which the branches below tell the forms of a command apart.
  char verb[16] = {}, what[64] = {}, third[16] = {}, fourth[16] = {};
  const int n = std::sscanf(line.c_str(), "%15s %63s %15s %15s", verb, what, third, fourth);
  const std::string v = verb, w = what;
  const double value = n >= 3 ? std::atof(third) : 0.0;
  // Looked up for every command; it is -1 where the second word names no endpoint, as in "play
  // tone", and branches that index mEndpoints check it first.
  const int endpoint = FindLocked(w);
  // ParsePlay changes mPlay only for a known word; any other falls through to the unknown command
  // at the end.
  if (v == "play" && n >= 2 && ParsePlay(w, &mPlay)) {
    Log("play %s from period %llu position=%llu", PlayName(mPlay),
        static_cast<unsigned long long>(mNextPeriod), static_cast<unsigned long long>(PositionLocked(-1)));
  } else if (v == "notify" && n == 2 && w == "late") {
    mNotifyLate = true;
    Log("notify late");
  } else if (v == "events" && n >= 2) {
    mEventsSignalled = w != "never";
    Log("events %s", mEventsSignalled ? "signalled" : "never");
  } else if (v == "mute" && n == 3 && endpoint >= 0) {
    SetMuteLocked(endpoint, value != 0 ? TRUE : FALSE, nullptr);  // as the user's mixer does
  } else if (v == "volume" && n == 3 && endpoint >= 0) {
    // Clamped first, since SetVolumeLocked refuses values outside 0 to 1: "volume speakers 1.5"
    // sets full volume.
    SetVolumeLocked(endpoint, -1, static_cast<float>(std::min(1.0, std::max(0.0, value))), nullptr);
  } else if (v == "add" && n == 2) {
    const int added = AddLocked(w);
    if (added >= 0) {
      const MixFormat& mix = mEndpoints[added].info.mix;
      Log("added endpoint=%d %u Hz %u channels", added, mix.rate, mix.channels);
    } else {
      Log("unknown command: %s", line.c_str());
    }
  } else if ((v == "unplug" || v == "remove") && n == 2 && endpoint >= 0 && mEndpoints[endpoint].info.present) {
    // Unplugged: a jack or a USB device out. Removed: its driver gone.
    const bool removed = v == "remove";
    // Cleared before the search for a new default below, which must not pick this endpoint again,
    // and before the state is saved.
    mEndpoints[endpoint].info.present = false;
    mEndpoints[endpoint].info.removed = removed;
    InvalidateLocked(endpoint, removed ? "removed" : "unplugged");
    mDevicePending.push_back({DeviceNote::kState, mEndpoints[endpoint].info.id, mEndpoints[endpoint].info.State()});
    if (removed) mDevicePending.push_back({DeviceNote::kRemoved, mEndpoints[endpoint].info.id, 0});
    Log("%s endpoint=%d", removed ? "removed" : "unplugged", endpoint);
    SaveStateLocked();
    if (mDefault == endpoint) {
      // The first present endpoint in index order takes over. With 0 unplugged and 1 already gone
      // it is 2; with none left it stays -1.
      int next = -1;
      for (size_t i = 0; i < mEndpoints.size() && next < 0; ++i) {
        if (mEndpoints[i].info.present) next = static_cast<int>(i);
      }
      SetDefaultLocked(next);
    }
  } else if (v == "default" && n == 2 && endpoint >= 0 && mEndpoints[endpoint].info.present) {
    SetDefaultLocked(endpoint);
  } else if (v == "default" && n == 3 && std::string(third) == "communications" && endpoint >= 0 &&
             mEndpoints[endpoint].info.present) {
    // Calls only (eCommunications); what plays stays where it is.
    mDevicePending.push_back({DeviceNote::kCommunicationsDefault, mEndpoints[endpoint].info.id, 0});
    Log("communications default endpoint=%d", endpoint);
  } else if (v == "convert" && n == 3 && endpoint >= 0 &&
             ParseConversion(third, &mEndpoints[endpoint].info.conversion)) {
    // For the streams initialised from now on.
    Log("convert endpoint=%d %s", endpoint, third);
  } else if (v == "invalidate" && n == 2 && endpoint >= 0) {
    InvalidateLocked(endpoint, "reset");
  } else if (v == "service" && n == 2 && (w == "stop" || w == "start")) {
    // The endpoints and their notifications are another service's: they
    // stay as they are.
    mServiceStopped = w == "stop";
    // Drops the streams of all endpoints. A later "service start" clears the flag only; streams
    // dropped here have to be started again.
    if (mServiceStopped) InvalidateLocked(-1, "service stopped", AUDCLNT_E_SERVICE_NOT_RUNNING);
    Log("service %s", w.c_str());
  } else if (v == "format" && n == 4 && endpoint >= 0) {
    MixFormat mix;
    mix.rate = static_cast<uint32_t>(std::strtoul(third, nullptr, 10));
    mix.mask = LayoutMask(fourth, &mix.channels);
    // The same limits as in ParseEndpoint, checked before the endpoint is touched, so a bad format
    // leaves it as it was.
    if (mix.mask == 0 || mix.rate < 8000 || mix.rate > 384000) {
      Log("unknown command: %s", line.c_str());
      return;
    }
    Endpoint& e = mEndpoints[endpoint];
    e.info.mix = mix;
    // Rebuilt, for example as "speakers@44100/5.1", because the state file stores this text and
    // the new rate and layout are read back from it.
    e.described = e.key + "@" + third + "/" + fourth;
    // The channel count may have changed, so the levels start again at full, one per channel.
    e.levels.assign(mix.channels, 1.0f);
    InvalidateLocked(endpoint, "format");
    SaveStateLocked();
    Log("format endpoint=%d %u Hz %u channels", endpoint, mix.rate, mix.channels);
  } else {
    Log("unknown command: %s", line.c_str());
  }
}

// Every period since the last look: a packet for each started stream unless
// nothing plays; then the event of each event-driven stream that got one.
void Engine::Produce() {
  const int64_t periodTicks = mQpcPerSecond / kPeriodsPerSecond;
  // The number of whole periods since the engine started: at 10 MHz a period is 100000 ticks, so
  // 2350000 ticks give 23.
  const uint64_t now = static_cast<uint64_t>((Qpc() - mQpcStart) / periodTicks);
  if (mStarted.empty()) {
    // While no stream is started the clock is moved along, so a stream started later does not get
    // a packet for every idle period.
    mNextPeriod = now + 1;
    return;
  }
  bool filled = false;
  // Makes up for a late wake-up: with mNextPeriod at 10 and now at 13, each stream gets four
  // periods in this one call.
  for (; mNextPeriod <= now; ++mNextPeriod) {
    // The period goes by without a packet, and the streams' positions stand still.
    if (mPlay == Play::kNothing) continue;
    for (const auto& s : mStarted) Fill(*s, mNextPeriod);
    filled = true;
  }
  if (!filled || !mEventsSignalled) return;
  // One signal per stream for the whole call, even when several packets were queued, so a reader
  // has to empty the queue each time it wakes.
  for (const auto& s : mStarted) {
    if (s->eventDriven && s->event) SetEvent(s->event);
  }
}

void Engine::Fill(Stream& s, uint64_t period) {
  const uint32_t frames = PeriodFrames(s.rate, period);
  // A period is queued whole or not at all. With 480 frames a period and room for 1000, two
  // packets fit (960) and a third is lost. The position still advances, so the next packet queued
  // shows the gap both in its position and by its flag.
  if (s.queuedFrames + frames > s.bufferFrames) {
    s.discontinuity = true;  // the reader is behind: this period is lost
    s.position += frames;
    return;
  }
  // Used for mute and pitch only: the endpoint's volume levels do not change the generated
  // samples.
  const Endpoint& e = mEndpoints[s.endpoint];
  // Such a driver's loopback carries what the muted endpoint outputs: zeros.
  const bool zeros = e.muted && e.mutesLoopback;
  Packet p;
  p.frames = frames;
  p.position = s.position;
  // The counter in 100 ns units. It goes through double because the product in 64-bit integers
  // would overflow after about 25 hours of a 10 MHz counter.
  p.qpc100ns = static_cast<uint64_t>(Qpc() * 10000000.0 / static_cast<double>(mQpcPerSecond));
  p.flags = (mPlay == Play::kSilentFlagged ? AUDCLNT_BUFFERFLAGS_SILENT : 0) |
            (s.discontinuity ? AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY : 0);
  // Cleared once a packet has carried it, so only the first packet after a gap is flagged.
  s.discontinuity = false;
  p.data.assign(static_cast<size_t>(frames) * s.blockAlign, 0);
  // A silent packet's bytes are whatever the buffer held: the tone, not
  // zeros; the flag alone says to take them as silence.
  const uint64_t first = period * s.rate / kPeriodsPerSecond;  // on the engine's clock
  // The sine's argument comes from the period number and not from the stream's position, so
  // streams of one endpoint and rate agree in phase whenever they started, and a lost period does
  // not shift the tone.
  for (uint32_t i = 0; i < frames && !zeros; ++i) {
    const double n = static_cast<double>(first + i);
    uint8_t* frame = p.data.data() + static_cast<size_t>(i) * s.blockAlign;
    for (int c = 0; c < s.channels; ++c) {
      // Each channel has its own tone and level, so swapped or mixed channels can be told apart.
      const int tone = c % 8;
      const float v = static_cast<float>(std::pow(10.0, kToneDbfs[tone] / 20.0) *
                                         std::sin(kTwoPi * kToneHz[tone] * e.pitch * n / s.rate));
      if (s.type == SampleType::kFloat32) {
        std::memcpy(frame + c * 4, &v, 4);
      } else {
        const long q = std::lround(v * 32768.0);
        // A full-scale 1.0 gives 32768, one more than int16 holds, and is cut to 32767; 0.5 gives
        // 16384.
        const int16_t sample = static_cast<int16_t>(std::min(32767L, std::max(-32768L, q)));
        std::memcpy(frame + c * 2, &sample, 2);
      }
    }
  }
  s.position += frames;
  s.queuedFrames += frames;
  s.packets.push_back(std::move(p));
}

// Called without mLock, so a client may ask the engine about endpoints from inside its callback.
// mClientLock is held throughout, so a client must not register or unregister from there.
void Engine::DeliverDevices(std::vector<DeviceNote> notes) {
  if (notes.empty()) return;
  std::lock_guard<std::mutex> hold(mClientLock);
  for (const DeviceNote& note : notes) {
    for (IMMNotificationClient* client : mClients) {
      switch (note.kind) {
        case DeviceNote::kAdded: client->OnDeviceAdded(note.id.c_str()); break;
        case DeviceNote::kState: client->OnDeviceStateChanged(note.id.c_str(), note.state); break;
        case DeviceNote::kRemoved: client->OnDeviceRemoved(note.id.c_str()); break;
        case DeviceNote::kDefault:
          // A change of the default is told once for each role, all three for the same endpoint.
          for (ERole role : {eConsole, eMultimedia, eCommunications}) {
            client->OnDefaultDeviceChanged(eRender, role, note.id.empty() ? nullptr : note.id.c_str());
          }
          break;
        case DeviceNote::kCommunicationsDefault:
          client->OnDefaultDeviceChanged(eRender, eCommunications, note.id.c_str());
          break;
      }
    }
    Log("told %zu clients: %s %s", mClients.size(),
        note.kind == DeviceNote::kAdded   ? "added"
        : note.kind == DeviceNote::kState ? "state"
        : note.kind == DeviceNote::kRemoved ? "removed"
        : note.kind == DeviceNote::kDefault ? "default"
                                            : "communications default",
        Narrow(note.id).c_str());
  }
}

// Each note gets its own call with its own context, but the values are read at delivery: two quick
// changes lead to two calls that may both show the latest state.
void Engine::Deliver(std::vector<Notification> notes) {
  for (const Notification& note : notes) {
    std::vector<IAudioEndpointVolumeCallback*> callbacks;
    // The structure ends in an array of one float; the extra eight leave room for the widest
    // layout, 7.1.
    std::vector<uint8_t> bytes(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + sizeof(float) * 8);
    auto* data = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(bytes.data());
    {
      std::lock_guard<std::mutex> hold(mLock);
      const Endpoint& e = mEndpoints[note.endpoint];
      data->guidEventContext = note.context;
      data->bMuted = e.muted;
      data->fMasterVolume = MasterLocked(e);
      data->nChannels = static_cast<UINT>(e.levels.size());
      for (size_t c = 0; c < e.levels.size(); ++c) data->afChannelVolumes[c] = e.levels[c];
      callbacks = e.callbacks;
      // The copied list and its own references let the callbacks run without mLock and keep them
      // alive if they are unregistered meanwhile. A callback may thus still be called once after
      // its Unregister has returned.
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

// The position of the first started stream on the endpoint, or of the first on any when negative;
// 0 without one. It is used for the log lines.
uint64_t Engine::PositionLocked(int endpoint) const {
  for (const auto& s : mStarted) {
    if (endpoint < 0 || s->endpoint == endpoint) return s->position;
  }
  return 0;
}

// Decides whether a stream may use format f on this mix. With the auto-convert flag any rate from
// 8000 to 384000 Hz and 1 to 8 channels will do; without it both must equal the mix. Either way
// samples are 32-bit float or 16-bit integer, and *type is written only on success.
bool AcceptedFormat(const WAVEFORMATEX& f, const MixFormat& mix, DWORD flags, SampleType* type) {
  if (flags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM) {
    if (f.nSamplesPerSec < 8000 || f.nSamplesPerSec > 384000 || f.nChannels == 0 || f.nChannels > 8) {
      return false;
    }
  } else if (f.nSamplesPerSec != mix.rate || f.nChannels != mix.channels) {
    return false;
  }
  bool isFloat = false;
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    isFloat = true;
  } else if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // Checked before the cast: only with these 22 further bytes (40 - 18) are the extensible
    // fields there to read.
    if (f.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return false;
    const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
    if (IsEqualGUID(ext.SubFormat, kSubtypeFloat)) {
      isFloat = true;
    } else if (!IsEqualGUID(ext.SubFormat, kSubtypePcm)) {
      return false;
    }
    // Refuses padded samples, such as 24 valid bits in a 32-bit container.
    if (ext.Samples.wValidBitsPerSample != f.wBitsPerSample) return false;
    // Without a channel matrixer the speakers are the mix's own.
    if (!(flags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM) && ext.dwChannelMask != 0 &&
        ext.dwChannelMask != mix.mask) {
      return false;
    }
  } else if (f.wFormatTag != WAVE_FORMAT_PCM) {
    return false;
  }
  if (isFloat ? f.wBitsPerSample != 32 : f.wBitsPerSample != 16) return false;
  // The derived fields have to agree with the others: stereo float at 48000 Hz needs a block of 2
  // * 32 / 8 = 8 bytes and 8 * 48000 = 384000 bytes a second.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
      f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec) {
    return false;
  }
  *type = isFloat ? SampleType::kFloat32 : SampleType::kInt16;
  return true;
}

// Describes the mix as extensible 32-bit float, a form AcceptedFormat takes for the same mix. The
// caller owns the block and frees it with CoTaskMemFree; null when there is no memory.
WAVEFORMATEX* NewMixFormat(const MixFormat& mix) {
  auto* ext = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
  if (!ext) return nullptr;
  *ext = {};
  ext->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  ext->Format.nChannels = mix.channels;
  ext->Format.nSamplesPerSec = mix.rate;
  ext->Format.wBitsPerSample = 32;
  ext->Format.nBlockAlign = static_cast<WORD>(mix.channels * 4);
  ext->Format.nAvgBytesPerSec = mix.rate * mix.channels * 4;
  ext->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  ext->Samples.wValidBitsPerSample = 32;
  ext->dwChannelMask = mix.mask;
  ext->SubFormat = kSubtypeFloat;
  return &ext->Format;
}

// Looks up a layout's speaker mask and its channel count. An unknown name gives 0 for both, which
// callers treat as malformed.
uint32_t LayoutMask(const std::string& layout, uint16_t* channels) {
  const struct {
    const char* name;
    uint32_t mask;
  } kLayouts[] = {
      {"mono", SPEAKER_FRONT_CENTER},
      {"stereo", SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT},
      {"quad", SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT},
      {"5.1", SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
                  SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT},
      {"6.1", SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
                  SPEAKER_BACK_CENTER | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT},
      {"7.1", SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
                  SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT},
  };
  for (const auto& l : kLayouts) {
    if (layout == l.name) {
      uint16_t n = 0;
      // Each step clears the lowest set bit, so n counts the speakers: the six bits of "5.1" give
      // 6 channels.
      for (uint32_t m = l.mask; m; m &= m - 1) ++n;
      *channels = n;
      return l.mask;
    }
  }
  *channels = 0;
  return 0;
}

}  // namespace standin

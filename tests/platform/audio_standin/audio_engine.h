// The stand-in's audio engine: its render endpoints with their volume
// controls, and the loopback streams it fills period by period from what
// plays (standin_signal.h).
#ifndef TESTS_PLATFORM_AUDIO_STANDIN_AUDIO_ENGINE_H_
#define TESTS_PLATFORM_AUDIO_STANDIN_AUDIO_ENGINE_H_

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

enum class Play { kTone, kSilentFlagged, kNothing };
enum class SampleType { kFloat32, kInt16 };
// What the engine's converter offers (AUTOCONVERTPCM, SRC_DEFAULT_QUALITY):
// both flags; the first only (E_INVALIDARG for the quality flag); neither
// (E_INVALIDARG for either, a system that knows no such flag); both flags
// known but no conversion made (AUDCLNT_E_UNSUPPORTED_FORMAT for any format
// but the mix's rate and channels).
enum class Conversion { kWithQuality, kBasic, kNone, kRefused };

// One packet in a loopback stream's buffer.
struct Packet {
  std::vector<uint8_t> data;
  uint32_t frames = 0;
  DWORD flags = 0;
  uint64_t position = 0;  // of its first frame, counted from the stream's start
  uint64_t qpc100ns = 0;  // when it was captured, in 100 ns units
};

// One initialised loopback stream, shared by its IAudioClient, its
// IAudioCaptureClient and (while started) the engine. Guarded by the
// engine's lock.
struct Stream {
  int endpoint = 0;
  SampleType type = SampleType::kFloat32;
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint32_t blockAlign = 0;
  uint32_t bufferFrames = 0;
  bool eventDriven = false;
  HANDLE event = nullptr;  // the client's; not owned
  bool started = false;
  std::deque<Packet> packets;
  uint32_t queuedFrames = 0;
  bool held = false;  // the front packet was handed out by GetBuffer
  bool discontinuity = false;  // a packet was lost: flag the next
  uint64_t position = 0;  // frames received since the start
  // Its endpoint went or was reset (AUDCLNT_E_DEVICE_INVALIDATED), or the
  // audio service stopped (AUDCLNT_E_SERVICE_NOT_RUNNING): every call
  // fails with it from now on.
  HRESULT failure = S_OK;
};

// An endpoint's mix format.
struct MixFormat {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint32_t mask = 0;
};

struct EndpointInfo {
  std::wstring id;
  std::wstring name;
  MixFormat mix;
  Conversion conversion = Conversion::kWithQuality;
  bool present = true;
  bool removed = false;  // when not present: its driver gone, not unplugged

  DWORD State() const {
    return present ? DEVICE_STATE_ACTIVE : removed ? DEVICE_STATE_NOTPRESENT : DEVICE_STATE_UNPLUGGED;
  }
};

// The process's engine, made when the first stand-in object is. Its thread
// fills started streams every period, applies the control file's commands
// and calls the volume callbacks. Every method may be called on any thread.
class Engine {
 public:
  static Engine& Get();

  // Every endpoint there has been (an unplugged one keeps its index).
  std::vector<EndpointInfo> Endpoints();
  EndpointInfo Info(int endpoint);
  // -1 when no endpoint is present. After "notify late", the endpoint
  // changes held since are told here, on the asker's thread, once the
  // answer is taken: as Windows' notifications, told on a thread of their
  // own, may come after the change shows.
  int DefaultEndpoint();
  // The audio service is stopped ("service stop"): streams can be neither
  // made nor used; the endpoints, kept by another service, stay.
  bool ServiceStopped();
  // The peak the endpoint's meter reads per channel (before its volume).
  std::vector<float> Peaks(int endpoint);

  // Notification clients, told of endpoint changes on the engine's thread;
  // Unregister waits for a notification under way.
  HRESULT RegisterClient(IMMNotificationClient* client);
  HRESULT UnregisterClient(IMMNotificationClient* client);

  void StartStream(const std::shared_ptr<Stream>& stream);
  void StopStream(const std::shared_ptr<Stream>& stream);
  std::mutex& Lock() { return mLock; }

  // Volume controls of an endpoint. The setters return S_FALSE when nothing
  // changed; a change is notified to every registered callback, on the
  // engine's thread, with the caller's context GUID.
  HRESULT SetMute(int endpoint, BOOL muted, const GUID* context);
  BOOL Muted(int endpoint);
  HRESULT SetVolume(int endpoint, int channel, float scalar, const GUID* context);  // -1: master
  float Volume(int endpoint, int channel);
  HRESULT Register(int endpoint, IAudioEndpointVolumeCallback* callback);
  HRESULT Unregister(int endpoint, IAudioEndpointVolumeCallback* callback);

  void Log(const char* format, ...);

 private:
  struct Endpoint {
    EndpointInfo info;
    std::string key;  // its name in commands
    std::string described;  // as added: what the state file keeps
    bool mutesLoopback = false;
    double pitch = 1.0;  // its tones' frequencies times this
    BOOL muted = FALSE;
    std::vector<float> levels;  // per channel
    std::vector<IAudioEndpointVolumeCallback*> callbacks;  // referenced
  };
  struct Notification {
    int endpoint;
    GUID context;
  };
  // A change of endpoints for the notification clients.
  struct DeviceNote {
    enum Kind { kAdded, kState, kRemoved, kDefault, kCommunicationsDefault } kind;
    std::wstring id;  // empty: no default any more
    DWORD state = 0;
  };
  struct HandleCloser {
    void operator()(HANDLE h) const {
      if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  };
  using ScopedHandle = std::unique_ptr<void, HandleCloser>;

  Engine();
  static DWORD WINAPI ThreadMain(void* self);
  void Run();
  void ReadControl();
  void Apply(const std::string& line);
  void Produce();
  void Fill(Stream& stream, uint64_t period);
  void Deliver(std::vector<Notification> notes);
  void DeliverDevices(std::vector<DeviceNote> notes);
  int FindLocked(const std::string& key) const;
  // Adds (or plugs back) an endpoint from its description; its index or -1.
  int AddLocked(const std::string& described);
  void InvalidateLocked(int endpoint, const char* why, HRESULT failure = AUDCLNT_E_DEVICE_INVALIDATED);
  // The state file: the endpoints as the last process left them, read at
  // the start in place of the environment's, and written at each change.
  bool LoadStateLocked();
  void SaveStateLocked();
  void SetDefaultLocked(int endpoint);
  float MasterLocked(const Endpoint& e) const;
  // Frames the first started stream (of the endpoint; -1 any) has received:
  // logged with each change, so that a reader can tell which of its frames
  // came before it.
  uint64_t PositionLocked(int endpoint) const;
  HRESULT SetMuteLocked(int endpoint, BOOL muted, const GUID* context);
  HRESULT SetVolumeLocked(int endpoint, int channel, float scalar, const GUID* context);

  std::mutex mLock;
  std::vector<Endpoint> mEndpoints;
  std::vector<std::shared_ptr<Stream>> mStarted;
  std::vector<Notification> mPending;
  std::vector<DeviceNote> mDevicePending;
  int mDefault = 0;
  std::vector<IMMNotificationClient*> mClients;  // referenced
  std::mutex mClientLock;  // held while clients are told, and to change them
  Play mPlay = Play::kTone;
  Conversion mConversion = Conversion::kWithQuality;  // of endpoints that name none
  bool mEventsSignalled = true;
  bool mServiceStopped = false;
  bool mNotifyLate = false;  // endpoint changes held for the next DefaultEndpoint()
  std::wstring mStatePath;
  int64_t mQpcStart = 0;
  int64_t mQpcPerSecond = 1;
  uint64_t mNextPeriod = 0;  // the first period not yet produced
  std::wstring mControlPath;
  ScopedHandle mControl;
  uint64_t mControlRead = 0;
  std::string mControlLine;
  ScopedHandle mLogFile;
  std::mutex mLogLock;
  ScopedHandle mWake;  // auto reset: a stream started or a notification waits
  ScopedHandle mThread;  // runs until the process ends
};

// A format the engine takes for a loopback stream of a mix: the mix's rate
// and channels (and speakers, when both name them) as 32-bit float or
// 16-bit integer samples (the engine converts sample types, not rates or
// channel counts); with AUTOCONVERTPCM in flags any rate from 8 to 384 kHz
// and 1 to 8 channels. False otherwise.
bool AcceptedFormat(const WAVEFORMATEX& format, const MixFormat& mix, DWORD flags, SampleType* type);

// The mix format, allocated with CoTaskMemAlloc.
WAVEFORMATEX* NewMixFormat(const MixFormat& mix);

// The speakers of a layout's name ("mono", "stereo", "quad", "5.1", "7.1"),
// 0 for another name; *channels gets their count.
uint32_t LayoutMask(const std::string& layout, uint16_t* channels);

}  // namespace standin

#endif  // TESTS_PLATFORM_AUDIO_STANDIN_AUDIO_ENGINE_H_

// The stand-in's audio engine: its render endpoints with their volume
// controls, and the loopback streams it fills period by period from what
// plays (standin_signal.h).
#ifndef TESTS_PLATFORM_AUDIO_STANDIN_AUDIO_ENGINE_H_
#define TESTS_PLATFORM_AUDIO_STANDIN_AUDIO_ENGINE_H_

#include <windows.h>
#include <endpointvolume.h>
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
};

struct EndpointInfo {
  std::wstring id;
  std::wstring name;
};

// The process's engine, made when the first stand-in object is. Its thread
// fills started streams every period, applies the control file's commands
// and calls the volume callbacks. Every method may be called on any thread.
class Engine {
 public:
  static Engine& Get();

  std::vector<EndpointInfo> Endpoints();
  int DefaultEndpoint() const { return 0; }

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
    BOOL muted = FALSE;
    float channels[2] = {1.0f, 1.0f};
    std::vector<IAudioEndpointVolumeCallback*> callbacks;  // referenced
  };
  struct Notification {
    int endpoint;
    GUID context;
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
  Play mPlay = Play::kTone;
  bool mEventsSignalled = true;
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

// A format the engine takes for a loopback stream of its mix: the mix's rate
// and channels as 32-bit float or 16-bit integer samples (the engine
// converts sample types, not rates or channel counts). False otherwise.
bool AcceptedFormat(const WAVEFORMATEX& format, SampleType* type);

// The mix format, allocated with CoTaskMemAlloc.
WAVEFORMATEX* NewMixFormat();

}  // namespace standin

#endif  // TESTS_PLATFORM_AUDIO_STANDIN_AUDIO_ENGINE_H_

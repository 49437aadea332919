// A loopback capture run against the audio stand-in (tests/platform/
// audio_standin), which with-audio-standin.sh put in this test's prefix:
// its configuration, its control file and log, an endpoint's own COM
// objects as another program sees them, and the decoded sound the caster
// sent.
#ifndef TESTS_ENGINE_MEDIA_LOOPBACK_STANDIN_SESSION_H_
#define TESTS_ENGINE_MEDIA_LOOPBACK_STANDIN_SESSION_H_

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct StandInConfig {
  const wchar_t* endpoints = L"speakers,zade";
  const wchar_t* play = L"tone";
  const wchar_t* events = L"signalled";
  const wchar_t* convert = L"quality";
};

// Sets the stand-in's environment before anything in this process loads it
// (one configuration per process: the tests run one a process).
class StandInSession {
 public:
  explicit StandInSession(const StandInConfig& config);
  ~StandInSession();
  StandInSession(const StandInSession&) = delete;
  StandInSession& operator=(const StandInSession&) = delete;

  // Appends a command line to the control file.
  void Command(const std::string& line);
  // The log so far; waits (bounded) until a line containing text is there.
  std::string Log();
  bool WaitLog(const std::string& text, DWORD limitMs = 30000);

  // The endpoint whose friendly name contains name, as any program finds it.
  Microsoft::WRL::ComPtr<IMMDevice> Endpoint(const wchar_t* name);
  Microsoft::WRL::ComPtr<IAudioEndpointVolume> Volume(const wchar_t* name);

 private:
  std::wstring mFolder;
  std::wstring mControl;
  std::wstring mLog;
  bool mComInitialised = false;
};

// One stream of this test's own on a render endpoint, in the mix format:
// what a second program capturing the same endpoint gets.
class OwnLoopback {
 public:
  OwnLoopback(IMMDevice* device, bool eventDriven);
  ~OwnLoopback();
  OwnLoopback(const OwnLoopback&) = delete;
  OwnLoopback& operator=(const OwnLoopback&) = delete;

  bool ok() const { return mOk; }
  HANDLE Event() const { return mEvent; }
  // Takes every packet waiting; their frame count.
  uint32_t Drain();
  // Waits (polling, bounded) until frames more frames have been drained.
  bool WaitFrames(uint64_t frames, DWORD limitMs = 30000);

 private:
  Microsoft::WRL::ComPtr<IAudioClient> mClient;
  Microsoft::WRL::ComPtr<IAudioCaptureClient> mCapture;
  HANDLE mEvent = nullptr;
  bool mOk = false;
};

// The ADTS frames decoded (interleaved 16-bit stereo) by the program's own
// AAC decoder; empty when one does not decode.
std::vector<int16_t> DecodeStereo(const std::vector<std::vector<uint8_t>>& frames);

// Of one channel of interleaved stereo, from frame `from`, `count` frames:
// the frequency read from zero crossings (Hz), a tone's peak level against
// full scale at hz (dBFS, its Fourier coefficient), and the level of
// everything there as a sine's peak would read (dBFS, RMS + 3.01 dB).
double ZeroCrossingHz(const std::vector<int16_t>& pcm, int channel, size_t from, size_t count);
double ToneDbfs(const std::vector<int16_t>& pcm, int channel, double hz, size_t from, size_t count);
double LevelDbfs(const std::vector<int16_t>& pcm, int channel, size_t from, size_t count);

}  // namespace test

#endif  // TESTS_ENGINE_MEDIA_LOOPBACK_STANDIN_SESSION_H_

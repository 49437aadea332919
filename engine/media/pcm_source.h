#ifndef ENGINE_MEDIA_PCM_SOURCE_H_
#define ENGINE_MEDIA_PCM_SOURCE_H_

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

class CVolumeCallback;

// Where the loopback capture takes its 16-bit PCM from: the system's render
// endpoint through WASAPI on Windows (WasapiLoopbackSource), or a generator
// where the platform has no loopback (SinePcmSource). Used by the audio
// thread only, between Open and Close.
class PcmSource {
 public:
  virtual ~PcmSource() = default;

  // Prepares the capture. On a muting-aware endpoint the source registers
  // volumeCallback for mute notifications. False: no capture this run.
  virtual bool Open(CVolumeCallback* volumeCallback) = 0;
  // Interleaved 16-bit PCM; valid between a successful Open and Close.
  virtual const WAVEFORMATEX& Format() const = 0;
  // Signalled when packets may be waiting; null when the source is polled.
  virtual HANDLE SamplesEvent() const = 0;
  // Signalled when the endpoint to capture may have changed (another default
  // playback device, the captured one gone): the capture closes the source
  // and opens it again. Null for a source that never changes.
  virtual HANDLE ChangeEvent() const { return nullptr; }
  // The last Open failed for want of an endpoint (none there, or it went
  // while being opened): the capture waits for ChangeEvent rather than
  // giving up.
  virtual bool AwaitsEndpoint() const { return false; }
  // Upper bound of one wait for SamplesEvent, in milliseconds.
  virtual DWORD WaitMs() const = 0;
  // The next captured packet: > 0 frames with *data set (valid until
  // ReleasePacket), 0 none waiting, -1 the capture failed (the capture
  // closes the source and opens it again, a bounded number of times).
  virtual int32_t NextPacket(const uint8_t** data) = 0;
  virtual void ReleasePacket(uint32_t frames) = 0;
  // Undoes Open (restores what it changed, such as the speakers' mute); the
  // source may be opened again after it.
  virtual void Close() = 0;

  // The capture runs on the product's own endpoint ("ZADE-Media"), whose mute
  // switch decides whether its sound is cast.
  virtual bool UsesZadeEndpoint() const = 0;
  // Mute state of that endpoint when the capture began.
  virtual bool ZadeWasMuted() const = 0;
};

#endif  // ENGINE_MEDIA_PCM_SOURCE_H_

#ifndef ENGINE_MEDIA_H264_ENCODER_H_
#define ENGINE_MEDIA_H264_ENCODER_H_

#include <cstdint>
#include <memory>

// The parameter set the encoder works with, as plain numbers, so callers and
// tests can read it without x264's header.
struct H264EncoderSettings {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fpsNum = 0;
  int32_t fpsDen = 0;
  int32_t timebaseNum = 0;
  int32_t timebaseDen = 0;
  int32_t keyintMax = 0;
  int32_t threads = 0;
  int32_t rcMethod = 0;       // x264's X264_RC_* value
  int32_t bitrate = 0;        // kbit/s
  int32_t vbvMaxBitrate = 0;  // kbit/s
  int32_t vbvBufferSize = 0;  // kbit
  int32_t qpConstant = 0;
  int32_t qpMin = 0;
  int32_t qpMax = 0;
  int32_t qpStep = 0;
  int32_t bframes = 0;
  bool cabac = false;
  bool transform8x8 = false;
  bool repeatHeaders = false;
};

// One x264 instance for the casting picture stream: I420 in, all NAL units of
// a picture joined (Annex B) out.
//
// Threading: used by one thread at a time (the capture's feed thread; Close
// also from the record thread once the capture has ended); no locking.
//
// The setters change only the kept parameter set. The owner then applies them
// to the running encoder: Reopen() after a size or quality-mode change,
// Reconfigure() after a frame-rate change.
class H264Encoder {
 public:
  H264Encoder();
  virtual ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // 0 ok, -1 failure. A failed Open keeps the parameter set; Close before
  // trying again.
  int Open(int32_t width, int32_t height, int32_t fps);
  // i420 may be null: the planes of the previous call are encoded again (not
  // after a size change, which forgets them). Returns the joined NAL units,
  // owned by the encoder and valid until the next Encode or Close, followed by
  // at least 64 zero bytes; null when nothing was produced. *size is always set
  // (0 with null).
  const uint8_t* Encode(const uint8_t* i420, int32_t* size);
  void SetSize(int32_t width, int32_t height);
  void SetFps(int32_t fps);
  void SetQualityMode(int32_t mode);
  void Close();

  // Replaces the x264 instance with one opened from the kept parameter set.
  // 0 ok; -1 failure, after which IsOpen() is false and Encode returns null
  // until a later Reopen or Open succeeds.
  int Reopen();
  // Hands the kept parameter set to the running instance; when x264 refuses
  // it, reopens. 0 reconfigured, 1 reopened, -1 failure (as Reopen).
  // x264 takes rate-control changes this way (bitrate, cap and buffer) but
  // keeps the frame rate and key interval it was opened with until the next
  // reopen; a reconfiguration never starts a new key picture.
  int Reconfigure();

  // An x264 instance is open and Encode can produce pictures.
  bool IsOpen() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // Frames per second of the kept parameters (fps_num / fps_den), 0 closed.
  int32_t GetFps() const;
  int32_t GetQualityMode() const { return mQualityMode; }
  // The kept parameter set; all zero when closed.
  H264EncoderSettings GetSettings() const;
  // What the open x264 instance actually runs with, after its own checks
  // (for example a rate cap without a buffer size reads back as 0). False when
  // no instance is open.
  bool GetActiveSettings(H264EncoderSettings* out) const;

  // Milliseconds of data at the capped rate that the VBV buffer holds: bounds
  // how far one picture (a key picture above all) may overshoot the rate.
  static constexpr int32_t kVbvBufferMs = 500;

 private:
  struct Context;
  std::unique_ptr<Context> mContext;  // null when closed
  int32_t mQualityMode = 0;           // 0 normal, 1 high quality
};

#endif  // ENGINE_MEDIA_H264_ENCODER_H_

#ifndef TESTS_SUPPORT_MEDIA_BARE_X264_ENCODER_H_
#define TESTS_SUPPORT_MEDIA_BARE_X264_ENCODER_H_

#include <cstdint>
#include <memory>

// x264 with exactly H264Encoder's parameter set and nothing around it (no
// joining of NAL units, no buffers of ours): the floor a benchmark measures
// the casting pipeline against.
class BareX264Encoder {
 public:
  BareX264Encoder();
  ~BareX264Encoder();
  BareX264Encoder(const BareX264Encoder&) = delete;
  BareX264Encoder& operator=(const BareX264Encoder&) = delete;

  // As H264Encoder::Open followed by SetQualityMode(qualityMode) before the
  // instance is opened. False on failure.
  bool Open(int32_t width, int32_t height, int32_t fps, int32_t qualityMode);
  // Encodes one I420 picture (layout as H264Encoder); returns the bytes x264
  // produced, -1 on failure.
  int32_t Encode(const uint8_t* i420);
  void Close();

 private:
  struct State;
  std::unique_ptr<State> mState;  // null when closed
};

#endif  // TESTS_SUPPORT_MEDIA_BARE_X264_ENCODER_H_

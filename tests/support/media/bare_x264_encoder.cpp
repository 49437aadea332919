#include "tests/support/media/bare_x264_encoder.h"

#include "engine/media/x264_param_set.h"

struct BareX264Encoder::State {
  ~State() {
    if (handle) x264_encoder_close(handle);
  }
  x264_param_t param{};
  x264_t* handle = nullptr;
  x264_picture_t picIn{};
  x264_picture_t picOut{};
  int32_t ySize = 0;
  int32_t vOffset = 0;
};

BareX264Encoder::BareX264Encoder() = default;

BareX264Encoder::~BareX264Encoder() { Close(); }

bool BareX264Encoder::Open(int32_t width, int32_t height, int32_t fps,
                           int32_t qualityMode) {
  Close();
  mState = std::make_unique<State>();
  State& s = *mState;
  if (!X264FillCastingParams(&s.param, width, height, fps)) return false;
  if (qualityMode != 0) X264ApplyQualityMode(&s.param, qualityMode);
  x264_picture_init(&s.picIn);
  x264_picture_init(&s.picOut);
  const int32_t chromaWidth = (width + 1) / 2;
  s.picIn.img.i_csp = X264_CSP_I420;
  s.picIn.img.i_plane = 3;
  s.picIn.img.i_stride[0] = width;
  s.picIn.img.i_stride[1] = chromaWidth;
  s.picIn.img.i_stride[2] = chromaWidth;
  s.ySize = width * height;
  s.vOffset = s.ySize + chromaWidth * ((height + 1) / 2);
  s.handle = x264_encoder_open(&s.param);
  return s.handle != nullptr;
}

int32_t BareX264Encoder::Encode(const uint8_t* i420) {
  if (!mState || !mState->handle || !i420) return -1;
  State& s = *mState;
  uint8_t* base = const_cast<uint8_t*>(i420);
  s.picIn.img.plane[0] = base;
  s.picIn.img.plane[1] = base + s.ySize;
  s.picIn.img.plane[2] = base + s.vOffset;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  const int bytes =
      x264_encoder_encode(s.handle, &nals, &nalCount, &s.picIn, &s.picOut);
  s.picIn.i_pts += 1;
  return bytes < 0 ? -1 : bytes;
}

void BareX264Encoder::Close() { mState.reset(); }

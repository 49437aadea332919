/*
 * Encodes I420 pictures through one x264 instance and hands back each picture's NAL units as a
 * single block. Context ties together the parameter set, the instance and the output buffer, so
 * the setters can edit parameters while the instance runs on with its own until Reopen or
 * Reconfigure. Encode borrows the caller's planes but copies the result, which makes input
 * lifetime the caller's concern and output lifetime this object's.
 */
#include "engine/media/h264_encoder.h"

#include <cstring>
#include <vector>

#include "base/log.h"
#include "engine/media/x264_param_set.h"

struct H264Encoder::Context {
  x264_param_t param{};
  x264_nal_t* nals = nullptr;
  x264_t* handle = nullptr;  // null before an open succeeded
  x264_picture_t picIn{};
  x264_picture_t picOut{};
  int nalCount = 0;
  // Joined NAL payloads of the last encode; its size is the capacity.
  std::vector<uint8_t> outBuffer;
  int32_t ySize = 0;
  int32_t vOffset = 0;  // start of the V plane
  // picIn's planes point into the caller's last picture.
  bool havePlanes = false;

  // picIn's planes belong to the caller and the NAL units to x264, so closing the handle is the
  // only release needed; x264_picture_clean would free the caller's memory.
  ~Context() {
    if (handle) x264_encoder_close(handle);
  }
};

namespace {

// Zero bytes kept behind the data: parsers downstream may read ahead.
constexpr size_t kPadding = 64;

}  // namespace

// Defined here, where Context is complete, because unique_ptr needs the full type to destroy it.
H264Encoder::H264Encoder() = default;

H264Encoder::~H264Encoder() { Close(); }

int H264Encoder::Open(int32_t width, int32_t height, int32_t fps) {
  Close();
  mContext = std::make_unique<Context>();
  Context& c = *mContext;
  x264_picture_init(&c.picIn);
  x264_picture_init(&c.picOut);
  if (!X264FillCastingParams(&c.param, width, height, fps)) {
    LogPrintf("x264_encoder_open() error!\n");
    return -1;
  }
  c.picIn.i_pts = 0;
  c.picIn.img.i_csp = X264_CSP_I420;
  c.picIn.img.i_plane = 3;
  c.picIn.i_type = X264_TYPE_AUTO;
  // Must follow x264_picture_init, which would wipe the strides, and precede the open, which reads
  // the size from param.
  SetSize(width, height);
  mQualityMode = 0;
  c.handle = x264_encoder_open(&c.param);
  if (!c.handle) {
    LogPrintf("x264_encoder_open() error!\n");
    return -1;
  }
  return 0;
}

const uint8_t* H264Encoder::Encode(const uint8_t* i420, int32_t* size) {
  *size = 0;
  if (!mContext) return nullptr;
  Context& c = *mContext;
  // Only pointers are kept, so the caller's buffer must outlive any later call with null. They are
  // recorded even without an instance, ready for a later Reopen.
  if (i420) {
    uint8_t* base = const_cast<uint8_t*>(i420);
    c.picIn.img.plane[0] = base;
    c.picIn.img.plane[1] = base + c.ySize;
    c.picIn.img.plane[2] = base + c.vOffset;
    c.havePlanes = true;
  }
  if (!c.handle) {
    LogPrintf("func:%s,x4->pHandle是NULL\n", "H264Encoder::Encode");
    return nullptr;
  }
  if (!c.havePlanes) return nullptr;
  const int ret =
      x264_encoder_encode(c.handle, &c.nals, &c.nalCount, &c.picIn, &c.picOut);
  if (ret < 0) {
    LogPrintf("x264_encoder_encode ret=%d\n", ret);
    return nullptr;
  }
  // Advances only after a successful call, and runs on across Reopen; Open restarts it at 0.
  c.picIn.i_pts += 1;

  size_t total = 0;
  for (int i = 0; i < c.nalCount; ++i) total += c.nals[i].i_payload;
  if (total == 0) return nullptr;
  // Growth leaves about a sixteenth spare: 16000 bytes allocate 16000 + 96 + 1004 = 17100, enough
  // for pictures up to 17036 bytes. A reused buffer may hold older data behind the new end, hence
  // the clearing.
  if (total + kPadding > c.outBuffer.size()) {
    c.outBuffer.assign(total + 96 + ((total + kPadding) >> 4), 0);
  } else {
    std::memset(c.outBuffer.data() + total, 0, kPadding);
  }
  uint8_t* out = c.outBuffer.data();
  for (int i = 0; i < c.nalCount; ++i) {
    std::memcpy(out, c.nals[i].p_payload, c.nals[i].i_payload);
    out += c.nals[i].i_payload;
  }
  *size = static_cast<int32_t>(total);
  return c.outBuffer.data();
}

void H264Encoder::SetSize(int32_t width, int32_t height) {
  if (!mContext) return;
  Context& c = *mContext;
  X264ApplySize(&c.param, width, height);
  // Odd sizes round chroma up: 5 x 3 gives chroma width 3, U at 15 and V at 15 + 3 * 2 = 21.
  const int32_t chromaWidth = (width + 1) / 2;
  c.picIn.img.i_stride[0] = width;
  c.picIn.img.i_stride[1] = chromaWidth;
  c.picIn.img.i_stride[2] = chromaWidth;
  c.ySize = width * height;
  c.vOffset = c.ySize + chromaWidth * ((height + 1) / 2);
  // The previous picture was laid out for the old size: encoding it again
  // with the new strides would read past its end.
  c.havePlanes = false;
  c.picIn.img.plane[0] = c.picIn.img.plane[1] = c.picIn.img.plane[2] = nullptr;
}

void H264Encoder::SetFps(int32_t fps) {
  if (!mContext || fps <= 0) return;
  X264ApplyFps(&mContext->param, fps);
}

void H264Encoder::SetQualityMode(int32_t mode) {
  mQualityMode = mode;
  if (!mContext) return;
  X264ApplyQualityMode(&mContext->param, mode);
}

void H264Encoder::Close() { mContext.reset(); }

int H264Encoder::Reopen() {
  if (!mContext) return -1;
  Context& c = *mContext;
  // The old instance is closed first, so a failed open leaves none running.
  if (c.handle) {
    x264_encoder_close(c.handle);
    c.handle = nullptr;
  }
  c.handle = x264_encoder_open(&c.param);
  if (!c.handle) {
    LogPrintf("x264_encoder_open() error!\n");
    return -1;
  }
  return 0;
}

int H264Encoder::Reconfigure() {
  // Without an instance there is nothing to reconfigure, so the kept parameters are opened
  // instead; with no context this yields -1.
  if (!IsOpen()) return Reopen() == 0 ? 1 : -1;
  if (x264_encoder_reconfig(mContext->handle, &mContext->param) == 0) return 0;
  return Reopen() == 0 ? 1 : -1;
}

bool H264Encoder::IsOpen() const { return mContext && mContext->handle; }

int32_t H264Encoder::GetWidth() const {
  return mContext ? mContext->param.i_width : 0;
}

int32_t H264Encoder::GetHeight() const {
  return mContext ? mContext->param.i_height : 0;
}

int32_t H264Encoder::GetFps() const {
  if (!mContext || mContext->param.i_fps_den == 0) return 0;
  // Integer division drops the fraction: 30000 / 1001 reads as 29.
  return static_cast<int32_t>(mContext->param.i_fps_num /
                              mContext->param.i_fps_den);
}

H264EncoderSettings H264Encoder::GetSettings() const {
  return mContext ? X264ReadSettings(mContext->param) : H264EncoderSettings{};
}

bool H264Encoder::GetActiveSettings(H264EncoderSettings* out) const {
  if (!IsOpen()) return false;
  x264_param_t active{};
  x264_encoder_parameters(mContext->handle, &active);
  *out = X264ReadSettings(active);
  return true;
}

// x264 lives in this file only: its header and the sender's decoder header
// must never meet in one translation unit.
#include "tests/support/fake_reverse_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <x264.h>

#include "tests/support/fake_receiver.h"

namespace fake {

namespace {

constexpr Rgb kPalette[kPatternColours] = {
    {0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
    {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255},
};

// BT.601, limited range: what a receiver's encoder is fed.
uint8_t ToY(const Rgb& c) { return static_cast<uint8_t>(16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8)); }
uint8_t ToU(const Rgb& c) {
  return static_cast<uint8_t>(128 + ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8));
}
uint8_t ToV(const Rgb& c) {
  return static_cast<uint8_t>(128 + ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8));
}

uint8_t Clamp255(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5))); }

int CellColour(int x, int y, int width, int height, int picture) {
  const int column = std::min(kPatternColumns - 1, x * kPatternColumns / width);
  const int row = std::min(kPatternRows - 1, y * kPatternRows / height);
  return PatternColourIndex(column, row, picture);
}

}  // namespace

Rgb PatternColour(int index) { return kPalette[((index % kPatternColours) + kPatternColours) % kPatternColours]; }

int PatternColourIndex(int column, int row, int picture) {
  return (row * kPatternColumns + column + picture) % kPatternColours;
}

Bytes PatternPicture(int width, int height, int picture) {
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  Bytes out(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch);
  uint8_t* y = out.data();
  uint8_t* u = y + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      y[static_cast<size_t>(row) * width + col] = ToY(PatternColour(CellColour(col, row, width, height, picture)));
    }
  }
  for (int row = 0; row < ch; ++row) {
    for (int col = 0; col < cw; ++col) {
      const Rgb c = PatternColour(CellColour(col * 2, row * 2, width, height, picture));
      u[static_cast<size_t>(row) * cw + col] = ToU(c);
      v[static_cast<size_t>(row) * cw + col] = ToV(c);
    }
  }
  return out;
}

Rgb I420PixelRgb(const uint8_t* i420, int width, int height, int x, int y) {
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  const uint8_t* u = i420 + static_cast<size_t>(width) * height;
  const uint8_t* v = u + static_cast<size_t>(cw) * ch;
  const double Y = 1.164 * (i420[static_cast<size_t>(y) * width + x] - 16);
  const double U = u[static_cast<size_t>(y / 2) * cw + x / 2] - 128;
  const double V = v[static_cast<size_t>(y / 2) * cw + x / 2] - 128;
  return {Clamp255(Y + 1.596 * V), Clamp255(Y - 0.392 * U - 0.813 * V), Clamp255(Y + 2.017 * U)};
}

int ReadPatternNumberI420(const uint8_t* i420, int width, int height) {
  return ReadPatternNumber(width, height, [&](int x, int y) {
    return I420PixelRgb(i420, width, height, x, y);
  });
}

double LumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height) {
  double sum = 0;
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * n / sum);
}

struct ReverseStreamEncoder::State {
  x264_t* encoder = nullptr;
  x264_picture_t input{};
  int64_t pts = 0;
};

ReverseStreamEncoder::ReverseStreamEncoder(const Options& options)
    : mState(std::make_unique<State>()), mOptions(options) {
  x264_param_t param;
  if (x264_param_default_preset(&param, "veryfast", "zerolatency") < 0) return;
  param.i_width = options.width;
  param.i_height = options.height;
  param.i_csp = X264_CSP_I420;
  param.i_fps_num = static_cast<uint32_t>(options.fps);
  param.i_fps_den = 1;
  param.i_keyint_max = options.keyint;
  param.i_keyint_min = options.keyint;
  param.i_threads = 1;
  param.b_sliced_threads = 0;
  param.b_repeat_headers = 1;
  param.b_annexb = 1;
  param.rc.i_rc_method = X264_RC_CRF;
  param.rc.f_rf_constant = 18;
  param.i_log_level = X264_LOG_NONE;
  if (x264_param_apply_profile(&param, options.highProfile ? "high" : "baseline") < 0) return;
  mState->encoder = x264_encoder_open(&param);
  x264_picture_init(&mState->input);
  mState->input.img.i_csp = X264_CSP_I420;
  mState->input.img.i_plane = 3;
}

ReverseStreamEncoder::~ReverseStreamEncoder() {
  if (mState->encoder) x264_encoder_close(mState->encoder);
}

bool ReverseStreamEncoder::ok() const { return mState->encoder != nullptr; }

std::vector<Bytes> ReverseStreamEncoder::EncodePattern(int index) {
  return Encode(PatternPicture(mOptions.width, mOptions.height, index));
}

std::vector<Bytes> ReverseStreamEncoder::Encode(const Bytes& i420) {
  std::vector<Bytes> units;
  if (!mState->encoder) return units;
  const int w = mOptions.width;
  const int h = mOptions.height;
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  if (i420.size() < static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch) return units;
  x264_picture_t& in = mState->input;
  uint8_t* base = const_cast<uint8_t*>(i420.data());
  in.img.plane[0] = base;
  in.img.plane[1] = base + static_cast<size_t>(w) * h;
  in.img.plane[2] = in.img.plane[1] + static_cast<size_t>(cw) * ch;
  in.img.i_stride[0] = w;
  in.img.i_stride[1] = cw;
  in.img.i_stride[2] = cw;
  in.i_pts = mState->pts++;
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t out;
  if (x264_encoder_encode(mState->encoder, &nals, &count, &in, &out) < 0) return units;
  for (int i = 0; i < count; ++i) {
    if (nals[i].i_type == NAL_SEI && nals[i].i_payload > 200) continue;
    units.emplace_back(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
  }
  return units;
}

std::vector<Bytes> ReceiverPieces(const Bytes& nal) {
  std::vector<Bytes> pieces;
  for (size_t off = 0; off < nal.size(); off += kReversePieceBytes) {
    const size_t n = std::min(kReversePieceBytes, nal.size() - off);
    pieces.emplace_back(nal.begin() + static_cast<std::ptrdiff_t>(off),
                        nal.begin() + static_cast<std::ptrdiff_t>(off + n));
  }
  return pieces;
}

bool SendTvMirrorSize(FakeReceiver* fake, uint32_t width, uint32_t height) {
  Bytes payload;
  PutBe32(payload, width);
  PutBe32(payload, height);
  return fake->Send(kTypeTvMirrorSize, payload);
}

bool SendReverseUnits(FakeReceiver* fake, const std::vector<Bytes>& units, int chunk) {
  for (const Bytes& unit : units) {
    for (const Bytes& piece : ReceiverPieces(unit)) {
      if (!fake->Send(kTypeVideoFrame, piece, 0, chunk)) return false;
    }
  }
  return true;
}

}  // namespace fake

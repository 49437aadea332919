#include "engine/media/stereo_downmix.h"

#include "engine/media/aac_stream_format.h"

namespace {

using namespace speaker;

constexpr float kMinus3Db = 0.70710678f;
constexpr uint32_t kLeftHalf = kFrontLeftOfCenter | kBackLeft | kSideLeft | kTopFrontLeft | kTopBackLeft;
constexpr uint32_t kRightHalf = kFrontRightOfCenter | kBackRight | kSideRight | kTopFrontRight | kTopBackRight;

struct Gains {
  float left;
  float right;
};

Gains GainsOf(uint32_t position) {
  if (position == kFrontLeft) return {1.0f, 0.0f};
  if (position == kFrontRight) return {0.0f, 1.0f};
  if (position == kLowFrequency) return {0.0f, 0.0f};
  if (position & kLeftHalf) return {kMinus3Db, 0.0f};
  if (position & kRightHalf) return {0.0f, kMinus3Db};
  return {kMinus3Db, kMinus3Db};  // a centre speaker, or none named
}

}  // namespace

StereoDownmix::StereoDownmix(unsigned channels, uint32_t channelMask)
    : mChannels(channels), mLeft(channels), mRight(channels) {
  uint32_t speakers = channelMask != 0 ? channelMask : MixSpeakers(channels, 0);
  for (unsigned c = 0; c < channels; ++c) {
    const uint32_t lowest = speakers & (~speakers + 1);  // 0 once none is left
    speakers &= ~lowest;
    const Gains gains = GainsOf(lowest);
    mLeft[c] = gains.left;
    mRight[c] = gains.right;
  }
}

void StereoDownmix::Process(const float* in, size_t frames, float* out) const {
  for (size_t f = 0; f < frames; ++f) {
    const float* frame = in + f * mChannels;
    float left = 0.0f, right = 0.0f;
    for (unsigned c = 0; c < mChannels; ++c) {
      left += mLeft[c] * frame[c];
      right += mRight[c] * frame[c];
    }
    out[2 * f] = left;
    out[2 * f + 1] = right;
  }
}

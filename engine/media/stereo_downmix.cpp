#include "engine/media/stereo_downmix.h"

#include "engine/media/aac_stream_format.h"

namespace {

using namespace speaker;

constexpr float kMinus3Db = 0.70710678f;
constexpr uint32_t kLeftHalf = kFrontLeftOfCenter | kBackLeft | kSideLeft | kTopFrontLeft | kTopBackLeft;
constexpr uint32_t kRightHalf = kFrontRightOfCenter | kBackRight | kSideRight | kTopFrontRight | kTopBackRight;

}  // namespace

StereoDownmix::StereoDownmix(unsigned channels, uint32_t channelMask)
    : mChannels(channels), mLeft(channels, kMinus3Db), mRight(channels, kMinus3Db) {
  uint32_t speakers = channelMask != 0 ? channelMask : MixSpeakers(channels, 0);
  for (unsigned c = 0; c < channels && speakers != 0; ++c) {
    const uint32_t bit = speakers & (~speakers + 1);  // the lowest left
    speakers &= speakers - 1;
    float left = kMinus3Db, right = kMinus3Db;  // a centre speaker
    if (bit == kFrontLeft) {
      left = 1.0f, right = 0.0f;
    } else if (bit == kFrontRight) {
      left = 0.0f, right = 1.0f;
    } else if (bit == kLowFrequency) {
      left = 0.0f, right = 0.0f;
    } else if (bit & kLeftHalf) {
      right = 0.0f;
    } else if (bit & kRightHalf) {
      left = 0.0f;
    }
    mLeft[c] = left;
    mRight[c] = right;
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

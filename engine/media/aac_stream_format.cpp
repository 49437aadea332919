#include "engine/media/aac_stream_format.h"

#include <iterator>

namespace {

using namespace speaker;

constexpr uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};

// The configurations ADTS names without a program config element, smallest
// first: 1 mono, 2 stereo, 3 3.0, 4 4.0 (back centre), 5 5.0, 6 5.1, 7 7.1.
struct Configuration {
  uint32_t mask;
  unsigned int number;
};
constexpr Configuration kConfigurations[] = {
    {kFrontCenter, 1},
    {kFrontLeft | kFrontRight, 2},
    {kFrontLeft | kFrontRight | kFrontCenter, 3},
    {kFrontLeft | kFrontRight | kFrontCenter | kBackCenter, 4},
    {kFrontLeft | kFrontRight | kFrontCenter | kBackLeft | kBackRight, 5},
    {kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackLeft | kBackRight, 6},
    {kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackLeft | kBackRight | kSideLeft |
         kSideRight,
     7},
};

// Windows' speakers for a mix of n channels that names none.
uint32_t DefaultMask(unsigned int channels) {
  switch (channels) {
    case 1: return kFrontCenter;
    case 2: return kFrontLeft | kFrontRight;
    case 3: return kFrontLeft | kFrontRight | kFrontCenter;
    case 4: return kFrontLeft | kFrontRight | kBackLeft | kBackRight;
    case 5: return kFrontLeft | kFrontRight | kFrontCenter | kBackLeft | kBackRight;
    case 6: return kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackLeft | kBackRight;
    case 8: return kConfigurations[6].mask;
    default: return 0;
  }
}

// Speakers that may carry a mix speaker, best first; 0 ends the list.
struct StandIns {
  uint32_t speaker;
  uint32_t order[3];
};
constexpr StandIns kStandIns[] = {
    {kBackLeft, {kBackLeft, kSideLeft, 0}},
    {kBackRight, {kBackRight, kSideRight, 0}},
    {kSideLeft, {kSideLeft, kBackLeft, 0}},
    {kSideRight, {kSideRight, kBackRight, 0}},
    {kFrontLeftOfCenter, {kFrontLeft, kSideLeft, 0}},
    {kFrontRightOfCenter, {kFrontRight, kSideRight, 0}},
};

int PopCount(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Index of a speaker among a layout's speakers (ascending bits).
int PlaneOf(uint32_t layout, uint32_t speaker) { return PopCount(layout & (speaker - 1)); }

// The mix's speakers placed in a configuration, or false when one finds no
// free place there.
bool Place(uint32_t mix, const Configuration& c, AacLayout* out) {
  uint32_t used = 0;
  int channel = 0;
  for (uint32_t bit = 1; bit != 0 && bit <= mix; bit <<= 1) {
    if (!(mix & bit)) continue;
    uint32_t target = 0;
    const uint32_t* order = nullptr;
    for (const StandIns& s : kStandIns) {
      if (s.speaker == bit) order = s.order;
    }
    const uint32_t self[] = {bit, 0, 0};
    if (!order) order = self;
    for (int i = 0; i < 3 && order[i] && !target; ++i) {
      if ((c.mask & order[i]) && !(used & order[i])) target = order[i];
    }
    if (!target) return false;
    used |= target;
    out->plane[channel++] = PlaneOf(c.mask, target);
  }
  out->codedMask = c.mask;
  out->coded = static_cast<unsigned int>(PopCount(c.mask));
  out->configuration = c.number;
  return true;
}

}  // namespace

int AacRateIndex(uint32_t sampleRate) {
  for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
    if (kRates[i] == sampleRate) return i;
  }
  return -1;
}

uint32_t MixSpeakers(unsigned int channels, uint32_t channelMask) {
  return PopCount(channelMask) == static_cast<int>(channels) ? channelMask : DefaultMask(channels);
}

AacLayout AacLayoutFor(unsigned int channels, uint32_t channelMask) {
  AacLayout layout;
  if (channels == 0 || channels > 8) return layout;
  if (channels == 1) {
    Place(kFrontCenter, kConfigurations[0], &layout);
    return layout;
  }
  const uint32_t mix = MixSpeakers(channels, channelMask);
  if (mix == 0) return layout;
  for (const Configuration& c : kConfigurations) {
    AacLayout candidate;
    if (Place(mix, c, &candidate)) return candidate;
  }
  return layout;
}

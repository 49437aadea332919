#ifndef ENGINE_MEDIA_STEREO_DOWNMIX_H_
#define ENGINE_MEDIA_STEREO_DOWNMIX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// Folds interleaved float frames of a mix onto two channels, front left and
// front right, by the mix's speakers: the front pair as they are; other
// speakers of the left half (front left of centre, back, side, top) into
// the left at -3 dB, those of the right half into the right; centre
// speakers (front, back, top) into both at -3 dB; the low-frequency channel
// left out. The channels sit on the mask's speakers in ascending bit order
// (a mask of 0: Windows' default for the count); a channel past them counts
// as a centre one. The
// gains are not scaled down: a tone on one speaker keeps its level, and a
// sum above full scale is clipped later, as a render mix is.
class StereoDownmix {
 public:
  StereoDownmix(unsigned channels, uint32_t channelMask);

  // out holds 2 * frames samples.
  void Process(const float* in, size_t frames, float* out) const;

 private:
  unsigned mChannels;
  std::vector<float> mLeft;
  std::vector<float> mRight;
};

#endif  // ENGINE_MEDIA_STEREO_DOWNMIX_H_

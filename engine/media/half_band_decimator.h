#ifndef ENGINE_MEDIA_HALF_BAND_DECIMATOR_H_
#define ENGINE_MEDIA_HALF_BAND_DECIMATOR_H_

#include <cstddef>
#include <vector>

// Halves the rate of interleaved float frames: a linear-phase half-band
// low-pass (a Kaiser-windowed sinc of 63 taps cut at a quarter of the input
// rate) keeping every second frame. It passes up to 0.208 of the input rate
// within 0.001 dB and takes out 0.292 and above by 78 dB: from 96 to 48 kHz,
// 0 to 20 kHz stays and 28 kHz and up, which would fold into 0 to 20 kHz,
// goes. Every other tap of a half-band filter is zero, so an output sample
// costs 17 multiplications. The stream's history is kept across calls.
class HalfBandDecimator {
 public:
  explicit HalfBandDecimator(unsigned channels);

  // Filters `frames` frames of `in` and writes the kept ones to out, which
  // holds MaxOut(frames) frames; the number written. An odd frame left over
  // is the first of the next call's pair.
  size_t Process(const float* in, size_t frames, float* out);
  static size_t MaxOut(size_t frames) { return frames / 2 + 1; }
  // Input frames from a frame in to its filtered self out.
  static constexpr size_t kDelayFrames = 31;

 private:
  unsigned mChannels;
  // The last 2 * kDelayFrames input frames, then the call's input.
  std::vector<float> mWork;
  bool mSkipNext = false;  // the next input frame is the second of a pair
};

#endif  // ENGINE_MEDIA_HALF_BAND_DECIMATOR_H_

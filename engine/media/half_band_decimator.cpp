#include "engine/media/half_band_decimator.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kHalfLength = static_cast<int>(HalfBandDecimator::kDelayFrames);  // odd
constexpr size_t kHistory = 2 * HalfBandDecimator::kDelayFrames;
constexpr double kKaiserBeta = 7.86;  // about 80 dB of stop band
constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0 (its power series).
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int n = 1; n < 40; ++n) {
    term *= (x / (2.0 * n)) * (x / (2.0 * n));
    sum += term;
  }
  return sum;
}

// The taps at odd distances 1, 3, ... kHalfLength from the centre (whose tap
// is 1/2; those at even distances are 0), scaled so that the gain at 0 Hz
// is exactly 1.
using OddTaps = std::array<float, (kHalfLength + 1) / 2>;

OddTaps DesignTaps() {
  double taps[(kHalfLength + 1) / 2];
  double sum = 0.0;
  for (int i = 0; i < (kHalfLength + 1) / 2; ++i) {
    const int k = 2 * i + 1;
    const double ratio = static_cast<double>(k) / kHalfLength;
    const double window = BesselI0(kKaiserBeta * std::sqrt(1.0 - ratio * ratio)) / BesselI0(kKaiserBeta);
    taps[i] = std::sin(kPi * k / 2.0) / (kPi * k) * window;
    sum += taps[i];
  }
  OddTaps out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(taps[i] * 0.25 / sum);
  return out;
}

const OddTaps& Taps() {
  static const OddTaps taps = DesignTaps();
  return taps;
}

}  // namespace

HalfBandDecimator::HalfBandDecimator(unsigned channels)
    : mChannels(channels), mWork(kHistory * channels, 0.0f) {}

size_t HalfBandDecimator::Process(const float* in, size_t frames, float* out) {
  const OddTaps& taps = Taps();
  const size_t c = mChannels;
  mWork.resize((kHistory + frames) * c);
  if (frames > 0) std::memcpy(mWork.data() + kHistory * c, in, frames * c * sizeof(float));
  size_t written = 0;
  // Output for input frame n (the first of its pair) is centred kDelayFrames
  // frames back, on work frame n + kHistory - kDelayFrames.
  for (size_t n = mSkipNext ? 1 : 0; n < frames; n += 2) {
    for (size_t ch = 0; ch < c; ++ch) {
      const float* centre = mWork.data() + (n + kHistory - kDelayFrames) * c + ch;
      float acc = 0.5f * centre[0];
      for (size_t i = 0; i < taps.size(); ++i) {
        const ptrdiff_t distance = static_cast<ptrdiff_t>((2 * i + 1) * c);
        acc += taps[i] * (centre[-distance] + centre[distance]);
      }
      out[written * c + ch] = acc;
    }
    ++written;
  }
  if (frames % 2 == 1) mSkipNext = !mSkipNext;
  std::memmove(mWork.data(), mWork.data() + frames * c, kHistory * c * sizeof(float));
  mWork.resize(kHistory * c);
  return written;
}

#include "tests/support/media/tone_adts.h"

#include <cmath>

#include "engine/media/faac_api.h"

namespace test {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

std::vector<std::vector<uint8_t>> EncodeToneAdts(int sampleRate, int channels, double leftHz,
                                                 double rightHz, int frames) {
  std::vector<std::vector<uint8_t>> units;
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  faacEncHandle encoder = faacEncOpen(static_cast<unsigned long>(sampleRate),
                                      static_cast<unsigned int>(channels), &inputSamples, &maxOutput);
  if (!encoder) return units;
  faacEncConfiguration config = *faacEncGetCurrentConfiguration(encoder);
  config.bitRate = 64000;
  config.outputFormat = 1;  // ADTS
  if (!faacEncSetConfiguration(encoder, &config)) {
    faacEncClose(encoder);
    return units;
  }
  std::vector<int16_t> pcm(inputSamples);
  std::vector<uint8_t> out(maxOutput);
  long n = 0;
  // A few more inputs than frames wanted: the encoder holds some back.
  for (int i = 0; i < frames + 8 && static_cast<int>(units.size()) < frames; ++i) {
    for (int s = 0; s < 1024; ++s, ++n) {
      pcm[s * channels] = static_cast<int16_t>(12000 * std::sin(2 * kPi * leftHz * n / sampleRate));
      if (channels == 2) {
        pcm[s * 2 + 1] =
            static_cast<int16_t>(12000 * std::sin(2 * kPi * rightHz * n / sampleRate));
      }
    }
    const int bytes = faacEncEncode(encoder, reinterpret_cast<int32_t*>(pcm.data()),
                                    static_cast<unsigned int>(pcm.size()), out.data(),
                                    static_cast<unsigned int>(out.size()));
    if (bytes < 0) break;
    if (bytes > 0) units.emplace_back(out.begin(), out.begin() + bytes);
  }
  faacEncClose(encoder);
  return units;
}

}  // namespace test

// The AAC encoder layer's cost: CPU time per second of stereo sound at the
// casting configuration (48 kHz, AAC-LC, 48000 bit/s per channel, ADTS).
// Google Benchmark's CPU column of BM_AacEncodeOneSecondStereo is that
// figure; "realtime" says how many times faster than the sound it runs.
// BM_MixConvertOneSecond: the program's own conversion of a float mix the
// audio engine would not convert, per second of a 192 kHz stereo mix (two
// halvings) and of a 192 kHz 6.1 mix (folded onto stereo, then halved),
// in 10 ms packets as the engine gives them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/media/aac_stream_format.h"
#include "engine/media/faac_api.h"
#include "engine/media/mix_converter.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;

// One second of something like music: a chord, a sweep on the right and a
// little noise, so the encoder has work in every band.
std::vector<int16_t> OneSecond() {
  std::vector<int16_t> pcm(kRate * kChannels);
  std::mt19937 noise(7);
  std::uniform_real_distribution<double> jitter(-300.0, 300.0);
  const double pi = 3.14159265358979323846;
  for (unsigned n = 0; n < kRate; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double chord = 3000 * std::sin(2 * pi * 220 * t) + 2500 * std::sin(2 * pi * 277.2 * t) +
                         2000 * std::sin(2 * pi * 329.6 * t) + 800 * std::sin(2 * pi * 3520 * t);
    const double sweep = 2500 * std::sin(2 * pi * (100 * t + 5000 * t * t));
    pcm[2 * n] = static_cast<int16_t>(chord + jitter(noise));
    pcm[2 * n + 1] = static_cast<int16_t>(0.7 * chord + sweep + jitter(noise));
  }
  return pcm;
}

void BM_AacEncodeOneSecondStereo(benchmark::State& state) {
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  faacEncHandle h = faacEncOpen(kRate, kChannels, &inputSamples, &maxOutput);
  if (!h) {
    state.SkipWithError("faacEncOpen failed");
    return;
  }
  faacEncConfiguration config = *faacEncGetCurrentConfiguration(h);
  config.aacObjectType = LOW;
  config.allowMidside = 0;
  config.useLfe = 0;
  config.bitRate = kRate;  // bit/s per channel, as the casting sound
  config.bandWidth = 32000;
  config.outputFormat = 1;
  config.inputFormat = FAAC_INPUT_16BIT;
  if (!faacEncSetConfiguration(h, &config)) {
    faacEncClose(h);
    state.SkipWithError("faacEncSetConfiguration refused the casting configuration");
    return;
  }
  const std::vector<int16_t> second = OneSecond();
  std::vector<unsigned char> out(maxOutput);
  int64_t bytes = 0;
  for (auto _ : state) {
    // Exactly one second per iteration: the last piece is a short one,
    // which the layer keeps until the next frame is whole.
    for (size_t at = 0; at < second.size(); at += inputSamples) {
      const size_t count = std::min<size_t>(inputSamples, second.size() - at);
      const int n = faacEncEncode(h, reinterpret_cast<int32_t*>(const_cast<int16_t*>(&second[at])),
                                  static_cast<unsigned int>(count), out.data(),
                                  static_cast<unsigned int>(out.size()));
      if (n < 0) {
        state.SkipWithError("faacEncEncode failed");
        break;
      }
      bytes += n;
    }
  }
  faacEncClose(h);
  state.counters["realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["kbit_s"] =
      benchmark::Counter(static_cast<double>(bytes) * 8 / 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AacEncodeOneSecondStereo)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_MixConvertOneSecond(benchmark::State& state) {
  constexpr uint32_t kMixRate = 192000;
  const unsigned channels = static_cast<unsigned>(state.range(0));
  using namespace speaker;
  const uint32_t mask = channels == 2 ? kFrontLeft | kFrontRight
                                      : kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackCenter |
                                            kSideLeft | kSideRight;
  MixConversion plan;
  if (!PlanMixConversion(kMixRate, channels, mask, &plan)) {
    state.SkipWithError("no plan for the mix");
    return;
  }
  // A second of the mix: the chord of OneSecond on every channel, varied.
  const std::vector<int16_t> stereo = OneSecond();
  std::vector<float> mix(static_cast<size_t>(kMixRate) * channels);
  for (size_t n = 0; n < kMixRate; ++n) {
    for (unsigned c = 0; c < channels; ++c) {
      mix[n * channels + c] = stereo[(n / 4) * 2 + (c & 1)] / 32768.0f * (1.0f - 0.05f * c);
    }
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(mix.data());
  const size_t packet = kMixRate / 100;
  MixConverter converter(channels, mask, plan);
  int64_t made = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < kMixRate; at += packet) {
      const int16_t* pcm = nullptr;
      made += static_cast<int64_t>(converter.Convert(bytes + at * channels * 4, packet, &pcm));
      benchmark::DoNotOptimize(pcm);
    }
  }
  state.counters["realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames_out"] =
      benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MixConvertOneSecond)->Arg(2)->Arg(7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

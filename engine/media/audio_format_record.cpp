#include "engine/media/audio_format_record.h"

#include <cstring>

#include "engine/media/aac_channels.h"

namespace {

constexpr uint32_t kAacObjectTypeLc = 2;

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

int AacSampleRateIndex(uint32_t sampleRate) {
  static const uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                    24000, 22050, 16000, 12000, 11025};
  for (int i = 0; i < static_cast<int>(sizeof(kRates) / sizeof(kRates[0])); ++i) {
    if (kRates[i] == sampleRate) return i;
  }
  return 15;
}

void BuildAudioFormatRecord(uint32_t channels, uint32_t sampleRate,
                            uint8_t out[kAudioFormatRecordSize]) {
  // The record describes the stream as coded, as its frames do: a quad mix
  // goes out as five channels of configuration 5.
  const AacChannels coded = AacChannelsFor(channels);
  std::memset(out, 0, kAudioFormatRecordSize);
  PutLe32(out, static_cast<uint32_t>(kAudioFormatRecordSize));
  PutLe32(out + 4, coded.coded);
  PutLe32(out + 8, sampleRate);
  PutLe32(out + 12, kAacObjectTypeLc);
  const uint32_t config = (kAacObjectTypeLc << 11) |
                          (static_cast<uint32_t>(AacSampleRateIndex(sampleRate)) << 7) |
                          ((coded.configuration & 0xF) << 3);
  out[16] = static_cast<uint8_t>(config >> 8);
  out[17] = static_cast<uint8_t>(config);
}

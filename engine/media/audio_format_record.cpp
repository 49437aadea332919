#include "engine/media/audio_format_record.h"

#include <cstring>

#include "engine/media/aac_stream_format.h"

namespace {

constexpr uint32_t kAacObjectTypeLc = 2;

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

void BuildAudioFormatRecord(uint32_t channels, uint32_t sampleRate,
                            uint8_t out[kAudioFormatRecordSize], uint32_t channelMask) {
  // The record describes the stream as coded, as its frames do: a quad mix
  // goes out as five channels of configuration 5.
  const AacLayout coded = AacLayoutFor(channels, channelMask);
  const int rateIndex = AacRateIndex(sampleRate);
  std::memset(out, 0, kAudioFormatRecordSize);
  PutLe32(out, static_cast<uint32_t>(kAudioFormatRecordSize));
  PutLe32(out + 4, coded.coded);
  PutLe32(out + 8, sampleRate);
  PutLe32(out + 12, kAacObjectTypeLc);
  const uint32_t config = (kAacObjectTypeLc << 11) |
                          (static_cast<uint32_t>(rateIndex < 0 ? 15 : rateIndex) << 7) |
                          ((coded.configuration & 0xF) << 3);
  out[16] = static_cast<uint8_t>(config >> 8);
  out[17] = static_cast<uint8_t>(config);
}

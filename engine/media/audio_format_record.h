#ifndef ENGINE_MEDIA_AUDIO_FORMAT_RECORD_H_
#define ENGINE_MEDIA_AUDIO_FORMAT_RECORD_H_

#include <cstddef>
#include <cstdint>

// The receiver's description of the AAC stream that follows (TYPE_AUDIO_FORMAT).
constexpr size_t kAudioFormatRecordSize = 20;

// ISO/IEC 14496-3 sampling-frequency index; 15 for a rate outside the table.
int AacSampleRateIndex(uint32_t sampleRate);

// Little-endian {u32 20, u32 channels coded, u32 rate, u32 object type 2},
// then the two-byte AudioSpecificConfig in big-endian bit order (5 bits object
// type, 4 bits rate index, 4 bits channel configuration, 3 zero bits) and two
// zero bytes, for the stream a mix of `channels` is coded as.
void BuildAudioFormatRecord(uint32_t channels, uint32_t sampleRate,
                            uint8_t out[kAudioFormatRecordSize]);

#endif  // ENGINE_MEDIA_AUDIO_FORMAT_RECORD_H_

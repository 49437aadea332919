#ifndef ENGINE_MEDIA_AUDIO_FORMAT_RECORD_H_
#define ENGINE_MEDIA_AUDIO_FORMAT_RECORD_H_

#include <cstddef>
#include <cstdint>

// The receiver's description of the AAC stream that follows (TYPE_AUDIO_FORMAT).
constexpr size_t kAudioFormatRecordSize = 20;

// Little-endian {u32 20, u32 channels coded, u32 rate, u32 object type 2},
// then the two-byte AudioSpecificConfig in big-endian bit order (5 bits object
// type, 4 bits rate index, 4 bits channel configuration, 3 zero bits) and two
// zero bytes, for the stream a mix of `channels` on the speakers of
// `channelMask` (0: Windows' default for the count) is coded as. The rate
// index and the configuration are the ones the stream's ADTS headers carry
// (aac_stream_format.h); a rate without an index gets 15.
void BuildAudioFormatRecord(uint32_t channels, uint32_t sampleRate,
                            uint8_t out[kAudioFormatRecordSize], uint32_t channelMask = 0);

#endif  // ENGINE_MEDIA_AUDIO_FORMAT_RECORD_H_

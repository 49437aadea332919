#ifndef ENGINE_MEDIA_AAC_STREAM_FORMAT_H_
#define ENGINE_MEDIA_AAC_STREAM_FORMAT_H_

#include <cstdint>

// How the program's AAC stream codes a Windows mix: its sampling-frequency
// index and its channel layout. The encoder (the ADTS headers of its frames)
// and the format record both read them from here, so the two always agree.

// ISO/IEC 14496-3 sampling-frequency index of a rate (96000 Hz 0 to 7350 Hz
// 12); -1 for a rate the table does not name.
int AacRateIndex(uint32_t sampleRate);

// Speaker positions as WAVEFORMATEXTENSIBLE's dwChannelMask gives them
// (libavcodec's channel masks use the same bits).
namespace speaker {
constexpr uint32_t kFrontLeft = 0x1;
constexpr uint32_t kFrontRight = 0x2;
constexpr uint32_t kFrontCenter = 0x4;
constexpr uint32_t kLowFrequency = 0x8;
constexpr uint32_t kBackLeft = 0x10;
constexpr uint32_t kBackRight = 0x20;
constexpr uint32_t kFrontLeftOfCenter = 0x40;
constexpr uint32_t kFrontRightOfCenter = 0x80;
constexpr uint32_t kBackCenter = 0x100;
constexpr uint32_t kSideLeft = 0x200;
constexpr uint32_t kSideRight = 0x400;
constexpr uint32_t kTopCenter = 0x800;
constexpr uint32_t kTopFrontLeft = 0x1000;
constexpr uint32_t kTopFrontCenter = 0x2000;
constexpr uint32_t kTopFrontRight = 0x4000;
constexpr uint32_t kTopBackLeft = 0x8000;
constexpr uint32_t kTopBackCenter = 0x10000;
constexpr uint32_t kTopBackRight = 0x20000;
}  // namespace speaker

// The speakers of a mix of `channels`: channelMask when it names that many,
// else Windows' default for the count (0 for a count without one).
uint32_t MixSpeakers(unsigned int channels, uint32_t channelMask);

// Where the channels of a mix go in the coded stream.
struct AacLayout {
  uint32_t codedMask = 0;  // speakers of the coded layout; 0: not encodable
  unsigned int coded = 0;  // channels coded
  unsigned int configuration = 0;  // AAC channel configuration naming them
  // The coded channel (in the layout's own order, ascending speaker bits)
  // each channel of the mix feeds, in the mix's interleaving order; coded
  // channels no mix channel feeds are silent.
  int plane[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

// The layout of a mix of `channels` whose speakers `channelMask` gives (in
// ascending bit order, as WAVEFORMATEXTENSIBLE interleaves them). A mask of
// 0, or one that names another number of speakers, means the Windows
// default for that count. Each channel goes to its own speaker where a
// configuration has it, else to its nearest stand-in (side for back, back
// for side); the smallest configuration that holds them all is taken. A
// quad mix (front and back pairs) thus goes out as 5.0 with a silent
// centre, 5.1 with side speakers as configuration 6; one channel is always
// mono. Not encodable (codedMask 0): more than 8 channels, or speakers no
// configuration holds (top speakers, 6.1's back centre beside its sides).
AacLayout AacLayoutFor(unsigned int channels, uint32_t channelMask);

#endif  // ENGINE_MEDIA_AAC_STREAM_FORMAT_H_

#ifndef ENGINE_MEDIA_AAC_CHANNELS_H_
#define ENGINE_MEDIA_AAC_CHANNELS_H_

// How the program's AAC stream codes a Windows mix of a given channel
// count: the channels coded and the AAC channel configuration naming them,
// which the stream's frames and its format record both give.
struct AacChannels {
  unsigned int coded = 0;  // 0: not encodable
  unsigned int configuration = 0;
};

// A quad mix (front and back pairs; no configuration names that layout)
// is coded as 5.0 with a silent centre, 7.1 as configuration 7; seven
// channels would need a program config element and are not encodable.
inline AacChannels AacChannelsFor(unsigned int channels) {
  switch (channels) {
    case 1: case 2: case 3: case 5: case 6: return {channels, channels};
    case 4: return {5, 5};
    case 8: return {8, 7};
    default: return {};
  }
}

#endif  // ENGINE_MEDIA_AAC_CHANNELS_H_

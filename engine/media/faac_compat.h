#ifndef ENGINE_MEDIA_FAAC_COMPAT_H_
#define ENGINE_MEDIA_FAAC_COMPAT_H_

// The FAAC encoder interface (open, configuration get/set, encode, close),
// implemented by the program over libavcodec's AAC encoder. Include
// engine/media/faac_api.h rather than this file.
//
// What the layer supports: MPEG-4 or MPEG-2 AAC-LC, raw or ADTS output,
// 16-bit input, 1 to 8 channels interleaved as a Windows mix of that many
// channels on the speakers its channel mask names (faacEncOpenForMix; the
// Windows default for the count otherwise, seven channels having none),
// coded in the layout aac_stream_format.h chooses; the sample rates ADTS
// names (7350 to 96000 Hz).
// Other settings make faacEncOpen return null or faacEncSetConfiguration
// return 0. Give faacEncEncode the inputSamples reported by faacEncOpen; a call
// returns at most one frame, 0 bytes while the encoder fills its delay of one
// frame, and with 0 samples it drains (a short last frame is encoded as it is).

#include <cstdint>

#define FAAC_CFG_VERSION 104

// MPEG versions.
#define MPEG2 1
#define MPEG4 0

// AAC object types.
#define MAIN 1
#define LOW 2
#define SSR 3
#define LTP 4

// Input formats.
#define FAAC_INPUT_NULL 0
#define FAAC_INPUT_16BIT 1
#define FAAC_INPUT_24BIT 2
#define FAAC_INPUT_32BIT 3
#define FAAC_INPUT_FLOAT 4

typedef void* faacEncHandle;

typedef struct faacEncConfiguration {
  int version;
  const char* name;
  const char* copyright;
  unsigned int mpegVersion;
  unsigned int aacObjectType;
  unsigned int allowMidside;  // 0: no mid/side stereo
  unsigned int useLfe;  // accepted; the channel count decides
  unsigned int useTns;
  unsigned long bitRate;  // bit/s per channel, 0 the encoder's choice
  unsigned int bandWidth;  // Hz, 0 the encoder's choice
  unsigned long quantqual;
  unsigned int outputFormat;  // 0 raw, 1 ADTS
  unsigned int inputFormat;
  int shortctl;
} faacEncConfiguration, *faacEncConfigurationPtr;

// Null when the channel count or sample rate cannot be encoded.
faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels,
                          unsigned long* inputSamples,
                          unsigned long* maxOutputBytes);
// faacEncOpen for a mix whose speakers channelMask names (the
// WAVEFORMATEXTENSIBLE bits; 0: the default for numChannels).
faacEncHandle faacEncOpenForMix(unsigned long sampleRate, unsigned int numChannels,
                                uint32_t channelMask, unsigned long* inputSamples,
                                unsigned long* maxOutputBytes);
faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle hEncoder);
// 1 accepted, 0 refused (the previous configuration stays).
int faacEncSetConfiguration(faacEncHandle hEncoder,
                            faacEncConfigurationPtr config);
// inputBuffer holds samplesInput interleaved 16-bit samples (FAAC_INPUT_16BIT)
// although typed as 32-bit, as in FAAC. Returns the bytes written, -1 on error.
int faacEncEncode(faacEncHandle hEncoder, int32_t* inputBuffer,
                  unsigned int samplesInput, unsigned char* outputBuffer,
                  unsigned int bufferSize);
int faacEncClose(faacEncHandle hEncoder);

#endif  // ENGINE_MEDIA_FAAC_COMPAT_H_

#ifndef ENGINE_MEDIA_LOOPBACK_FORMAT_H_
#define ENGINE_MEDIA_LOOPBACK_FORMAT_H_

#include <windows.h>
#include <mmreg.h>

struct MixConversion;

// The rate the capture asks for when the AAC stream cannot carry the mix's.
constexpr DWORD kLoopbackFallbackRate = 48000;

// The format the loopback capture asks of the audio engine for its mix:
// 16-bit PCM on the mix's speakers at its rate (the engine converts its
// float samples). When the AAC stream cannot carry the mix as it is (a rate
// above 96 kHz or without an AAC index, speakers no AAC configuration
// holds), the engine converts it too: 48 kHz, stereo where the speakers do
// not fit, with AUTOCONVERTPCM and SRC_DEFAULT_QUALITY added to *flags.
// False for a mix that is not floating point (plain or extensible).
bool LoopbackCaptureFormat(const WAVEFORMATEX& mix, WAVEFORMATEXTENSIBLE* capture, DWORD* flags);

// When the engine will not give the capture format above: the mix itself,
// 32-bit float, converted by the program (MixConverter) by *plan into
// *capture, the 16-bit PCM the capture then gives. False for a mix that is
// not 32-bit float or that no plan converts.
bool OwnConversionFormat(const WAVEFORMATEX& mix, MixConversion* plan, WAVEFORMATEXTENSIBLE* capture);

// The speakers of a mix or a capture format: its channel mask when it has
// one, else 0.
DWORD MixChannelMask(const WAVEFORMATEX& mix);

#endif  // ENGINE_MEDIA_LOOPBACK_FORMAT_H_

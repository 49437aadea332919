#include "engine/media/loopback_format.h"

#include <audioclient.h>

#include "engine/media/aac_stream_format.h"
#include "engine/media/mix_converter.h"

namespace {

// Sub-formats of WAVE_FORMAT_EXTENSIBLE (KSDATAFORMAT_SUBTYPE_IEEE_FLOAT and
// _PCM); spelled out because the toolchain's import libraries lack them.
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr DWORD kConvertFlags = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

bool IsExtensible(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
         f.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
}

bool IsFloat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
         (IsExtensible(f) &&
          IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat, kSubtypeFloat));
}

// 16-bit PCM of the mix's kind: a plain mix names no speakers (Windows'
// default ones for its count, which is what the encoder assumes of no mask).
void Pcm16Format(const WAVEFORMATEX& mix, DWORD rate, WORD channels, DWORD mask, WAVEFORMATEXTENSIBLE* capture) {
  *capture = {};
  WAVEFORMATEX& f = capture->Format;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = static_cast<WORD>(channels * 2);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  if (IsExtensible(mix)) {
    f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    capture->Samples.wValidBitsPerSample = 16;
    capture->dwChannelMask = mask;
    capture->SubFormat = kSubtypePcm;
  } else {
    f.wFormatTag = WAVE_FORMAT_PCM;
  }
}

}  // namespace

DWORD MixChannelMask(const WAVEFORMATEX& mix) {
  return IsExtensible(mix) ? reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix).dwChannelMask : 0;
}

bool LoopbackCaptureFormat(const WAVEFORMATEX& mix, WAVEFORMATEXTENSIBLE* capture, DWORD* flags) {
  if (!IsFloat(mix) || mix.nChannels == 0 || mix.nSamplesPerSec == 0) return false;
  DWORD rate = mix.nSamplesPerSec;
  WORD channels = mix.nChannels;
  DWORD mask = MixChannelMask(mix);
  const AacLayout layout = AacLayoutFor(channels, mask);
  bool convert = false;
  if (AacRateIndex(rate) < 0) {
    rate = kLoopbackFallbackRate;
    convert = true;
  }
  if (layout.codedMask == 0) {
    channels = 2;
    mask = speaker::kFrontLeft | speaker::kFrontRight;
    convert = true;
  }
  Pcm16Format(mix, rate, channels, mask, capture);
  if (convert) *flags |= kConvertFlags;
  return true;
}

bool OwnConversionFormat(const WAVEFORMATEX& mix, MixConversion* plan, WAVEFORMATEXTENSIBLE* capture) {
  if (!IsFloat(mix) || mix.wBitsPerSample != 32 || mix.nBlockAlign != mix.nChannels * 4 ||
      !PlanMixConversion(mix.nSamplesPerSec, mix.nChannels, MixChannelMask(mix), plan)) {
    return false;
  }
  Pcm16Format(mix, plan->rate, static_cast<WORD>(plan->channels), plan->channelMask, capture);
  return true;
}

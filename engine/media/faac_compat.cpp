// The FAAC interface over fdk-aac; not built when the real libfaac is used.
#if !(defined(VZ_WITH_FAAC) && VZ_WITH_FAAC)

#include "engine/media/faac_compat.h"

#include <aacenc_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kFrameSamples = 1024;  // per channel, AAC-LC
constexpr unsigned kMaxBytesPerChannel = 6144 / 8;

struct FaacEncoder {
  HANDLE_AACENCODER fdk = nullptr;
  unsigned long sampleRate = 0;
  unsigned int channels = 0;
  faacEncConfiguration config{};
  // Samples the encoder did not take in the last call, fed first next time.
  std::vector<int16_t> pending;

  ~FaacEncoder() {
    if (fdk) aacEncClose(&fdk);
  }
};

CHANNEL_MODE ChannelMode(unsigned int channels) {
  switch (channels) {
    case 1: return MODE_1;
    case 2: return MODE_2;
    case 3: return MODE_1_2;
    case 4: return MODE_1_2_1;
    case 5: return MODE_1_2_2;
    case 6: return MODE_1_2_2_1;
    case 7: return MODE_6_1;
    case 8: return MODE_1_2_2_2_1;  // 7.1, ADTS channel configuration 7
    default: return MODE_INVALID;
  }
}

bool Supported(const faacEncConfiguration& c) {
  return c.aacObjectType == LOW && c.inputFormat == FAAC_INPUT_16BIT &&
         c.outputFormat <= 1;
}

// Applies the configuration to the fdk-aac instance; false when refused.
bool Apply(FaacEncoder& e, const faacEncConfiguration& c) {
  HANDLE_AACENCODER h = e.fdk;
  const UINT nyquist = static_cast<UINT>(e.sampleRate / 2);
  bool ok = aacEncoder_SetParam(h, AACENC_AOT, AOT_AAC_LC) == AACENC_OK &&
            aacEncoder_SetParam(h, AACENC_SAMPLERATE, e.sampleRate) == AACENC_OK &&
            aacEncoder_SetParam(h, AACENC_CHANNELMODE, ChannelMode(e.channels)) == AACENC_OK &&
            // Windows orders interleaved channels as WAV files do.
            aacEncoder_SetParam(h, AACENC_CHANNELORDER, 1) == AACENC_OK &&
            aacEncoder_SetParam(h, AACENC_TRANSMUX, c.outputFormat == 1 ? TT_MP4_ADTS : TT_MP4_RAW) == AACENC_OK &&
            aacEncoder_SetParam(h, AACENC_AFTERBURNER, 1) == AACENC_OK;
  if (ok && c.bitRate > 0) {
    ok = aacEncoder_SetParam(h, AACENC_BITRATE,
                             static_cast<UINT>(c.bitRate * e.channels)) == AACENC_OK;
  }
  if (ok && c.bandWidth > 0) {
    // A band wider than the signal (32000 Hz asked of 48 kHz sound) means
    // "as wide as it gets".
    ok = aacEncoder_SetParam(h, AACENC_BANDWIDTH, std::min<UINT>(c.bandWidth, nyquist)) ==
         AACENC_OK;
  }
  // A call without buffers makes fdk-aac check and take the parameters.
  return ok && aacEncEncode(h, nullptr, nullptr, nullptr, nullptr) == AACENC_OK;
}

faacEncConfiguration Defaults() {
  faacEncConfiguration c{};
  c.version = FAAC_CFG_VERSION;
  c.name = "fdk-aac";
  c.copyright = "";
  c.mpegVersion = MPEG4;
  c.aacObjectType = LOW;
  c.allowMidside = 1;
  c.useLfe = 1;
  c.useTns = 0;
  c.bitRate = 64000;
  c.bandWidth = 0;
  c.quantqual = 100;
  c.outputFormat = 1;
  c.inputFormat = FAAC_INPUT_16BIT;
  c.shortctl = 0;
  return c;
}

// fdk-aac's description of a single buffer.
struct OneBuffer {
  OneBuffer(void* data, INT id, INT bytes, INT elementBytes)
      : ptr(data), ident(id), size(bytes), elementSize(elementBytes) {
    desc.numBufs = 1;
    desc.bufs = &ptr;
    desc.bufferIdentifiers = &ident;
    desc.bufSizes = &size;
    desc.bufElSizes = &elementSize;
  }
  OneBuffer(const OneBuffer&) = delete;
  OneBuffer& operator=(const OneBuffer&) = delete;

  void* ptr;
  INT ident;
  INT size;
  INT elementSize;
  AACENC_BufDesc desc{};
};

FaacEncoder* FromHandle(faacEncHandle h) { return static_cast<FaacEncoder*>(h); }

}  // namespace

faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels,
                          unsigned long* inputSamples,
                          unsigned long* maxOutputBytes) {
  if (ChannelMode(numChannels) == MODE_INVALID || sampleRate == 0) return nullptr;
  auto e = std::make_unique<FaacEncoder>();
  if (aacEncOpen(&e->fdk, 0, numChannels) != AACENC_OK) return nullptr;
  e->sampleRate = sampleRate;
  e->channels = numChannels;
  e->config = Defaults();
  if (!Apply(*e, e->config)) return nullptr;
  *inputSamples = kFrameSamples * numChannels;
  *maxOutputBytes = kMaxBytesPerChannel * numChannels;
  return e.release();
}

faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle hEncoder) {
  return hEncoder ? &FromHandle(hEncoder)->config : nullptr;
}

int faacEncSetConfiguration(faacEncHandle hEncoder,
                            faacEncConfigurationPtr config) {
  if (!hEncoder || !config || !Supported(*config)) return 0;
  FaacEncoder& e = *FromHandle(hEncoder);
  if (!Apply(e, *config)) {
    Apply(e, e.config);
    return 0;
  }
  if (config != &e.config) e.config = *config;
  return 1;
}

int faacEncEncode(faacEncHandle hEncoder, int32_t* inputBuffer,
                  unsigned int samplesInput, unsigned char* outputBuffer,
                  unsigned int bufferSize) {
  if (!hEncoder || !outputBuffer) return -1;
  FaacEncoder& e = *FromHandle(hEncoder);
  const int16_t* samples = reinterpret_cast<const int16_t*>(inputBuffer);
  if (!e.pending.empty() && samplesInput > 0) {
    e.pending.insert(e.pending.end(), samples, samples + samplesInput);
    samples = e.pending.data();
    samplesInput = static_cast<unsigned int>(e.pending.size());
  }

  OneBuffer in(const_cast<int16_t*>(samples), IN_AUDIO_DATA,
                static_cast<INT>(samplesInput * sizeof(int16_t)), sizeof(int16_t));
  OneBuffer out(outputBuffer, OUT_BITSTREAM_DATA, static_cast<INT>(bufferSize), 1);
  AACENC_InArgs inArgs{};
  // No samples: drain what the encoder still holds.
  inArgs.numInSamples = samplesInput > 0 ? static_cast<INT>(samplesInput) : -1;
  AACENC_OutArgs outArgs{};
  const AACENC_ERROR err = aacEncEncode(e.fdk, &in.desc, &out.desc, &inArgs, &outArgs);
  if (err == AACENC_ENCODE_EOF) return 0;
  if (err != AACENC_OK) return -1;

  const unsigned int taken = static_cast<unsigned int>(std::max<INT>(outArgs.numInSamples, 0));
  if (samplesInput > 0 && taken < samplesInput) {
    std::vector<int16_t> rest(samples + taken, samples + samplesInput);
    e.pending.swap(rest);
  } else {
    e.pending.clear();
  }
  return outArgs.numOutBytes;
}

int faacEncClose(faacEncHandle hEncoder) {
  delete FromHandle(hEncoder);
  return 0;
}

#endif  // !VZ_WITH_FAAC

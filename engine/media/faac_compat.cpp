// The FAAC interface over libavcodec's AAC encoder.
#include "engine/media/faac_compat.h"

#include "engine/media/aac_stream_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned kFrameSamples = 1024;  // per channel, AAC-LC
// A frame holds at most 6144 bits per channel; the ADTS header comes on top.
constexpr unsigned kMaxBytesPerChannel = 6144 / 8;
constexpr unsigned kAdtsHeaderBytes = 7;  // without CRC

int RateIndex(unsigned long sampleRate) {
  return sampleRate > 0xFFFFFFFFul ? -1 : AacRateIndex(static_cast<uint32_t>(sampleRate));
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// How the interleaved channels of a Windows mix are coded: the libavcodec
// layout (its channel mask shares the mix's speaker bits), which of its
// planes each input channel feeds, and the ADTS channel configuration.
// Planes no input channel feeds are coded silent.
struct ChannelCoding {
  uint64_t mask = 0;  // 0: not encodable
  unsigned int coded = 0;  // planes of the layout
  unsigned int adtsConfig = 0;
  int plane[8] = {0, 1, 2, 3, 4, 5, 6, 7};  // per input channel
};

ChannelCoding CodingFor(unsigned int channels, uint32_t channelMask) {
  ChannelCoding c;
  const AacLayout layout = AacLayoutFor(channels, channelMask);
  if (layout.codedMask == 0) return c;
  c.mask = layout.codedMask;
  c.coded = layout.coded;
  c.adtsConfig = layout.configuration;
  for (int i = 0; i < 8; ++i) c.plane[i] = layout.plane[i];
  return c;
}

struct FaacEncoder {
  CodecContextPtr codec;
  FramePtr frame;
  PacketPtr packet;
  unsigned long sampleRate = 0;
  unsigned int channels = 0;  // interleaved in the input
  ChannelCoding coding;
  faacEncConfiguration config{};
  // Interleaved samples not yet a whole frame, encoded with the next call.
  std::vector<int16_t> pending;
  // Finished frames (with their header), handed out one per call.
  std::deque<std::vector<uint8_t>> ready;
  bool draining = false;
};

bool Supported(const faacEncConfiguration& c) {
  return c.aacObjectType == LOW && c.inputFormat == FAAC_INPUT_16BIT &&
         c.outputFormat <= 1 && c.mpegVersion <= MPEG2;
}

void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// A fresh encoder for the configuration (libavcodec takes its parameters
// only when it opens); null when refused.
CodecContextPtr OpenCodec(const FaacEncoder& e, const faacEncConfiguration& c) {
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!aac) return nullptr;
  CodecContextPtr codec(avcodec_alloc_context3(aac));
  if (!codec) return nullptr;
  codec->sample_rate = static_cast<int>(e.sampleRate);
  codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec->profile = FF_PROFILE_AAC_LOW;
  codec->thread_count = 1;
  if (av_channel_layout_from_mask(&codec->ch_layout, e.coding.mask) < 0) return nullptr;
  if (c.bitRate > 0) codec->bit_rate = static_cast<int64_t>(c.bitRate) * e.channels;
  if (c.bandWidth > 0) {
    // A band wider than the signal (32000 Hz asked of 48 kHz sound) means
    // "as wide as it gets".
    codec->cutoff = static_cast<int>(std::min<unsigned long>(c.bandWidth, e.sampleRate / 2));
  }
  AVDictionary* options = nullptr;
  // Allowed mid/side stereo is the encoder's choice per band (-1); 1 would force it.
  av_dict_set(&options, "aac_ms", c.allowMidside ? "-1" : "0", 0);
  av_dict_set(&options, "aac_tns", c.useTns ? "1" : "0", 0);
  const int rc = avcodec_open2(codec.get(), aac, &options);
  av_dict_free(&options);
  if (rc < 0 || codec->frame_size != static_cast<int>(kFrameSamples)) return nullptr;
  return codec;
}

bool Apply(FaacEncoder& e, const faacEncConfiguration& c) {
  CodecContextPtr codec = OpenCodec(e, c);
  if (!codec) return false;
  e.codec = std::move(codec);
  e.pending.clear();
  e.ready.clear();
  e.draining = false;
  return true;
}

faacEncConfiguration Defaults() {
  faacEncConfiguration c{};
  c.version = FAAC_CFG_VERSION;
  c.name = "libavcodec";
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

// The fixed and variable ADTS header of one frame, without CRC.
void WriteAdtsHeader(const FaacEncoder& e, size_t payloadBytes, uint8_t* h) {
  const unsigned frameBytes = static_cast<unsigned>(payloadBytes) + kAdtsHeaderBytes;
  const unsigned profile = LOW - 1;  // object type minus one
  const unsigned rate = static_cast<unsigned>(RateIndex(e.sampleRate));
  const unsigned channels = e.coding.adtsConfig;
  const unsigned mpeg2 = e.config.mpegVersion == MPEG2 ? 1 : 0;
  const unsigned fullness = 0x7FF;  // variable bit rate
  h[0] = 0xFF;
  h[1] = static_cast<uint8_t>(0xF0 | (mpeg2 << 3) | 0x01);  // layer 0, no CRC
  h[2] = static_cast<uint8_t>((profile << 6) | (rate << 2) | (channels >> 2));
  h[3] = static_cast<uint8_t>(((channels & 3) << 6) | (frameBytes >> 11));
  h[4] = static_cast<uint8_t>(frameBytes >> 3);
  h[5] = static_cast<uint8_t>(((frameBytes & 7) << 5) | (fullness >> 6));
  h[6] = static_cast<uint8_t>((fullness & 0x3F) << 2);  // one raw data block
}

// Moves every packet the encoder has finished into the ready queue.
bool CollectPackets(FaacEncoder& e) {
  for (;;) {
    const int rc = avcodec_receive_packet(e.codec.get(), e.packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    const size_t payload = static_cast<size_t>(e.packet->size);
    std::vector<uint8_t> unit;
    if (e.config.outputFormat == 1) {
      unit.resize(kAdtsHeaderBytes + payload);
      WriteAdtsHeader(e, payload, unit.data());
      std::copy_n(e.packet->data, payload, unit.begin() + kAdtsHeaderBytes);
    } else {
      unit.assign(e.packet->data, e.packet->data + payload);
    }
    e.ready.push_back(std::move(unit));
    av_packet_unref(e.packet.get());
  }
}

// Encodes samples (interleaved, a whole number per channel, at most one
// frame) as the next frame; a short frame ends the stream.
bool SendFrame(FaacEncoder& e, const int16_t* samples, unsigned int perChannel) {
  AVFrame* f = e.frame.get();
  av_frame_unref(f);
  f->nb_samples = static_cast<int>(perChannel);
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = static_cast<int>(e.sampleRate);
  if (av_channel_layout_copy(&f->ch_layout, &e.codec->ch_layout) < 0 ||
      av_frame_get_buffer(f, 0) < 0) {
    return false;
  }
  for (unsigned int ch = 0; ch < e.channels; ++ch) {
    float* plane = reinterpret_cast<float*>(f->extended_data[e.coding.plane[ch]]);
    for (unsigned int i = 0; i < perChannel; ++i) {
      plane[i] = static_cast<float>(samples[i * e.channels + ch]) * (1.0f / 32768.0f);
    }
  }
  bool fed[8] = {};
  for (unsigned int ch = 0; ch < e.channels; ++ch) fed[e.coding.plane[ch]] = true;
  for (unsigned int p = 0; p < e.coding.coded; ++p) {
    if (!fed[p]) std::fill_n(reinterpret_cast<float*>(f->extended_data[p]), perChannel, 0.0f);
  }
  return avcodec_send_frame(e.codec.get(), f) >= 0 && CollectPackets(e);
}

bool Drain(FaacEncoder& e) {
  e.draining = true;
  const unsigned int rest = static_cast<unsigned int>(e.pending.size() / e.channels);
  if (rest > 0 && !SendFrame(e, e.pending.data(), rest)) return false;
  e.pending.clear();
  return avcodec_send_frame(e.codec.get(), nullptr) >= 0 && CollectPackets(e);
}

FaacEncoder* FromHandle(faacEncHandle h) { return static_cast<FaacEncoder*>(h); }

}  // namespace

faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels,
                          unsigned long* inputSamples,
                          unsigned long* maxOutputBytes) {
  return faacEncOpenForMix(sampleRate, numChannels, 0, inputSamples, maxOutputBytes);
}

faacEncHandle faacEncOpenForMix(unsigned long sampleRate, unsigned int numChannels,
                                uint32_t channelMask, unsigned long* inputSamples,
                                unsigned long* maxOutputBytes) {
  const ChannelCoding coding = CodingFor(numChannels, channelMask);
  if (coding.mask == 0 || sampleRate == 0 || RateIndex(sampleRate) < 0) {
    return nullptr;
  }
  QuietLibraryLog();
  auto e = std::make_unique<FaacEncoder>();
  e->frame.reset(av_frame_alloc());
  e->packet.reset(av_packet_alloc());
  if (!e->frame || !e->packet) return nullptr;
  e->sampleRate = sampleRate;
  e->channels = numChannels;
  e->coding = coding;
  e->config = Defaults();
  if (!Apply(*e, e->config)) return nullptr;
  *inputSamples = kFrameSamples * numChannels;
  *maxOutputBytes = kMaxBytesPerChannel * coding.coded + kAdtsHeaderBytes;
  return e.release();
}

faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle hEncoder) {
  return hEncoder ? &FromHandle(hEncoder)->config : nullptr;
}

int faacEncSetConfiguration(faacEncHandle hEncoder,
                            faacEncConfigurationPtr config) {
  if (!hEncoder || !config || !Supported(*config)) return 0;
  FaacEncoder& e = *FromHandle(hEncoder);
  if (!Apply(e, *config)) return 0;  // the previous encoder stays
  if (config != &e.config) e.config = *config;
  return 1;
}

int faacEncEncode(faacEncHandle hEncoder, int32_t* inputBuffer,
                  unsigned int samplesInput, unsigned char* outputBuffer,
                  unsigned int bufferSize) {
  if (!hEncoder || !outputBuffer || (samplesInput > 0 && !inputBuffer)) return -1;
  FaacEncoder& e = *FromHandle(hEncoder);
  if (samplesInput > 0) {
    if (e.draining) return -1;  // the stream has ended
    const int16_t* samples = reinterpret_cast<const int16_t*>(inputBuffer);
    e.pending.insert(e.pending.end(), samples, samples + samplesInput);
    const size_t frame = static_cast<size_t>(kFrameSamples) * e.channels;
    size_t used = 0;
    for (; e.pending.size() - used >= frame; used += frame) {
      if (!SendFrame(e, e.pending.data() + used, kFrameSamples)) return -1;
    }
    e.pending.erase(e.pending.begin(), e.pending.begin() + static_cast<std::ptrdiff_t>(used));
  } else if (!e.draining && !Drain(e)) {
    return -1;
  }
  if (e.ready.empty()) return 0;
  const std::vector<uint8_t>& unit = e.ready.front();
  if (unit.size() > bufferSize) return -1;
  std::copy(unit.begin(), unit.end(), outputBuffer);
  const int n = static_cast<int>(unit.size());
  e.ready.pop_front();
  return n;
}

int faacEncClose(faacEncHandle hEncoder) {
  delete FromHandle(hEncoder);
  return 0;
}

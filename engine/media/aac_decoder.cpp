#include "engine/media/aac_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>

#include "base/log.h"

std::atomic<uint32_t> g_aacBytesLeft{0};

namespace {

int16_t ToPcm16(float v) {
  const float scaled = std::nearbyint(v * 32768.0f);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Interleaves the frame into pcm; false when it does not fit.
bool Interleave(const AVFrame& f, int16_t* pcm) {
  const int channels = f.ch_layout.nb_channels;
  if (channels <= 0 || f.nb_samples * channels > AacDecoder::kPcmSamples) return false;
  for (int ch = 0; ch < channels; ++ch) {
    for (int i = 0; i < f.nb_samples; ++i) {
      switch (f.format) {
        case AV_SAMPLE_FMT_FLTP:
          pcm[i * channels + ch] = ToPcm16(reinterpret_cast<const float*>(f.extended_data[ch])[i]);
          break;
        case AV_SAMPLE_FMT_S16P:
          pcm[i * channels + ch] = reinterpret_cast<const int16_t*>(f.extended_data[ch])[i];
          break;
        default:
          return false;
      }
    }
  }
  return true;
}

}  // namespace

AacDecoder::AacDecoder() {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* aac = avcodec_find_decoder(AV_CODEC_ID_AAC);
  mPacket = av_packet_alloc();
  mFrame = av_frame_alloc();
  if (aac && mPacket && mFrame) {
    mCodec = avcodec_alloc_context3(aac);
    // No configuration: each ADTS header describes its frame.
    if (mCodec) mCodec->thread_count = 1;
    if (mCodec && avcodec_open2(mCodec, aac, nullptr) < 0) avcodec_free_context(&mCodec);
  }
  if (!mCodec) LogPrintf("AacDecoder::Failed to open AAC decoder\n");
}

AacDecoder::~AacDecoder() {
  avcodec_free_context(&mCodec);
  av_frame_free(&mFrame);
  av_packet_free(&mPacket);
}

const AacStreamInfo* AacDecoder::Decode(const uint8_t* data, int32_t length, int16_t* pcm) {
  if (!mCodec || !data || length <= 0 || !pcm) return nullptr;
  if (g_aacBytesLeft.load() > 0) LogPrintf("有未处理的数据\n");
  // A packet without a buffer of its own is copied by the decoder: the
  // unit stays the caller's.
  mPacket->data = const_cast<uint8_t*>(data);
  mPacket->size = length;
  const int sent = avcodec_send_packet(mCodec, mPacket);
  av_packet_unref(mPacket);
  g_aacBytesLeft = 0;
  int error = sent;
  if (sent >= 0) {
    error = avcodec_receive_frame(mCodec, mFrame);
    if (error >= 0 && !Interleave(*mFrame, pcm)) error = AVERROR(ENOSPC);
  }
  if (error >= 0) {
    mInfo.sampleRate = mFrame->sample_rate;
    mInfo.numChannels = mFrame->ch_layout.nb_channels;
    mInfo.frameSize = mFrame->nb_samples;
  }
  av_frame_unref(mFrame);
  // Bytes of the unit past its frame (a second frame, junk) would stay in
  // the decoder and make it refuse every unit after this one: they are
  // decoded and dropped, as a unit fills one block. Each frame takes bytes
  // of the unit, so this ends within it.
  while (avcodec_receive_frame(mCodec, mFrame) >= 0) av_frame_unref(mFrame);
  if (sent < 0) {
    LogPrintf("aacDecoder_Fill is error %d\n", sent);
    return nullptr;
  }
  if (error < 0) {
    LogPrintf("aacDecoder_DecodeFrame解码失败 error %d,outSize %d\n", error, kPcmSamples * 2);
    return nullptr;
  }
  return &mInfo;
}

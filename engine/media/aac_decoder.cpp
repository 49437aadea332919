#include "engine/media/aac_decoder.h"

#include <aacdecoder_lib.h>

#include "base/log.h"

std::atomic<uint32_t> g_aacBytesLeft{0};

AacDecoder::AacDecoder() : mHandle(aacDecoder_Open(TT_MP4_ADTS, 1)) {
  if (!mHandle) LogPrintf("AacDecoder::Failed to open AAC decoder\n");
}

AacDecoder::~AacDecoder() {
  if (mHandle) aacDecoder_Close(mHandle);
}

const CStreamInfo* AacDecoder::Decode(const uint8_t* data, int32_t length, int16_t* pcm) {
  if (!mHandle || !data || length <= 0 || !pcm) return nullptr;
  if (g_aacBytesLeft.load() > 0) LogPrintf("有未处理的数据\n");
  UCHAR* input = const_cast<UCHAR*>(data);
  const UINT size = static_cast<UINT>(length);
  UINT valid = size;
  AAC_DECODER_ERROR error = aacDecoder_Fill(mHandle, &input, &size, &valid);
  if (error != AAC_DEC_OK) {
    LogPrintf("aacDecoder_Fill is error %d\n", static_cast<int>(error));
    return nullptr;
  }
  g_aacBytesLeft = valid;
  error = aacDecoder_DecodeFrame(mHandle, reinterpret_cast<INT_PCM*>(pcm), kPcmSamples, 0);
  if (error != AAC_DEC_OK) {
    LogPrintf("aacDecoder_DecodeFrame解码失败 error %d,outSize %d\n", static_cast<int>(error),
              kPcmSamples * 2);
    return nullptr;
  }
  return aacDecoder_GetStreamInfo(mHandle);
}

#include "engine/media/h264_decoder.h"

#include <codec_api.h>
#include <libyuv/planar_functions.h>

#include "base/log.h"
#include "engine/media/yuv_frame.h"

namespace {

// Pictures a decoder can hold back at most (the size of its reorder list).
constexpr int kMaxHeldPictures = 16;

struct StateText {
  unsigned flag;
  const char* text;
};

constexpr StateText kStateTexts[] = {
    {0x01, "need more throughput to generate a frame output\n"},
    {0x02, "layer lost at reference frame with temporal id 0\n"},
    {0x04, "error bitstreams(maybe broken internal frame) the decoder cared\n"},
    {0x08, "dependented layer is ever lost\n"},
    {0x10, "no parameter set NALs involved\n"},
    {0x20, "current data error concealed specified\n"},
    {0x40, "ref picure list contains null ptrs within uiRefCount range\n"},
    {0x1000, "invalid argument specified\n"},
    {0x2000, "initializing operation is expected\n"},
    {0x4000, "out of memory due to new request\n"},
    {0x8000,
     "actual picture size exceeds size of dst pBuffer feed in decoder, so need expand its "
     "size\n"},
};

void LogDecodeFailure(int length, unsigned state) {
  LogPrintf("**************Decode Failure************:H264DataSize:%d\n", length);
  if (state == 0) {
    LogPrintf("bit stream error-free\n");
    return;
  }
  for (const StateText& entry : kStateTexts) {
    if (state & entry.flag) LogPrintf("%s", entry.text);
  }
}

}  // namespace

H264Decoder::H264Decoder() {
  ISVCDecoder* decoder = nullptr;
  if (WelsCreateDecoder(&decoder) != 0 || !decoder) {
    LogPrintf("func:%s,line:%d,WelsCreateDecoder failed\n", __FUNCTION__, __LINE__);
    return;
  }
  // The decoder's own trace would write to stderr; failures are logged here.
  int quiet = WELS_LOG_QUIET;
  decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam param{};
  param.pFileNameRestructed = nullptr;
  param.uiCpuLoad = 0;
  param.uiTargetDqLayer = 255;
  param.eEcActiveIdc = ERROR_CON_SLICE_COPY;
  param.bParseOnly = false;
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (decoder->Initialize(&param) != 0) {
    LogPrintf("func:%s,line:%d,decoder Initialize failed\n", __FUNCTION__, __LINE__);
    WelsDestroyDecoder(decoder);
    return;
  }
  mDecoder = decoder;
}

H264Decoder::~H264Decoder() { Uninitialize(); }

void H264Decoder::Uninitialize() {
  if (!mDecoder) return;
  mDecoder->Uninitialize();
  WelsDestroyDecoder(mDecoder);
  mDecoder = nullptr;
  mPicture.clear();
  mPicture.shrink_to_fit();
}

bool H264Decoder::Take(uint8_t* const* planes, const SBufferInfo& info) {
  if (info.iBufferStatus != 1 || !planes[0] || !planes[1] || !planes[2]) return false;
  const SSysMEMBuffer& layout = info.UsrData.sSystemBuffer;
  const int w = layout.iWidth;
  const int h = layout.iHeight;
  const size_t size = I420Size(w, h);
  if (size == 0) return false;
  // Sized for the picture at hand: a stream may change its size at any SPS.
  if (mPicture.size() != size) mPicture.assign(size, 0);
  uint8_t* y = mPicture.data();
  uint8_t* u = y + static_cast<size_t>(w) * h;
  uint8_t* v = u + static_cast<size_t>(I420ChromaWidth(w)) * I420ChromaHeight(h);
  libyuv::I420Copy(planes[0], layout.iStride[0], planes[1], layout.iStride[1], planes[2],
                   layout.iStride[1], y, w, u, I420ChromaWidth(w), v, I420ChromaWidth(w), w, h);
  mWidth = w;
  mHeight = h;
  return true;
}

const uint8_t* H264Decoder::Decode(const uint8_t* data, int length) {
  mWidth = -1;
  mHeight = -1;
  if (!mDecoder || !data || length <= 0) return nullptr;
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info{};
  unsigned state = mDecoder->DecodeFrame2(data, length, planes, &info);
  bool got = Take(planes, info);
  // The unit is a whole picture: end the stream so far, so that the decoder
  // finishes a unit it would otherwise keep until the next one arrives ...
  planes[0] = planes[1] = planes[2] = nullptr;
  info = SBufferInfo{};
  state |= mDecoder->DecodeFrame2(nullptr, 0, planes, &info);
  got |= Take(planes, info);
  // ... and give up the pictures it holds back for reordering. The newest
  // picture is packed last and is the one shown.
  for (int i = 0; i < kMaxHeldPictures; ++i) {
    planes[0] = planes[1] = planes[2] = nullptr;
    info = SBufferInfo{};
    mDecoder->FlushFrame(planes, &info);
    if (!Take(planes, info)) break;
    got = true;
  }
  if (!got) {
    mWidth = -1;
    mHeight = -1;
    LogDecodeFailure(length, state);
    return nullptr;
  }
  return mPicture.data();
}

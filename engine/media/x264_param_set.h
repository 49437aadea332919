#ifndef ENGINE_MEDIA_X264_PARAM_SET_H_
#define ENGINE_MEDIA_X264_PARAM_SET_H_

// The casting stream's x264 parameter set, shared by H264Encoder and the bare
// encoder the benchmarks compare against. Includes x264.h: never include this
// where OpenH264's codec_api.h is included too (both define NAL_UNKNOWN ...).

#include <cstdint>

#include <x264.h>

#include "engine/media/h264_encoder.h"

// Preset "superfast" tuned "zerolatency", I420, the given size and rate, four
// threads, average-bitrate control, quality mode 0, SPS/PPS before every key
// picture, baseline profile. False when x264 rejects the preset or profile.
bool X264FillCastingParams(x264_param_t* param, int32_t width, int32_t height,
                           int32_t fps);
// Size and the size-derived bitrate (pixels / 400 kbit/s whatever the mode).
void X264ApplySize(x264_param_t* param, int32_t width, int32_t height);
// Frame rate, time base 1/fps and one key picture per second of pictures.
void X264ApplyFps(x264_param_t* param, int32_t fps);
// Bitrate and quantiser range of quality mode 1 (high) or any other (normal).
void X264ApplyQualityMode(x264_param_t* param, int32_t mode);

H264EncoderSettings X264ReadSettings(const x264_param_t& param);

#endif  // ENGINE_MEDIA_X264_PARAM_SET_H_

/*
 * Turns a picture size, frame rate and quality mode into x264 settings, and reads such settings
 * back as plain values. X264FillCastingParams builds the whole set through the Apply functions,
 * which can also change one aspect of a set filled before. The size has to come before the quality
 * mode, which derives its bitrate from the stored width and height. Both write the bitrate, so the
 * later call decides it.
 */
#include "engine/media/x264_param_set.h"

namespace {

// x264 ignores a rate cap without a buffer ("VBV maxrate specified, but no
// bufsize"), so every cap comes with a buffer of H264Encoder::kVbvBufferMs.
void SetRateCap(x264_param_t* param) {
  param->rc.i_vbv_max_bitrate = param->rc.i_bitrate;
  param->rc.i_vbv_buffer_size = static_cast<int>(
      static_cast<int64_t>(param->rc.i_vbv_max_bitrate) *
      H264Encoder::kVbvBufferMs / 1000);
}

}  // namespace

bool X264FillCastingParams(x264_param_t* param, int32_t width, int32_t height,
                           int32_t fps) {
  // The preset resets the whole structure, so anything set before it would be lost.
  if (x264_param_default_preset(param, "superfast", "zerolatency") < 0) {
    return false;
  }
  param->i_csp = X264_CSP_I420;
  X264ApplySize(param, width, height);
  X264ApplyFps(param, fps);
  param->i_threads = 4;
  param->i_log_level = X264_LOG_NONE;
  param->rc.i_rc_method = X264_RC_ABR;
  X264ApplyQualityMode(param, 0);
  param->b_repeat_headers = 1;
  // Comes last so that baseline's limits (no CABAC, no 8x8 transform) override what the preset
  // chose.
  return x264_param_apply_profile(param, "baseline") == 0;
}

void X264ApplySize(x264_param_t* param, int32_t width, int32_t height) {
  param->i_width = width;
  param->i_height = height;
  // 1920x1080 gives 2073600 / 400 = 5184 kbit/s. In mode 1 the mode has to be applied again after
  // a size change to regain its higher rate.
  param->rc.i_bitrate = width * height / 400;
  SetRateCap(param);
}

void X264ApplyFps(x264_param_t* param, int32_t fps) {
  param->i_fps_num = fps;
  param->i_fps_den = 1;
  param->i_timebase_num = 1;
  param->i_timebase_den = fps;
  param->i_keyint_max = fps;
}

void X264ApplyQualityMode(x264_param_t* param, int32_t mode) {
  const int32_t pixels = param->i_width * param->i_height;
  if (mode == 1) {
    // 1920x1080 gives 6912 kbit/s here, against 5184 in the other branch.
    param->rc.i_bitrate = pixels / 300;
    param->rc.i_qp_constant = 19;
    param->rc.i_qp_min = 19;
    param->rc.i_qp_max = 22;
  } else {
    param->rc.i_bitrate = pixels / 400;
    param->rc.i_qp_constant = 28;
    param->rc.i_qp_min = 28;
    param->rc.i_qp_max = 45;
  }
  param->rc.i_qp_step = 3;
  // The cap is a copy of the bitrate and has to be renewed with it.
  SetRateCap(param);
}

H264EncoderSettings X264ReadSettings(const x264_param_t& param) {
  H264EncoderSettings s;
  s.width = param.i_width;
  s.height = param.i_height;
  s.fpsNum = static_cast<int32_t>(param.i_fps_num);
  s.fpsDen = static_cast<int32_t>(param.i_fps_den);
  s.timebaseNum = static_cast<int32_t>(param.i_timebase_num);
  s.timebaseDen = static_cast<int32_t>(param.i_timebase_den);
  s.keyintMax = param.i_keyint_max;
  s.threads = param.i_threads;
  s.rcMethod = param.rc.i_rc_method;
  s.bitrate = param.rc.i_bitrate;
  s.vbvMaxBitrate = param.rc.i_vbv_max_bitrate;
  s.vbvBufferSize = param.rc.i_vbv_buffer_size;
  s.qpConstant = param.rc.i_qp_constant;
  s.qpMin = param.rc.i_qp_min;
  s.qpMax = param.rc.i_qp_max;
  s.qpStep = param.rc.i_qp_step;
  s.bframes = param.i_bframe;
  s.cabac = param.b_cabac != 0;
  s.transform8x8 = param.analyse.b_transform_8x8 != 0;
  s.repeatHeaders = param.b_repeat_headers != 0;
  return s;
}

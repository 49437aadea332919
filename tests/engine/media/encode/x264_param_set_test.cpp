#include "engine/media/x264_param_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/media/bare_x264_encoder.h"
#include "engine/media/h264_encoder.h"
#include "tests/engine/media/encode/encoder_test_pictures.h"

namespace {

// Opens x264 with the casting parameters (640x360 at 10 fps), optionally
// without a VBV buffer, and returns the picture sizes of a run of detailed
// pictures.
std::vector<int> PictureSizes(bool withBuffer, int pictures, x264_param_t* active) {
  const int w = 640, h = 360;
  x264_param_t param;
  EXPECT_TRUE(X264FillCastingParams(&param, w, h, 10));
  if (!withBuffer) param.rc.i_vbv_buffer_size = 0;
  x264_t* encoder = x264_encoder_open(&param);
  EXPECT_NE(encoder, nullptr);
  if (!encoder) return {};
  x264_encoder_parameters(encoder, active);
  x264_picture_t in, out;
  x264_picture_init(&in);
  in.img.i_csp = X264_CSP_I420;
  in.img.i_plane = 3;
  in.img.i_stride[0] = w;
  in.img.i_stride[1] = in.img.i_stride[2] = w / 2;
  std::vector<int> sizes;
  for (int i = 0; i < pictures; ++i) {
    std::vector<uint8_t> pic = BlockPicture(w, h, 2, i);
    in.img.plane[0] = pic.data();
    in.img.plane[1] = pic.data() + w * h;
    in.img.plane[2] = pic.data() + w * h + w * h / 4;
    in.i_pts = i;
    x264_nal_t* nals = nullptr;
    int count = 0;
    sizes.push_back(x264_encoder_encode(encoder, &nals, &count, &in, &out));
  }
  x264_encoder_close(encoder);
  return sizes;
}

}  // namespace

// x264 drops a rate cap that has no buffer size; the casting parameters give
// the cap a buffer, so it holds.
TEST(X264ParamSet, RateCapSurvivesOpenOnlyWithABuffer) {
  x264_param_t active;
  PictureSizes(false, 1, &active);
  EXPECT_EQ(active.rc.i_vbv_max_bitrate, 0) << "x264 ignored the cap";
  PictureSizes(true, 1, &active);
  EXPECT_EQ(active.rc.i_vbv_max_bitrate, 640 * 360 / 400);
  EXPECT_EQ(active.rc.i_vbv_buffer_size, 640 * 360 / 400 * H264Encoder::kVbvBufferMs / 1000);
}

// Without the buffer a key picture of detailed content takes over a second
// of the link's rate in one go; with it every picture fits the buffer.
TEST(X264ParamSet, BufferBoundsKeyPictures) {
  x264_param_t active;
  const std::vector<int> capped = PictureSizes(true, 30, &active);
  const int bufferBytes = active.rc.i_vbv_buffer_size * 1000 / 8;
  ASSERT_EQ(capped.size(), 30u);
  EXPECT_LE(*std::max_element(capped.begin(), capped.end()), bufferBytes);

  const std::vector<int> uncapped = PictureSizes(false, 30, &active);
  ASSERT_EQ(uncapped.size(), 30u);
  EXPECT_GT(uncapped[0], bufferBytes) << "the content does not show the cap";
}

// The benchmark's floor encodes exactly what the casting encoder encodes.
TEST(BareX264Encoder, ProducesTheSameStreamSizesAsTheCastingEncoder) {
  H264Encoder encoder;
  BareX264Encoder bare;
  ASSERT_EQ(encoder.Open(640, 360, 15), 0);
  ASSERT_TRUE(bare.Open(640, 360, 15, 0));
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> pic = MovingSquarePicture(640, 360, i);
    int32_t size = 0;
    ASSERT_NE(encoder.Encode(pic.data(), &size), nullptr);
    EXPECT_EQ(bare.Encode(pic.data()), size);
  }
  EXPECT_EQ(bare.Encode(nullptr), -1);
  bare.Close();
  EXPECT_EQ(bare.Encode(MovingSquarePicture(640, 360, 0).data()), -1);
}

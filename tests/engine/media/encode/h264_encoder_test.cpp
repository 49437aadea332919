#include "engine/media/h264_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/engine/media/encode/encoder_test_pictures.h"
#include "tests/engine/media/encode/nal_reader.h"

namespace {

constexpr int kNalSlice = 1;
constexpr int kNalIdr = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr int kRcAbr = 2;  // X264_RC_ABR

std::vector<int> EncodeTypes(H264Encoder& encoder, const std::vector<uint8_t>& pic) {
  int32_t size = -1;
  const uint8_t* out = encoder.Encode(pic.data(), &size);
  if (!out) return {};
  return NalTypes(out, static_cast<size_t>(size));
}

bool Contains(const std::vector<int>& v, int x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Picture indexes (from 0) that carry an IDR slice.
std::vector<int> IdrPictures(H264Encoder& encoder, int width, int height,
                             int first, int count) {
  std::vector<int> idr;
  for (int i = first; i < first + count; ++i) {
    const std::vector<int> types =
        EncodeTypes(encoder, MovingSquarePicture(width, height, i));
    EXPECT_FALSE(types.empty()) << "picture " << i;
    if (Contains(types, kNalIdr)) idr.push_back(i);
  }
  return idr;
}

SpsInfo FirstSps(const uint8_t* out, int32_t size) {
  for (const NalUnit& u : SplitAnnexB(out, static_cast<size_t>(size))) {
    if (u.type == kNalSps) return ParseSps(u);
  }
  return {};
}

struct RateCase {
  const char* name;
  int width, height, fps;
  int qualityMode;                   // applied after Open, -1 none
  int resizeWidth, resizeHeight;     // applied after that, 0 none
  int bitrate, qpConstant, qpMin, qpMax;
};

const RateCase kRateCases[] = {
    {"720p at 10 fps", 1280, 720, 10, -1, 0, 0, 2304, 28, 28, 45},
    {"1080p normal", 1920, 1080, 40, 0, 0, 0, 5184, 28, 28, 45},
    {"1080p high quality", 1920, 1080, 40, 1, 0, 0, 6912, 19, 19, 22},
    // A resize keeps the divisor 400 whatever the mode; the range stays.
    {"high quality then 1728x1080", 1920, 1080, 40, 1, 1728, 1080, 4665, 19, 19, 22},
    {"1600x900 at 15 fps", 1600, 900, 15, -1, 0, 0, 3600, 28, 28, 45},
};

}  // namespace

TEST(H264Encoder, RateAndQualityTable) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(c.name);
    H264Encoder encoder;
    ASSERT_EQ(encoder.Open(c.width, c.height, c.fps), 0);
    if (c.qualityMode >= 0) encoder.SetQualityMode(c.qualityMode);
    if (c.resizeWidth) encoder.SetSize(c.resizeWidth, c.resizeHeight);
    ASSERT_EQ(encoder.Reopen(), 0);

    H264EncoderSettings kept = encoder.GetSettings();
    H264EncoderSettings active;
    ASSERT_TRUE(encoder.GetActiveSettings(&active));
    for (const H264EncoderSettings& s : {kept, active}) {
      EXPECT_EQ(s.bitrate, c.bitrate);
      EXPECT_EQ(s.qpConstant, c.qpConstant);
      EXPECT_EQ(s.qpMin, c.qpMin);
      EXPECT_EQ(s.qpMax, c.qpMax);
      EXPECT_EQ(s.qpStep, 3);
      EXPECT_EQ(s.rcMethod, kRcAbr);
      EXPECT_EQ(s.keyintMax, c.fps);
      EXPECT_EQ(s.fpsNum, c.fps);
      EXPECT_EQ(s.fpsDen, 1);
      EXPECT_EQ(s.timebaseNum, 1);
      EXPECT_EQ(s.timebaseDen, c.fps);
      EXPECT_EQ(s.threads, 4);
      // Baseline profile: no B pictures, no CABAC, no 8x8 transform.
      EXPECT_EQ(s.bframes, 0);
      EXPECT_FALSE(s.cabac);
      EXPECT_FALSE(s.transform8x8);
      EXPECT_TRUE(s.repeatHeaders);
      // The rate cap runs in x264 (it drops a cap that has no buffer).
      EXPECT_EQ(s.vbvMaxBitrate, c.bitrate);
      EXPECT_EQ(s.vbvBufferSize, c.bitrate * H264Encoder::kVbvBufferMs / 1000);
    }
    EXPECT_EQ(encoder.GetWidth(), c.resizeWidth ? c.resizeWidth : c.width);
    EXPECT_EQ(encoder.GetFps(), c.fps);
    EXPECT_EQ(encoder.GetQualityMode(), c.qualityMode < 0 ? 0 : c.qualityMode);
  }
}

TEST(H264Encoder, OpenResetsQualityModeToNormal) {
  H264Encoder encoder;
  encoder.SetQualityMode(1);
  ASSERT_EQ(encoder.Open(640, 360, 10), 0);
  EXPECT_EQ(encoder.GetQualityMode(), 0);
  EXPECT_EQ(encoder.GetSettings().bitrate, 640 * 360 / 400);
}

TEST(H264Encoder, FirstPictureStartsWithParameterSetsAndIdr) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(640, 360, 10), 0);
  const std::vector<int> types = EncodeTypes(encoder, MovingSquarePicture(640, 360, 0));
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0], kNalSps);
  EXPECT_EQ(types[1], kNalPps);
  EXPECT_TRUE(Contains(types, kNalIdr));
}

TEST(H264Encoder, IdrWithSpsAndPpsEveryKeyInterval) {
  const int fps = 10;
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(320, 240, fps), 0);
  for (int i = 0; i < 3 * fps; ++i) {
    SCOPED_TRACE(i);
    const std::vector<int> types = EncodeTypes(encoder, MovingSquarePicture(320, 240, i));
    ASSERT_FALSE(types.empty());
    if (i % fps == 0) {
      ASSERT_GE(types.size(), 3u);
      EXPECT_EQ(types[0], kNalSps);
      EXPECT_EQ(types[1], kNalPps);
      EXPECT_TRUE(Contains(types, kNalIdr));
    } else {
      EXPECT_FALSE(Contains(types, kNalIdr));
      EXPECT_FALSE(Contains(types, kNalSps));
      EXPECT_TRUE(Contains(types, kNalSlice));
    }
  }
}

// An fps change is applied without a new instance: the stream goes on
// without an extra key picture, and the kept rate reads back as the new one
// so the owner does not reconfigure again on the next picture.
TEST(H264Encoder, ReconfigureOnFpsChangeKeepsTheStreamGoing) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(320, 240, 10), 0);
  EXPECT_EQ(IdrPictures(encoder, 320, 240, 0, 5), (std::vector<int>{0}));

  encoder.SetFps(15);
  EXPECT_EQ(encoder.Reconfigure(), 0);
  EXPECT_TRUE(encoder.IsOpen());
  EXPECT_EQ(encoder.GetFps(), 15);
  const H264EncoderSettings kept = encoder.GetSettings();
  EXPECT_EQ(kept.fpsNum, 15);
  EXPECT_EQ(kept.keyintMax, 15);
  EXPECT_EQ(kept.timebaseDen, 15);
  // The next key picture comes on the running schedule, not at the change.
  const std::vector<int> idr = IdrPictures(encoder, 320, 240, 5, 20);
  ASSERT_FALSE(idr.empty());
  EXPECT_GT(idr.front(), 5);
}

// With a buffer behind the cap, x264 takes a new bitrate into the running
// instance (it ignores rate changes of an instance without VBV).
TEST(H264Encoder, ReconfigureCarriesANewBitrate) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(640, 360, 10), 0);
  encoder.SetQualityMode(1);
  EXPECT_EQ(encoder.Reconfigure(), 0);
  // x264 applies a reconfiguration with the next picture.
  std::vector<uint8_t> pic = MovingSquarePicture(640, 360, 0);
  int32_t size = 0;
  ASSERT_NE(encoder.Encode(pic.data(), &size), nullptr);
  H264EncoderSettings active;
  ASSERT_TRUE(encoder.GetActiveSettings(&active));
  EXPECT_EQ(active.bitrate, 640 * 360 / 300);
  EXPECT_EQ(active.vbvMaxBitrate, 640 * 360 / 300);
}

TEST(H264Encoder, ReopenAfterFpsChangeMovesTheKeyInterval) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(320, 240, 10), 0);
  EXPECT_EQ(IdrPictures(encoder, 320, 240, 0, 15), (std::vector<int>{0, 10}));
  encoder.SetFps(15);
  ASSERT_EQ(encoder.Reopen(), 0);
  H264EncoderSettings active;
  ASSERT_TRUE(encoder.GetActiveSettings(&active));
  EXPECT_EQ(active.fpsNum, 15);
  EXPECT_EQ(active.keyintMax, 15);
  EXPECT_EQ(IdrPictures(encoder, 320, 240, 15, 46), (std::vector<int>{15, 30, 45, 60}));
}

TEST(H264Encoder, ReopenOnSizeChangeAnnouncesTheNewSize) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(320, 240, 10), 0);
  std::vector<uint8_t> small = MovingSquarePicture(320, 240, 0);
  int32_t size = 0;
  const uint8_t* out = encoder.Encode(small.data(), &size);
  ASSERT_NE(out, nullptr);
  SpsInfo sps = FirstSps(out, size);
  ASSERT_TRUE(sps.ok);
  EXPECT_EQ(sps.profileIdc, 66);
  EXPECT_EQ(sps.width, 320);
  EXPECT_EQ(sps.height, 240);

  encoder.SetSize(640, 360);
  ASSERT_EQ(encoder.Reopen(), 0);
  EXPECT_EQ(encoder.GetSettings().bitrate, 640 * 360 / 400);
  std::vector<uint8_t> large = MovingSquarePicture(640, 360, 1);
  out = encoder.Encode(large.data(), &size);
  ASSERT_NE(out, nullptr);
  sps = FirstSps(out, size);
  ASSERT_TRUE(sps.ok);
  EXPECT_EQ(sps.width, 640);
  EXPECT_EQ(sps.height, 360);
  EXPECT_TRUE(Contains(NalTypes(out, size), kNalIdr));
}

TEST(H264Encoder, OddSizeIsCroppedInTheSequenceParameters) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(802, 602, 10), 0);
  std::vector<uint8_t> pic = MovingSquarePicture(802, 602, 0);
  int32_t size = 0;
  const uint8_t* out = encoder.Encode(pic.data(), &size);
  ASSERT_NE(out, nullptr);
  const SpsInfo sps = FirstSps(out, size);
  ASSERT_TRUE(sps.ok);
  EXPECT_EQ(sps.width, 802);
  EXPECT_EQ(sps.height, 602);
}

// The previous picture was laid out for the old size; encoding it again with
// the new strides would read far past its end.
TEST(H264Encoder, NullPictureAfterSizeChangeIsRefused) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(320, 240, 10), 0);
  std::vector<uint8_t> small = MovingSquarePicture(320, 240, 0);
  int32_t size = 0;
  ASSERT_NE(encoder.Encode(small.data(), &size), nullptr);
  // Same size: the previous planes are encoded again.
  size = -1;
  EXPECT_NE(encoder.Encode(nullptr, &size), nullptr);
  EXPECT_GT(size, 0);

  encoder.SetSize(1280, 720);
  ASSERT_EQ(encoder.Reopen(), 0);
  size = -1;
  EXPECT_EQ(encoder.Encode(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST(H264Encoder, EncodeAfterFailedReopenReturnsNothing) {
  H264Encoder encoder;
  int32_t size = -1;
  std::vector<uint8_t> pic = MovingSquarePicture(320, 240, 0);
  EXPECT_EQ(encoder.Encode(pic.data(), &size), nullptr) << "never opened";
  EXPECT_EQ(size, 0);

  ASSERT_EQ(encoder.Open(320, 240, 10), 0);
  ASSERT_NE(encoder.Encode(pic.data(), &size), nullptr);
  encoder.SetSize(0, 0);  // x264 refuses to open this size
  EXPECT_EQ(encoder.Reopen(), -1);
  EXPECT_FALSE(encoder.IsOpen());
  size = -1;
  EXPECT_EQ(encoder.Encode(pic.data(), &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(encoder.Reconfigure(), -1);

  // The caller's retry brings it back.
  encoder.SetSize(320, 240);
  ASSERT_EQ(encoder.Reopen(), 0);
  EXPECT_TRUE(encoder.IsOpen());
  EXPECT_NE(encoder.Encode(pic.data(), &size), nullptr);
  EXPECT_GT(size, 0);
}

TEST(H264Encoder, FailedOpenKeepsParametersUntilClose) {
  H264Encoder encoder;
  EXPECT_EQ(encoder.Open(0, 0, 10), -1);
  EXPECT_FALSE(encoder.IsOpen());
  EXPECT_EQ(encoder.GetFps(), 10);
  encoder.Close();
  EXPECT_EQ(encoder.GetFps(), 0);
  EXPECT_EQ(encoder.Open(320, 240, 10), 0);
  EXPECT_TRUE(encoder.IsOpen());
}

TEST(H264Encoder, OutputKeepsZeroPaddingWhenGrownAndReused) {
  H264Encoder encoder;
  ASSERT_EQ(encoder.Open(320, 240, 10), 0);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // A noisy key picture grows the buffer; the calm pictures reuse it.
    std::vector<uint8_t> pic =
        i == 0 ? NoisePicture(320, 240, 7) : MovingSquarePicture(320, 240, i);
    int32_t size = 0;
    const uint8_t* out = encoder.Encode(pic.data(), &size);
    ASSERT_NE(out, nullptr);
    ASSERT_GT(size, 0);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(out[size + k], 0) << k;
  }
}

// The reverse stream's decoding path without a window: H.264 from the fake
// receiver's own x264 goes through H264Player into a display that records
// every picture.
#include "engine/media/h264_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/record_manager.h"
#include "tests/engine/media/reverse/allocation_limit.h"
#include "tests/engine/media/reverse/recording_display.h"
#include "tests/support/fake_reverse_stream.h"
#include "tests/support/log_capture.h"

namespace {

using fake::Bytes;

// Generous: the machine may be busy with other builds.
constexpr int kWaitMs = 20000;
// Decoded pictures of the pattern look like their source at least this much.
constexpr double kPsnrFloor = 35.0;

void Feed(H264Player* player, const std::vector<Bytes>& units) {
  for (const Bytes& unit : units) {
    for (const Bytes& piece : fake::ReceiverPieces(unit)) {
      player->H264Display(piece.data(), static_cast<int>(piece.size()));
    }
  }
}

// Waits until the last picture shown is pattern picture `index`.
bool WaitForPatternPicture(test::RecordingDisplay* display, int width, int height, int index) {
  const bool shown = display->WaitForLast(
      [&](const test::ShownPicture& p) {
        return p.width == width && p.height == height && !p.data.empty() &&
               fake::ReadPatternNumberI420(p.data.data(), width, height) ==
                   index % fake::kPatternColours;
      },
      kWaitMs);
  if (!shown) {
    for (const test::ShownPicture& p : display->Pictures()) {
      std::printf("shown %dx%d pattern %d\n", p.width, p.height,
                  p.data.empty() ? -2 : fake::ReadPatternNumberI420(p.data.data(), p.width, p.height));
    }
  }
  return shown;
}

void ExpectPattern(const test::ShownPicture& shown, int width, int height, int index) {
  SCOPED_TRACE("picture " + std::to_string(index));
  ASSERT_EQ(width, shown.width);
  ASSERT_EQ(height, shown.height);
  ASSERT_FALSE(shown.data.empty());
  EXPECT_EQ(index % fake::kPatternColours,
            fake::ReadPatternNumberI420(shown.data.data(), width, height));
  const Bytes source = fake::PatternPicture(width, height, index);
  EXPECT_GE(fake::LumaPsnr(source.data(), shown.data.data(), width, height), kPsnrFloor);
}

struct ProfileCase {
  const char* name;
  bool high;
  int width;
  int height;
};

class DecodingProfiles : public ::testing::TestWithParam<ProfileCase> {};

// Every unit shows at once: the high profile's reordering delay must not
// hold a picture back until the next one arrives.
TEST_P(DecodingProfiles, EveryPictureComesOutAtOnceWithThePattern) {
  const ProfileCase& c = GetParam();
  fake::ReverseStreamEncoder encoder({c.width, c.height, c.high, 12, 30});
  ASSERT_TRUE(encoder.ok());
  test::RecordingDisplay display;
  H264Player player(&display);
  ASSERT_TRUE(player.IsRunning());
  EXPECT_FALSE(player.IsWindow());
  constexpr int kPictures = 30;
  for (int i = 0; i < kPictures; ++i) {
    Feed(&player, encoder.EncodePattern(i));
    ASSERT_TRUE(display.WaitForCount(static_cast<size_t>(i) + 1, kWaitMs)) << "picture " << i;
  }
  const std::vector<test::ShownPicture> shown = display.Pictures();
  ASSERT_EQ(static_cast<size_t>(kPictures), shown.size());
  for (int i = 0; i < kPictures; ++i) ExpectPattern(shown[i], c.width, c.height, i);
  for (int reserved : display.Reserved()) EXPECT_EQ(0, reserved);
  player.WaitForDecodeThreadEnd();
  const H264Player::Stats stats = player.GetStats();
  EXPECT_EQ(static_cast<uint64_t>(kPictures), stats.decoded);
  EXPECT_EQ(0u, stats.failed);
  EXPECT_EQ(0u, stats.dropped);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodingProfiles,
                         ::testing::Values(ProfileCase{"Baseline", false, 320, 240},
                                           ProfileCase{"High", true, 320, 240},
                                           ProfileCase{"HighOddSize", true, 250, 142}),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(H264Player, PiecesOverTheLargeChunkSizeAreJoined) {
  // A noisy picture too large for one piece of the receiver.
  constexpr int kW = 1280;
  constexpr int kH = 720;
  fake::ReverseStreamEncoder encoder({kW, kH, false, 30, 30});
  Bytes noise = fake::PatternPicture(kW, kH, 0);
  std::mt19937 random(7);
  for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) noise[i] = static_cast<uint8_t>(random());
  const std::vector<Bytes> units = encoder.Encode(noise);
  size_t largest = 0;
  for (const Bytes& u : units) largest = std::max(largest, u.size());
  ASSERT_GT(largest, fake::kReversePieceBytes);
  test::RecordingDisplay display;
  H264Player player(&display);
  Feed(&player, units);
  ASSERT_TRUE(display.WaitForCount(1, kWaitMs));
  const test::ShownPicture shown = display.Pictures()[0];
  ASSERT_EQ(kW, shown.width);
  EXPECT_GE(fake::LumaPsnr(noise.data(), shown.data.data(), kW, kH), 25.0);
}

TEST(H264Player, ASizeChangeMidStreamGivesPicturesOfTheNewSize) {
  test::RecordingDisplay display;
  H264Player player(&display);
  fake::ReverseStreamEncoder first({320, 240, true, 30, 30});
  fake::ReverseStreamEncoder second({176, 144, false, 30, 30});
  for (int i = 0; i < 5; ++i) Feed(&player, first.EncodePattern(i));
  for (int i = 0; i < 5; ++i) Feed(&player, second.EncodePattern(i));
  for (int i = 5; i < 8; ++i) Feed(&player, first.EncodePattern(i));  // P pictures of the old size
  Feed(&player, fake::ReverseStreamEncoder({320, 240, false, 30, 30}).EncodePattern(7));
  ASSERT_TRUE(WaitForPatternPicture(&display, 320, 240, 7));
  const std::vector<test::ShownPicture> shown = display.Pictures();
  for (int i = 0; i < 5; ++i) ExpectPattern(shown[i], 320, 240, i);
  for (int i = 0; i < 5; ++i) ExpectPattern(shown[5 + i], 176, 144, i);
  // The last IDR of the old size decodes whatever came between.
  ExpectPattern(shown.back(), 320, 240, 7);
}

TEST(H264Player, GarbageAndTruncatedUnitsAreLoggedAndDecodingRecovers) {
  test::LogCapture log;
  test::RecordingDisplay display;
  H264Player player(&display);
  fake::ReverseStreamEncoder encoder({320, 240, false, 30, 30});
  Feed(&player, encoder.EncodePattern(0));
  ASSERT_TRUE(display.WaitForCount(1, kWaitMs));

  std::mt19937 random(3);
  auto garbage = [&](size_t n, bool startCode) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random());
    if (startCode && n >= 5) {
      b[0] = b[1] = b[2] = 0;
      b[3] = 1;
      b[4] = 0x41;
    }
    return b;
  };
  const std::vector<Bytes> bad = {
      garbage(700, true), garbage(3000, false), garbage(65536, true), garbage(40, true),
      garbage(5, true),   garbage(1, false),    Bytes{0, 0, 0, 1, 0x67},  // an empty SPS
      Bytes{0, 0, 0, 1, 0x68, 0xFF},                                      // a broken PPS
      garbage(2000, true)};
  for (const Bytes& b : bad) player.H264Display(b.data(), static_cast<int>(b.size()));
  // A truncated IDR and P pictures that refer to it.
  fake::ReverseStreamEncoder cut({320, 240, false, 30, 30});
  std::vector<Bytes> idr = cut.EncodePattern(1);
  idr.back().resize(idr.back().size() / 2);
  Feed(&player, idr);
  for (int i = 2; i < 4; ++i) Feed(&player, cut.EncodePattern(i));
  // A clean restart: the next IDR with its parameter sets.
  fake::ReverseStreamEncoder fresh({320, 240, false, 30, 30});
  for (int i = 4; i < 7; ++i) Feed(&player, fresh.EncodePattern(i));
  ASSERT_TRUE(WaitForPatternPicture(&display, 320, 240, 6));
  player.WaitForDecodeThreadEnd();

  const std::vector<test::ShownPicture> shown = display.Pictures();
  ExpectPattern(shown.back(), 320, 240, 6);
  const H264Player::Stats stats = player.GetStats();
  EXPECT_GT(stats.failed, 0u);
  // A unit that gives nothing reaches the display as "no picture".
  bool sawNone = false;
  for (const test::ShownPicture& s : shown) sawNone |= s.data.empty() && s.width == -1;
  EXPECT_TRUE(sawNone);
  EXPECT_TRUE(log.Contains("Decode Failure"));
}

// A player that has shown the first picture of a stream of small pictures
// with one key picture at its start, and the log.
class H264PlayerAfterAPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    Feed(&player, encoder.EncodePattern(0));
    ASSERT_TRUE(display.WaitForCount(1, kWaitMs));
  }

  test::LogCapture log;
  test::RecordingDisplay display;
  H264Player player{&display};
  fake::ReverseStreamEncoder encoder{{160, 96, false, 1000, 30}};
};

TEST_F(H264PlayerAfterAPicture, ALaggingDecoderDropsUntilTheNextKeyPicture) {
  display.Hold(true);  // the decoder thread stops in Display
  Feed(&player, encoder.EncodePattern(1));
  const int extra = static_cast<int>(H264Player::kMaxQueuedUnits) + 20;
  for (int i = 2; i < 2 + extra; ++i) Feed(&player, encoder.EncodePattern(i));
  H264Player::Stats stats = player.GetStats();
  EXPECT_GT(stats.dropped, 0u);
  EXPECT_LE(stats.queued, H264Player::kMaxQueuedUnits + 2);
  // P pictures keep being dropped, even with room in the queue.
  display.Hold(false);
  ASSERT_TRUE(display.WaitForCount(static_cast<size_t>(stats.queued), kWaitMs));
  Feed(&player, encoder.EncodePattern(2 + extra));
  // A key picture resumes decoding.
  fake::ReverseStreamEncoder restart({160, 96, false, 1000, 30});
  Feed(&player, restart.EncodePattern(5));
  Feed(&player, restart.EncodePattern(6));
  ASSERT_TRUE(WaitForPatternPicture(&display, 160, 96, 6));
  player.WaitForDecodeThreadEnd();
  EXPECT_EQ(stats.queued + 2, display.Pictures().size());
  EXPECT_TRUE(log.Contains("units dropped while the decoder lagged"));
}

// A non-IDR slice of |bytes| bytes that comes as one piece.
Bytes LargeSlice(size_t bytes) {
  Bytes slice(bytes, 0x5A);
  slice[0] = slice[1] = slice[2] = 0;
  slice[3] = 1;
  slice[4] = 0x41;
  return slice;
}

TEST_F(H264PlayerAfterAPicture, QueuedBytesStayWithinTheirBoundWhileTheDecoderLags) {
  display.Hold(true);  // the decoder thread stops in Display
  Feed(&player, encoder.EncodePattern(1));
  // Far fewer units than the unit bound, four times the bytes bound.
  constexpr size_t kSliceBytes = 2u * 1024 * 1024;
  const Bytes slice = LargeSlice(kSliceBytes);
  const size_t offered = 4 * H264Player::kMaxQueuedBytes / kSliceBytes;
  ASSERT_LT(offered, H264Player::kMaxQueuedUnits);
  for (size_t i = 0; i < offered; ++i) player.H264Display(slice.data(), static_cast<int>(slice.size()));
  const H264Player::Stats stats = player.GetStats();
  ASSERT_GE(stats.queued, 2u);
  const uint64_t largeQueued = stats.queued - 2;
  // One of them may already be in the decoder's hands.
  EXPECT_LE(largeQueued * kSliceBytes, H264Player::kMaxQueuedBytes + kSliceBytes);
  EXPECT_EQ(offered, largeQueued + stats.dropped);
  EXPECT_TRUE(log.Contains("decoder lags"));
  // A key picture resumes decoding once there is room again.
  display.Hold(false);
  ASSERT_TRUE(display.WaitForCount(static_cast<size_t>(stats.queued), kWaitMs));
  fake::ReverseStreamEncoder restart({160, 96, false, 1000, 30});
  Feed(&player, restart.EncodePattern(5));
  ASSERT_TRUE(WaitForPatternPicture(&display, 160, 96, 5));
}

// Memory runs out on the receive thread while a unit is joined: the unit is
// dropped and logged, the pictures that refer to it too, and decoding goes
// on from the next key picture.
TEST_F(H264PlayerAfterAPicture, AUnitThatFindsNoMemoryIsDroppedAndDecodingResumesAtAKeyPicture) {
  // Part of a unit is held, then its last piece needs more than there is.
  const Bytes part = LargeSlice(H264UnitAssembler::kPartialPieceA);
  const Bytes last = LargeSlice(12u * 1024 * 1024);
  const size_t refusedBefore = test::ScopedAllocationLimit::Refused();
  {
    test::ScopedAllocationLimit limit(8u * 1024 * 1024);
    player.H264Display(part.data(), static_cast<int>(part.size()));
    player.H264Display(last.data(), static_cast<int>(last.size()));
  }
  ASSERT_GT(test::ScopedAllocationLimit::Refused(), refusedBefore);
  Feed(&player, encoder.EncodePattern(1));  // refers to the lost unit
  fake::ReverseStreamEncoder restart({160, 96, false, 1000, 30});
  Feed(&player, restart.EncodePattern(2));
  ASSERT_TRUE(WaitForPatternPicture(&display, 160, 96, 2));
  player.WaitForDecodeThreadEnd();
  const std::vector<test::ShownPicture> shown = display.Pictures();
  ASSERT_EQ(2u, shown.size());
  ExpectPattern(shown[0], 160, 96, 0);
  ExpectPattern(shown[1], 160, 96, 2);
  const H264Player::Stats stats = player.GetStats();
  EXPECT_EQ(0u, stats.failed);
  EXPECT_GE(stats.dropped, 2u);
  EXPECT_TRUE(log.Contains("no memory for a unit"));
}

TEST(H264Player, EndingFreesTheQueueAndIsIdempotent) {
  test::LogCapture log;
  test::RecordingDisplay display;
  auto player = std::make_unique<H264Player>(&display);
  fake::ReverseStreamEncoder encoder({160, 96, false, 30, 30});
  display.Hold(true);
  for (int i = 0; i < 10; ++i) Feed(player.get(), encoder.EncodePattern(i));
  // The decoder thread waits in Display: let it go as the end begins.
  std::thread release([&display] {
    Sleep(200);
    display.Hold(false);
  });
  player->WaitForDecodeThreadEnd();
  release.join();
  EXPECT_FALSE(player->IsRunning());
  EXPECT_FALSE(player->ParameterSetsSeen());
  EXPECT_LT(display.Pictures().size(), 10u);
  EXPECT_TRUE(log.Contains("queued units freed"));
  player->WaitForDecodeThreadEnd();
  // Pieces after the end are ignored.
  Feed(player.get(), encoder.EncodePattern(10));
  player.reset();
}

TEST(ReverseStreamStart, ASizeThatIsNotPositiveStartsNothing) {
  const struct {
    int w, h;
  } kSizes[] = {{0, 720}, {1280, 0}, {-1280, 720}, {0, 0}};
  for (const auto& s : kSizes) {
    EXPECT_EQ(1, recordManager.InitH264Player(s.w, s.h));
    EXPECT_FALSE(recordManager.HasH264Player());
    EXPECT_EQ(0, recordManager.mCastState.load());
  }
  // Pieces without a player and a release without one do nothing.
  const uint8_t piece[] = {0, 0, 0, 1, 0x67, 1, 2, 3};
  recordManager.PushTVMirrorData(piece, sizeof(piece));
  recordManager.PushTVMirrorData(nullptr, 8);
  recordManager.ReleaseH264Player();
  recordManager.SendTVMirrorWindowSize();
  EXPECT_FALSE(recordManager.HasH264Player());
}

}  // namespace

// The casting sound on the wire: a tone cast with the pictures to the fake
// receiver over loopback. Sound and pictures share the connection; the
// frames the fake collects must still be whole ADTS frames that decode to
// the tone (check_sound_wire.py), and the pictures must still decode.
#include "engine/net/tv_window_messages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/audio_format_record.h"
#include "tests/support/media/fed_frame_source.h"
#include "engine/media/record_manager.h"
#include "tests/support/media/sine_pcm_source.h"
#include "engine/media/wasapi_loopback_source.h"
#include "engine/net/message_type.h"
#include "tests/engine/media/casting/cast_receiver.h"

namespace {

size_t AdtsLength(const fake::Bytes& f) {
  if (f.size() < 7 || f[0] != 0xFF || (f[1] & 0xF6) != 0xF0) return 0;
  return ((f[3] & 3u) << 11) | (static_cast<size_t>(f[4]) << 3) | (f[5] >> 5);
}

// A picture that moves, so the stream carries real slices.
std::vector<uint8_t> Picture(int w, int h, int index) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4, 0x40);
  for (int y = h / 3; y < h / 3 + 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      const size_t at = (static_cast<size_t>(y) * w + (x + index * 6) % w) * 4;
      bgra[at] = bgra[at + 1] = bgra[at + 2] = 0xE0;
    }
  }
  return bgra;
}

// The sound shares the link with the pictures, and the receiver here reads
// on the machine's own processors: on a starved machine its reading slows,
// the pictures' backlog grows and the program lets sound give way (most
// frames dropped, as on a slow link). Frames then come slower but keep
// coming, so the wait is for them to keep coming (each within kQuietMs of
// the last), not for a pace; a sound that stops for good still fails.
constexpr int kQuietMs = 20000;
constexpr ULONGLONG kFramesAtMostMs = 240000;  // under the test's limit (300 s)

bool WaitWhileFramesCome(fake::FakeReceiver& fake, uint16_t type, size_t count) {
  const ULONGLONG end = GetTickCount64() + kFramesAtMostMs;
  for (size_t have = fake.CountOf(type); have < count; have = fake.CountOf(type)) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    const int wait = static_cast<int>(std::min<ULONGLONG>(kQuietMs, end - now));
    if (!fake.WaitForMessage(type, wait, have + 1)) return false;
  }
  return true;
}

class SoundOverTheWire : public ::testing::Test {
 protected:
  void SetUp() override {
    rm.mScreenRecoder.mDxgiFailed = false;
    rm.mScreenRecoder.SetFrameSourceFactory([] {
      auto fed = std::make_unique<FedFrameSource>(640, 360);
      for (int i = 0; i < 600; ++i) fed->PushPicture(Picture(640, 360, i));
      return fed;
    });
    rm.SetResolution(640, 360);
    rm.SetWatcherTimings(100, 5, 200);
    SinePcmOptions tone;
    tone.realtime = true;  // packets at the pace a sound card gives them
    rm.mAudioCaster.Loopback().SetSourceFactory(
        [tone] { return std::make_unique<SinePcmSource>(tone, nullptr); });
    rm.mAudioCaster.SetAudioEnable(1);
    ASSERT_TRUE(rx.Connect(&rm.tvClient));
    // A receiver says it is there every second; one silent for 15 s is
    // taken for gone and the link ends, which a starved machine reaches
    // before the sound below is all there.
    rx.fake.StartHeartbeats(1000);
  }
  void TearDown() override {
    rm.StopRecord(0);
    rm.tvClient.Close(true);
    rm.mAudioCaster.SetAudioEnable(0);
    rm.mAudioCaster.Loopback().SetSourceFactory(
        [] { return std::make_unique<WasapiLoopbackSource>(); });
  }

  RecordManager& rm = recordManager;
  test::CastReceiver rx{false, true};
};

}  // namespace

TEST_F(SoundOverTheWire, ToneAndPicturesArriveWhole) {
  rm.mConnectMode = 0;
  rm.StartRecord(0);
  // About three seconds of sound, with pictures all along.
  ASSERT_TRUE(WaitWhileFramesCome(rx.fake, TYPE_AUDIO_FRAME, 140))
      << rx.fake.CountOf(TYPE_AUDIO_FRAME) << " sound frames";
  ASSERT_TRUE(WaitWhileFramesCome(rx.fake, TYPE_VIDEO_FRAME, 20))
      << rx.fake.CountOf(TYPE_VIDEO_FRAME) << " pictures";
  rm.StopRecord(0);

  const auto formats = rx.fake.MessagesOfType(TYPE_AUDIO_FORMAT);
  ASSERT_EQ(formats.size(), 1u);
  uint8_t expect[kAudioFormatRecordSize];
  BuildAudioFormatRecord(2, 48000, expect);
  EXPECT_EQ(formats[0].payload, fake::Bytes(expect, expect + sizeof(expect)));

  const auto frames = rx.fake.MessagesOfType(TYPE_AUDIO_FRAME);
  std::vector<fake::Bytes> adts;
  for (const auto& m : frames) {
    ASSERT_EQ(AdtsLength(m.payload), m.payload.size()) << "frame " << adts.size();
    adts.push_back(m.payload);
  }
  const std::vector<fake::Bytes> pictures = rx.RawPictures();
  ASSERT_GE(pictures.size(), 20u);

  const std::string dir = test::ArtifactDir();
  if (dir.empty()) return;
  FILE* f = std::fopen((dir + "/sine_48000_2_1000.aac").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (const auto& a : adts) std::fwrite(a.data(), 1, a.size(), f);
  std::fclose(f);
  f = std::fopen((dir + "/wire.h264").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (const auto& p : pictures) std::fwrite(p.data(), 1, p.size(), f);
  std::fclose(f);
}

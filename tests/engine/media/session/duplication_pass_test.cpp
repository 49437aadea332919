// The desktop-duplication pass of the capture, fed by a stand-in frame source
// (Wine has no duplication): conversion of fed pictures, the failure rules
// that hand the capture over to GDI, and its resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/media/duplication_first_recoder.h"
#include "tests/support/media/fed_frame_source.h"
#include "engine/media/screen_recoder.h"
#include "engine/media/yuv_frame.h"

namespace {

using FedRecoder = DuplicationFirstRecoder;

struct Received {
  std::atomic<int> count{0};
  std::atomic<int> y{-1};
  std::atomic<int> width{0};
  int stopAfter = 5;
};

int32_t Keep(ScreenRecoder*, YuvFrame* frame, void* user) {
  auto* r = static_cast<Received*>(user);
  r->y = frame->data[0];
  r->width = frame->width;
  return ++r->count >= r->stopAfter ? -1 : 0;
}

std::vector<uint8_t> Solid(int w, int h, uint32_t bgra) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.size(); i += 4) std::memcpy(&p[i], &bgra, 4);
  return p;
}

TEST(DuplicationPass, FedPicturesArriveConvertedAtTheEncodedSize) {
  FedRecoder capturer;
  FedFrameSource* source = nullptr;
  capturer.SetFrameSourceFactory([&] {
    auto fed = std::make_unique<FedFrameSource>(320, 240);
    for (int i = 0; i < 10; ++i) fed->PushPicture(Solid(320, 240, 0xFFFF0000u));  // red
    source = fed.get();
    return fed;
  });
  capturer.mSuggestWidth = 640;
  capturer.mSuggestHeight = 360;
  Received r;
  EXPECT_EQ(capturer.StartRecorder(&Keep, &r), ScreenRecoder::kPassStopped);
  EXPECT_EQ(r.count.load(), 5);
  EXPECT_NEAR(r.y.load(), 82, 2) << "red in BT.601";
  EXPECT_EQ(r.width.load(), capturer.GetYUVWidth());
  EXPECT_FALSE(capturer.mDxgiFailed.load());
  EXPECT_EQ(capturer.gdiPasses.load(), 0);
}

// The pass converts straight from the source's rows, which a mapped texture
// pads: the padding (white here) must never reach the picture (black).
TEST(DuplicationPass, PaddedRowsConvertWithoutTheirPadding) {
  const int w = 330, h = 200, pitch = 352 * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * h, 0xFF);
  for (int y = 0; y < h; ++y) {
    const std::vector<uint8_t> black = Solid(w, 1, 0xFF000000u);
    std::memcpy(&rows[static_cast<size_t>(y) * pitch], black.data(), black.size());
  }
  FedRecoder capturer;
  capturer.SetFrameSourceFactory([&] {
    auto fed = std::make_unique<FedFrameSource>(w, h);
    fed->SetRowPitch(pitch);
    for (int i = 0; i < 4; ++i) fed->PushPicture(rows);
    return fed;
  });
  struct Brightest {
    std::atomic<int> count{0};
    std::atomic<int> maxY{0};
  } seen;
  capturer.StartRecorder(
      [](ScreenRecoder*, YuvFrame* frame, void* user) -> int32_t {
        auto* s = static_cast<Brightest*>(user);
        const uint8_t* y = frame->data;
        const int brightest = *std::max_element(y, y + static_cast<size_t>(frame->width) * frame->height);
        if (brightest > s->maxY) s->maxY = brightest;
        return ++s->count >= 3 ? -1 : 0;
      },
      &seen);
  EXPECT_EQ(seen.count.load(), 3);
  EXPECT_LE(seen.maxY.load(), 20) << "black rows only, no padding";
}

TEST(DuplicationPass, LostAccessHandsTheCaptureToGdi) {
  FedRecoder capturer;
  int made = 0;
  std::vector<FedFrameSource*> sources;
  capturer.SetFrameSourceFactory([&] {
    ++made;
    auto fed = std::make_unique<FedFrameSource>(320, 240);
    fed->PushPicture(Solid(320, 240, 0xFF00FF00u));
    fed->PushResult(kFrameAccessLost);
    sources.push_back(fed.get());
    return fed;
  });
  Received r;
  r.stopAfter = 3;  // one duplicated picture, then GDI pictures of the screen
  capturer.StartRecorder(&Keep, &r);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(capturer.mDxgiFailed.load());
  EXPECT_GE(capturer.gdiPasses.load(), 1);
  EXPECT_TRUE(capturer.mSizeChanged.load()) << "the pass restarted";
}

TEST(DuplicationPass, InitialisationFailureOrRotationFallsBackToGdi) {
  for (int rotated = 0; rotated < 2; ++rotated) {
    FedRecoder capturer;
    capturer.SetFrameSourceFactory([&] {
      auto fed = std::make_unique<FedFrameSource>(320, 240, rotated ? kFrameOk : kFrameUnexpectedError);
      if (rotated) fed->SetRotation(2);  // 90 degrees
      return fed;
    });
    Received r;
    r.stopAfter = 2;
    capturer.StartRecorder(&Keep, &r);
    EXPECT_TRUE(capturer.mDxgiFailed.load()) << rotated;
    EXPECT_EQ(r.count.load(), 2) << "GDI pictures followed";
  }
}

TEST(DuplicationPass, StillDesktopKeepsPicturesComingFromTheScreen) {
  FedRecoder capturer;
  capturer.SetFrameSourceFactory([&] {
    auto fed = std::make_unique<FedFrameSource>(320, 240);
    fed->SetWait(std::chrono::milliseconds(5));  // nothing fed: every wait times out
    return fed;
  });
  Received r;
  r.stopAfter = 4;
  capturer.StartRecorder(&Keep, &r);
  EXPECT_EQ(r.count.load(), 4) << "the BitBlt fall-back gave pictures";
  EXPECT_FALSE(capturer.mDxgiFailed.load());
}

}  // namespace

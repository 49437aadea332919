// The desktop-duplication pass of the capture, fed by a stand-in frame source
// (Wine has no duplication): conversion of fed pictures, the failure rules
// that hand the capture over to GDI, and its resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/media/display_change.h"
#include "tests/support/media/duplication_first_recoder.h"
#include "tests/support/media/fed_frame_source.h"
#include "engine/media/duplication_retry.h"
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

// The tries' back-off clock in the test's hand: it moves only when the test
// moves it, so a retry comes when the test says and never because the host
// was slow.
class HeldClockRecoder : public DuplicationFirstRecoder {
 public:
  std::atomic<int64_t> clockMs{0};

 protected:
  int64_t RetryNowMs() override { return clockMs.load(); }
};

// Waits up to 10 s for done(); its last answer.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

// A capture that runs on a thread of its own until the test ends it.
class RunningCapture {
 public:
  RunningCapture(ScreenRecoder& capturer, Received& received) : mCapturer(capturer) {
    received.stopAfter = 1 << 30;
    mThread = std::thread([&] {
      mThreadId = GetCurrentThreadId();
      mCapturer.StartRecorder(&Keep, &received);
    });
  }
  ~RunningCapture() {
    mCapturer.RequestStop();
    mThread.join();
  }
  DWORD ThreadId() const { return mThreadId.load(); }

 private:
  ScreenRecoder& mCapturer;
  std::atomic<DWORD> mThreadId{0};
  std::thread mThread;
};

constexpr uint32_t kRed = 0xFFFF0000u;  // Y 82 in BT.601

TEST(DuplicationPass, LostAccessHandsTheCaptureToGdiUntilARetryHeals) {
  HeldClockRecoder capturer;
  std::atomic<int> made{0};
  capturer.SetFrameSourceFactory([&] {
    auto fed = std::make_unique<FedFrameSource>(320, 240);
    if (++made == 1) {
      fed->PushPicture(Solid(320, 240, 0xFF00FF00u));
      fed->PushResult(kFrameAccessLost);
    } else {
      for (int i = 0; i < 200; ++i) fed->PushPicture(Solid(320, 240, kRed));
    }
    return fed;
  });
  Received r;
  RunningCapture running(capturer, r);
  // One duplicated picture, then GDI pictures of the screen.
  ASSERT_TRUE(WaitFor([&] { return capturer.mGdiPass.load() && r.count.load() >= 3; }));
  EXPECT_TRUE(capturer.mDxgiFailed.load());
  EXPECT_GE(capturer.gdiPasses.load(), 1);
  EXPECT_TRUE(capturer.mSizeChanged.load()) << "the pass restarted";
  const int onGdi = r.count.load();
  ASSERT_TRUE(WaitFor([&] { return r.count.load() >= onGdi + 5; })) << "GDI pictures go on";
  EXPECT_EQ(made.load(), 1) << "no try before the back-off's first delay";
  EXPECT_TRUE(capturer.mGdiPass.load());

  capturer.clockMs += DuplicationRetry::kFirstDelayMs;
  EXPECT_TRUE(WaitFor([&] {
    return !capturer.mDxgiFailed.load() && !capturer.mGdiPass.load() && std::abs(r.y.load() - 82) <= 2;
  })) << "the retry's duplication gives the pictures";
  EXPECT_EQ(made.load(), 2);
}

// Unsupported (the program on another adapter than the screen's) does not
// heal by waiting: no try on the back-off's clock however far it goes, a
// try after the display changes, and that try beside the grabs, not on the
// thread that grabs pictures.
TEST(DuplicationPass, AnUnsupportedDuplicationIsTriedAgainOnlyAfterADisplayChange) {
  HeldClockRecoder capturer;
  std::atomic<int> made{0};
  std::atomic<bool> supported{false};
  std::atomic<DWORD> triedOn{0};
  capturer.SetFrameSourceFactory([&] {
    ++made;
    triedOn = GetCurrentThreadId();
    auto fed = std::make_unique<FedFrameSource>(320, 240, supported.load() ? kFrameOk : kFrameUnsupported);
    for (int i = 0; i < 200; ++i) fed->PushPicture(Solid(320, 240, kRed));
    return fed;
  });
  Received r;
  RunningCapture running(capturer, r);
  ASSERT_TRUE(WaitFor([&] { return capturer.mGdiPass.load() && r.count.load() >= 3; })) << "GDI pictures";
  EXPECT_TRUE(capturer.mDxgiFailed.load());
  EXPECT_EQ(made.load(), 1);

  capturer.clockMs += 60 * DuplicationRetry::kMaxDelayMs;
  const int onGdi = r.count.load();
  ASSERT_TRUE(WaitFor([&] { return r.count.load() >= onGdi + 5; })) << "GDI pictures go on";
  EXPECT_EQ(made.load(), 1) << "no try on the clock";

  supported = true;
  test_display::DisplayChanged();
  EXPECT_TRUE(WaitFor([&] {
    return !capturer.mDxgiFailed.load() && !capturer.mGdiPass.load() && std::abs(r.y.load() - 82) <= 2;
  })) << "duplication again after the display changed";
  EXPECT_EQ(made.load(), 2);
  EXPECT_NE(triedOn.load(), running.ThreadId()) << "the try ran beside the grabs";
}

TEST(DuplicationPass, InitialisationFailureFallsBackToGdi) {
  FedRecoder capturer;
  capturer.SetFrameSourceFactory([&] { return std::make_unique<FedFrameSource>(320, 240, kFrameUnexpectedError); });
  Received r;
  r.stopAfter = 2;
  capturer.StartRecorder(&Keep, &r);
  EXPECT_TRUE(capturer.mDxgiFailed.load());
  EXPECT_EQ(r.count.load(), 2) << "GDI pictures followed";
}

// The desktop image of a turned output as its mode holds it: the desktop's
// point (x, y) is, turned by 90 degrees, the image's row x, column h-1-y; by
// 180, row h-1-y, column w-1-x; by 270, row w-1-x, column y.
std::vector<uint8_t> AsTheModeHoldsIt(const std::vector<uint8_t>& upright, int w, int h, int rotation) {
  std::vector<uint8_t> image(upright.size());
  const uint32_t* from = reinterpret_cast<const uint32_t*>(upright.data());
  uint32_t* to = reinterpret_cast<uint32_t*>(image.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t at = static_cast<size_t>(y) * w + x;
      if (rotation == 2) at = static_cast<size_t>(x) * h + (h - 1 - y);
      if (rotation == 3) at = static_cast<size_t>(h - 1 - y) * w + (w - 1 - x);
      if (rotation == 4) at = static_cast<size_t>(w - 1 - x) * h + y;
      to[at] = from[static_cast<size_t>(y) * w + x];
    }
  }
  return image;
}

// A turned output (a monitor on its side) is cast as its user sees it, and
// stays on duplication.
TEST(DuplicationPass, ATurnedOutputIsCastUpright) {
  const int w = 320, h = 240;
  // Upright: the top left quarter white, the rest black.
  std::vector<uint8_t> upright = Solid(w, h, 0xFF000000u);
  for (int y = 0; y < h / 2; ++y) {
    const std::vector<uint8_t> white = Solid(w / 2, 1, 0xFFFFFFFFu);
    std::memcpy(&upright[static_cast<size_t>(y) * w * 4], white.data(), white.size());
  }
  for (int rotation : {1, 2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "DXGI_MODE_ROTATION " << rotation);
    FedRecoder capturer;
    capturer.mSuggestWidth = w;
    capturer.mSuggestHeight = h;
    const std::vector<uint8_t> turned = AsTheModeHoldsIt(upright, w, h, rotation);
    struct Luma {
      std::atomic<int> count{0};
      std::mutex lock;
      std::vector<uint8_t> y;
      int width = 0, height = 0;
      // The source of the pass and its picture: one more for each seen.
      std::atomic<FedFrameSource*> source{nullptr};
      const std::vector<uint8_t>* picture = nullptr;
    } seen;
    seen.picture = &turned;
    capturer.SetFrameSourceFactory([&] {
      auto fed = std::make_unique<FedFrameSource>(w, h);
      fed->SetRotation(rotation);
      // The source never runs dry in the test, so that no still desktop's
      // grab of the (black) test screen takes the newest picture's place
      // when the callback's thread is slow.
      fed->SetWait(std::chrono::milliseconds(20000));
      for (int i = 0; i < 6; ++i) fed->PushPicture(turned);
      seen.source = fed.get();
      return fed;
    });
    capturer.StartRecorder(
        [](ScreenRecoder*, YuvFrame* frame, void* user) -> int32_t {
          auto* s = static_cast<Luma*>(user);
          std::lock_guard<std::mutex> hold(s->lock);
          s->y.assign(frame->data, frame->data + static_cast<size_t>(frame->width) * frame->height);
          s->width = frame->width;
          s->height = frame->height;
          if (FedFrameSource* source = s->source.load()) source->PushPicture(*s->picture);
          return ++s->count >= 3 ? -1 : 0;
        },
        &seen);
    ASSERT_EQ(seen.count.load(), 3);
    EXPECT_FALSE(capturer.mDxgiFailed.load());
    EXPECT_EQ(capturer.gdiPasses.load(), 0);
    ASSERT_EQ(seen.width, w);
    ASSERT_EQ(seen.height, h);
    auto luma = [&](int x, int y) { return static_cast<int>(seen.y[static_cast<size_t>(y) * w + x]); };
    EXPECT_GT(luma(w / 4, h / 4), 200) << "top left";
    EXPECT_LT(luma(3 * w / 4, h / 4), 40) << "top right";
    EXPECT_LT(luma(w / 4, 3 * h / 4), 40) << "bottom left";
    EXPECT_LT(luma(3 * w / 4, 3 * h / 4), 40) << "bottom right";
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

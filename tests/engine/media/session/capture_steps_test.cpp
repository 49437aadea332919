// Pure steps of the capture: the encoded size, the frame rate, the I420
// conversion, the pass loop's restart and stop rules, and the picture queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/media/screen_recoder.h"
#include "engine/media/yuv_convert.h"
#include "engine/media/yuv_frame.h"

namespace {

struct SizeCase {
  int srcW, srcH, suggestW, suggestH, wantW, wantH;
};

TEST(ScreenRecoderSize, EncodedSizeTable) {
  const SizeCase cases[] = {
      {1920, 1080, 1920, 1080, 1920, 1080},
      {2560, 1600, 1920, 1080, 1728, 1080},
      {3840, 2160, 2560, 1440, 2560, 1440},
      {3840, 2160, 3840, 2160, 2560, 1440},  // capped
      {1366, 768, 1920, 1080, 1366, 768},
      {3440, 1440, 1920, 1080, 1920, 804},
      {801, 601, 1920, 1080, 802, 602},
      {641, 361, 1920, 1080, 642, 362},
      {4000, 2200, 1920, 1080, 1920, 1056},
      {1, 1, 1920, 1080, 2, 2},
  };
  for (const SizeCase& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ScreenRecoder::ComputeYuvSize(c.srcW, c.srcH, c.suggestW, c.suggestH, &w, &h));
    EXPECT_EQ(w, c.wantW) << c.srcW << "x" << c.srcH;
    EXPECT_EQ(h, c.wantH) << c.srcW << "x" << c.srcH;
  }
}

TEST(ScreenRecoderSize, EmptySourceGivesNoSizeInsteadOfADivisionByZero) {
  int32_t w = 7, h = 7;
  EXPECT_FALSE(ScreenRecoder::ComputeYuvSize(0, 0, 1920, 1080, &w, &h));
  EXPECT_FALSE(ScreenRecoder::ComputeYuvSize(800, 0, 1920, 1080, &w, &h));
  EXPECT_EQ(w, 7);
  ScreenRecoder capturer;
  capturer.mCaptureMode = 2;  // a window mode without a window: 0 x 0
  capturer.mShareWnd = nullptr;
  capturer.CalcYUVSize();
  EXPECT_EQ(capturer.mScreenWidth.load(), 0);
  EXPECT_EQ(capturer.GetYUVWidth(), 0) << "no size computed yet: the source size";
}

TEST(ScreenRecoderFps, SetFpsCapsAndReportsChange) {
  ScreenRecoder capturer;
  EXPECT_EQ(capturer.GetFps(), 40);
  EXPECT_EQ(capturer.GetFrameInterval(), 25);
  EXPECT_TRUE(capturer.SetFps(61));
  EXPECT_EQ(capturer.GetFps(), 60);
  EXPECT_EQ(capturer.GetFrameInterval(), 16);
  EXPECT_TRUE(capturer.SetFps(30));
  EXPECT_FALSE(capturer.SetFps(30));
  EXPECT_TRUE(capturer.SetFps(0));
  EXPECT_EQ(capturer.GetFps(), 1) << "at least one picture a second";
  EXPECT_EQ(capturer.GetFrameInterval(), 1000);
}

// BT.601 limited range, as libyuv converts.
TEST(YuvConvert, ColoursAndOddWidthsConvertWithoutTornChroma) {
  const int w = 801, h = 3;
  std::vector<uint32_t> argb(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) argb[y * w + x] = x < 400 ? 0xFFFF0000u : 0xFF0000FFu;  // red | blue
  }
  std::vector<uint8_t> out(I420Size(w, h), 0xEE);
  ASSERT_EQ(ARGBToI420Scaled(reinterpret_cast<uint8_t*>(argb.data()), w, h, out.data(), w, h), 0);
  const int cw = I420ChromaWidth(w), ch = I420ChromaHeight(h);
  const uint8_t* u = out.data() + w * h;
  const uint8_t* v = u + cw * ch;
  EXPECT_NEAR(out[0], 82, 2);
  EXPECT_NEAR(out[w - 1], 41, 2);
  for (int row = 0; row < ch; ++row) {
    EXPECT_NEAR(u[row * cw + 0], 90, 2) << row;
    EXPECT_NEAR(v[row * cw + 0], 240, 2) << row;
    // The last chroma column (covering pixel 800 alone) is blue on every row.
    EXPECT_NEAR(u[row * cw + cw - 1], 240, 2) << row;
    EXPECT_NEAR(v[row * cw + cw - 1], 110, 2) << row;
  }
}

TEST(YuvConvert, ScalingKeepsColourAndRejectsBadSizes) {
  const int w = 64, h = 48;
  std::vector<uint32_t> argb(w * h, 0xFF00FF00u);  // green
  std::vector<uint8_t> out(I420Size(32, 24));
  ASSERT_EQ(ARGBToI420Scaled(reinterpret_cast<uint8_t*>(argb.data()), w, h, out.data(), 32, 24), 0);
  EXPECT_NEAR(out[0], 145, 2);
  EXPECT_NEAR(out[32 * 24], 54, 2);
  std::vector<uint8_t> back(I420Size(w, h));
  ASSERT_EQ(I420ScaleCopy(out.data(), 32, 24, back.data(), w, h), 0);
  EXPECT_NEAR(back[w * h - 1], 145, 2);
  EXPECT_EQ(ARGBToI420Scaled(reinterpret_cast<uint8_t*>(argb.data()), 0, h, out.data(), 32, 24), -1);
  EXPECT_EQ(I420ScaleCopy(out.data(), 32, 24, back.data(), w, 0), -1);
}

// A capture whose desktop-duplication pass is scripted by the test.
class ScriptedRecoder : public ScreenRecoder {
 public:
  std::function<int32_t(ScriptedRecoder*)> pass;
  std::atomic<int> passes{0};
  using ScreenRecoder::KeepRunning;
  using ScreenRecoder::PoolBitmap;
  using ScreenRecoder::PushFilled;
  using ScreenRecoder::TakeFree;

 protected:
  int32_t RunDxgiPass() override {
    ++passes;
    return pass(this);
  }
  bool UseDesktopDuplication() override { return true; }
};

TEST(ScreenRecoderLoop, StopArrivingAsAPassEndsForARestartIsNotLost) {
  ScriptedRecoder capturer;
  capturer.pass = [](ScriptedRecoder* self) {
    if (self->passes.load() == 3) self->RequestStop();  // stop lands as the pass ends
    return int32_t{ScreenRecoder::kPassSizeChanged};     // which asks for a restart
  };
  std::atomic<bool> done{false};
  std::thread loop([&] {
    capturer.StartRecorder([](ScreenRecoder*, YuvFrame*, void*) { return 0; }, nullptr);
    done = true;
  });
  for (int i = 0; i < 500 && !done.load(); ++i) Sleep(10);
  EXPECT_TRUE(done.load()) << "the pass loop kept restarting after the stop";
  if (!done.load()) capturer.RequestStop();
  loop.join();
  EXPECT_EQ(capturer.passes.load(), 3);
  EXPECT_TRUE(capturer.mSizeChanged.load());
}

TEST(ScreenRecoderLoop, RestartRulesByPassResult) {
  struct Case {
    int32_t result;
    bool setsDxgiFailed;
    int wantPasses;
  };
  const Case cases[] = {
      {ScreenRecoder::kPassStopped, false, 1},
      {ScreenRecoder::kPassTopologyChanged, false, 4},  // restarts until the script stops
      {ScreenRecoder::kPassDxgiFailed, false, 1},       // -1 without the failed flag ends
  };
  for (const Case& c : cases) {
    ScriptedRecoder capturer;
    capturer.pass = [c](ScriptedRecoder* self) {
      if (self->passes.load() == 4) self->RequestStop();
      if (c.setsDxgiFailed) self->mDxgiFailed = true;
      return c.result;
    };
    capturer.StartRecorder([](ScreenRecoder*, YuvFrame*, void*) { return 0; }, nullptr);
    EXPECT_EQ(capturer.passes.load(), c.wantPasses) << c.result;
  }
}

// The feed thread hands out the newest picture; older ones waiting behind a
// slow callback go back to the pool instead of lagging the stream.
TEST(ScreenRecoderQueue, SlowCallbackAlwaysGetsTheNewestPicture) {
  ScriptedRecoder capturer;
  std::atomic<uint32_t> pushed{0};
  capturer.pass = [&](ScriptedRecoder* self) {
    self->CreateFramePool(16, 16, ScreenRecoder::kFormatI420);
    while (self->KeepRunning()) {
      if (YuvFrame* frame = self->TakeFree()) {
        frame->width = 16;
        frame->height = 16;
        const uint32_t n = ++pushed;
        std::memcpy(frame->data, &n, sizeof(n));
        self->PushFilled(frame);
      }
      Sleep(2);
    }
    self->running = false;
    self->DestroyFramePool();
    return int32_t{ScreenRecoder::kPassStopped};
  };
  struct Seen {
    std::vector<std::pair<uint32_t, uint32_t>> got;  // number, pushed at hand-out
    std::atomic<uint32_t>* pushed;
  } seen{{}, &pushed};
  std::thread loop([&] {
    capturer.StartRecorder(
        [](ScreenRecoder*, YuvFrame* frame, void* user) {
          auto* s = static_cast<Seen*>(user);
          uint32_t n;
          std::memcpy(&n, frame->data, sizeof(n));
          s->got.emplace_back(n, s->pushed->load());
          Sleep(40);  // slower than the capture
          return s->got.size() >= 8 ? -1 : 0;
        },
        &seen);
  });
  loop.join();
  ASSERT_GE(seen.got.size(), 8u);
  for (size_t i = 1; i < seen.got.size(); ++i) {
    EXPECT_GT(seen.got[i].first, seen.got[i - 1].first);
    // At hand-out the picture was at most a few pushes old (one may land
    // between the pick and the read of the counter).
    EXPECT_GE(seen.got[i].first + 3, seen.got[i].second) << i;
  }
  EXPECT_GT(capturer.GetDroppedStale(), 0);
}

// The grab buffers of a pass serve the next pass of the same picture size
// (a fresh buffer costs the first grab of a run its page faults), whole: a
// buffer the last pass left filled is free again. A pass of another size gets
// buffers of its own size.
TEST(ScreenRecoderQueue, PoolServesTheNextPassOfItsSizeAndIsRemadeForAnother) {
  ScriptedRecoder capturer;
  auto takeAll = [&](int32_t width, int32_t height) {
    std::vector<YuvFrame*> frames;
    while (YuvFrame* frame = capturer.TakeFree()) {
      BITMAP bm{};
      EXPECT_NE(GetObjectW(capturer.PoolBitmap(frame), sizeof(bm), &bm), 0);
      EXPECT_EQ(bm.bmWidth, width);
      EXPECT_EQ(bm.bmHeight, height);
      EXPECT_EQ(frame->width, 0) << "no picture of an earlier pass";
      frames.push_back(frame);
    }
    return frames;
  };
  capturer.CreateFramePool(16, 16, ScreenRecoder::kFormatBGRA);
  const std::vector<YuvFrame*> first = takeAll(16, 16);
  ASSERT_EQ(first.size(), size_t{ScreenRecoder::kPoolSize});
  first[0]->width = first[0]->height = 16;
  capturer.PushFilled(first[0]);  // left filled as the pass ends
  capturer.DestroyFramePool();

  capturer.CreateFramePool(16, 16, ScreenRecoder::kFormatBGRA);
  const std::vector<YuvFrame*> again = takeAll(16, 16);
  EXPECT_EQ(again.size(), size_t{ScreenRecoder::kPoolSize});
  capturer.DestroyFramePool();

  capturer.CreateFramePool(32, 8, ScreenRecoder::kFormatBGRA);
  EXPECT_EQ(takeAll(32, 8).size(), size_t{ScreenRecoder::kPoolSize});
  capturer.DestroyFramePool();
}

// The desktop pass's steps as the GDI road takes them.
class GdiRecoder : public ScreenRecoder {
 public:
  using ScreenRecoder::PoolBitmap;
  using ScreenRecoder::TakeFree;

 protected:
  bool UseDesktopDuplication() override { return false; }
};

// A connected receiver has the desktop's buffers made ahead for the pass that
// follows, and a pass's buffers are kept and read into again for the next;
// a release frees them unless a pass holds them. The duplication's road has
// no use for them.
TEST(ScreenRecoderQueue, BuffersMadeAheadServeTheNextPassAndGoOnlyWhenNoPassHoldsThem) {
  ScriptedRecoder duplicating;
  EXPECT_FALSE(duplicating.PrepareDesktopPool(duplicating.ReleaseMark()));

  GdiRecoder capturer;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_TRUE(capturer.PrepareDesktopPool(capturer.ReleaseMark()));
  capturer.CreateFramePool(width, height, ScreenRecoder::kFormatBGRA);
  YuvFrame* frame = capturer.TakeFree();
  ASSERT_NE(frame, nullptr);
  const HBITMAP dib = capturer.PoolBitmap(frame);
  EXPECT_FALSE(capturer.PrepareDesktopPool(capturer.ReleaseMark())) << "a pass holds them";
  capturer.DestroyFramePool();

  EXPECT_TRUE(capturer.PrepareDesktopPool(capturer.ReleaseMark())) << "kept and read into again";
  capturer.CreateFramePool(width, height, ScreenRecoder::kFormatBGRA);
  std::vector<HBITMAP> second;
  while (YuvFrame* f = capturer.TakeFree()) second.push_back(capturer.PoolBitmap(f));
  EXPECT_EQ(second.size(), size_t{ScreenRecoder::kPoolSize});
  EXPECT_NE(std::find(second.begin(), second.end(), dib), second.end()) << "the same buffers, not new ones";
  BITMAP bm{};
  capturer.ReleaseIdlePool();
  EXPECT_NE(GetObjectW(dib, sizeof(bm), &bm), 0) << "the pass keeps its buffers";
  capturer.DestroyFramePool();
  capturer.ReleaseIdlePool();
  EXPECT_EQ(GetObjectW(dib, sizeof(bm), &bm), 0) << "freed once no pass holds them";
  EXPECT_EQ(capturer.HeldBytes(), 0) << "the feed picture went too";
  EXPECT_TRUE(capturer.PrepareDesktopPool(capturer.ReleaseMark())) << "made anew for the next receiver";
}

// A preparation keeps nothing when the receiver went after it was asked
// for, however late it gets to run, and a release frees the feed picture
// with the pool.
TEST(ScreenRecoderQueue, APreparationAskedForBeforeAReleaseKeepsNothing) {
  const int64_t pool =
      int64_t{4} * GetSystemMetrics(SM_CXSCREEN) * GetSystemMetrics(SM_CYSCREEN) * ScreenRecoder::kPoolSize;
  GdiRecoder capturer;
  const uint32_t first = capturer.ReleaseMark();
  capturer.ReleaseIdlePool();
  EXPECT_FALSE(capturer.PrepareDesktopPool(first)) << "released before it ran";
  EXPECT_EQ(capturer.HeldBytes(), 0);

  ASSERT_TRUE(capturer.PrepareDesktopPool(capturer.ReleaseMark()));
  EXPECT_GT(capturer.HeldBytes(), pool) << "the pool and the feed picture are kept";
  const uint32_t second = capturer.ReleaseMark();
  capturer.ReleaseIdlePool();
  EXPECT_EQ(capturer.HeldBytes(), 0) << "the feed picture stayed";
  EXPECT_FALSE(capturer.PrepareDesktopPool(second));
  EXPECT_EQ(capturer.HeldBytes(), 0);
}

}  // namespace

namespace {

struct SizeWatch {
  std::atomic<int> pictures{0};
  std::atomic<int> bigPictures{0};
  std::atomic<int> lastWidth{0};
  ScreenRecoder* capturer = nullptr;
};

// The encoded size grows while a GDI pass runs (the resolution dialog calls
// CalcYUVSize from the UI thread): the feed thread's buffers grow with it.
TEST(ScreenRecoderBuffers, EncodedSizeGrowingMidPassGetsBiggerBuffers) {
  ScreenRecoder capturer;
  capturer.mDxgiFailed = true;
  capturer.mSuggestWidth = 320;
  capturer.mSuggestHeight = 180;
  SizeWatch watch;
  watch.capturer = &capturer;
  std::thread grow([&] {
    while (watch.pictures.load() < 3) Sleep(5);
    capturer.mSuggestWidth = 1920;
    capturer.mSuggestHeight = 1080;
    capturer.CalcYUVSize();
  });
  capturer.StartRecorder(
      [](ScreenRecoder* self, YuvFrame* frame, void* user) {
        auto* w = static_cast<SizeWatch*>(user);
        // Touch every byte of the picture the callback was promised.
        const size_t bytes = I420Size(frame->width, frame->height);
        volatile uint32_t sum = 0;
        for (size_t i = 0; i < bytes; i += 64) sum = sum + frame->data[i];
        sum = sum + frame->data[bytes - 1];
        w->lastWidth = frame->width;
        ++w->pictures;
        if (frame->width == self->GetYUVWidth() && frame->width > 320) ++w->bigPictures;
        return w->bigPictures.load() >= 3 ? -1 : 0;
      },
      &watch);
  grow.join();
  EXPECT_GE(watch.bigPictures.load(), 3);
  EXPECT_GT(watch.lastWidth.load(), 320);
}

}  // namespace

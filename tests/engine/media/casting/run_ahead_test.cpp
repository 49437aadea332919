// A run started ahead of its start, while the presenter is asked whether to
// cast: on every road of the capture it gets its first picture ready and
// sends nothing until StartRecord lets it go on; dropped or stopped before,
// the receiver hears nothing of it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/capture_state.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"
#include "tests/engine/media/casting/cast_receiver.h"
#include "tests/engine/media/casting/pattern_window.h"
#include "tests/engine/net/session/ui_stand_ins.h"
#include "tests/support/log_capture.h"
#include "tests/support/media/fed_frame_source.h"

namespace {

using test::CastReceiver;
using test::PatternWindow;

constexpr char kReadyAhead[] = "first picture ready ahead of the start";

// Polls the log until it holds `part` `count` times, at most timeoutMs.
bool WaitLogged(test::LogCapture* log, const std::string& part, size_t count, int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const std::string text = log->Text();
    size_t seen = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++seen;
    if (seen >= count) return true;
    if (GetTickCount64() - start > static_cast<ULONGLONG>(timeoutMs)) return false;
    Sleep(5);
  }
}

enum class Road { kGdiDesktop, kWindow, kDuplication };

const char* RoadName(Road road) {
  switch (road) {
    case Road::kGdiDesktop:
      return "GDI desktop";
    case Road::kWindow:
      return "one window";
    default:
      return "duplication";
  }
}

class RunAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    g_receiverEdition = 2;
    g_windowToastsClosed = true;
    rm.mMainWnd = recorder.hwnd();
    rm.mScreenRecoder.mNotifyWnd = recorder.hwnd();
    rm.SetResolution(640, 360);
    rm.SetWatcherTimings(200, 5, 200);
    rm.mAudioCaster.SetAudioEnable(0);
    ASSERT_TRUE(window.WaitPainted(2, 5000));
    ASSERT_TRUE(rx.Connect(&rm.tvClient));
  }
  void TearDown() override {
    rm.StopRecord(0);
    rm.mScreenRecoder.mCaptureMode = 0;
    rm.mScreenRecoder.mShareWnd = nullptr;
    rm.mScreenRecoder.SetFrameSourceFactory(nullptr);
    rm.tvClient.Close(true);
    g_receiverEdition = 0;
  }

  void TakeRoad(Road road) {
    ScreenRecoder& capture = rm.mScreenRecoder;
    capture.mDxgiFailed = road != Road::kDuplication;
    capture.mCaptureMode = road == Road::kWindow ? 2 : 0;
    capture.mShareWnd = road == Road::kWindow ? window.hwnd() : nullptr;
    if (road == Road::kDuplication) {
      capture.SetFrameSourceFactory([] {
        auto fed = std::make_unique<FedFrameSource>(640, 360);
        for (int i = 0; i < 200; ++i) {
          fed->PushPicture(std::vector<uint8_t>(size_t{640} * 360 * 4, static_cast<uint8_t>(i)));
        }
        return fed;
      });
    }
  }

  // What reached the receiver up to now: a message sent after everything
  // else on the control connection has arrived, so what came before it did.
  size_t CountUpToNow(uint16_t type) {
    const uint32_t state = 0;
    const size_t marks = rx.fake.CountOf(TYPE_PPT_STATE);
    EXPECT_GT(rm.SendTVMessage(TYPE_PPT_STATE, &state, sizeof(state)), 0);
    EXPECT_TRUE(rx.fake.WaitForMessage(TYPE_PPT_STATE, 10000, marks + 1).has_value());
    return rx.fake.CountOf(type);
  }

  RecordManager& rm = recordManager;
  MessageRecorderWindow recorder;
  PatternWindow window{100, 100, 640, 360, 40};
  CastReceiver rx{false, true};
};

// Held, then let go: the first picture was made while held, and the run
// casts as one started at once would.
TEST_F(RunAhead, EveryRoadGetsItsFirstPictureReadyAndSendsOnlyOnceLetGo) {
  for (Road road : {Road::kGdiDesktop, Road::kWindow, Road::kDuplication}) {
    SCOPED_TRACE(RoadName(road));
    test::LogCapture log;
    TakeRoad(road);
    const size_t starts = rx.fake.CountOf(TYPE_MIRROR_START);
    const size_t pictures = rx.fake.CountOf(TYPE_VIDEO_FRAME);
    const size_t stops = rx.fake.CountOf(TYPE_MIRROR_STOP);
    const uint32_t run = rm.StartRecordAhead();
    ASSERT_NE(run, 0u);
    EXPECT_EQ(rm.StartRecordAhead(), 0u) << "one run at a time";
    ASSERT_TRUE(WaitLogged(&log, kReadyAhead, 1, 30000)) << "no first picture while held";
    EXPECT_EQ(rm.mCastState.load(), 0) << "a held run is no cast yet";
    EXPECT_EQ(CountUpToNow(TYPE_MIRROR_START), starts) << "the stream was announced while held";
    EXPECT_EQ(rx.fake.CountOf(TYPE_VIDEO_FRAME), pictures);

    rm.StartRecord(0);
    EXPECT_EQ(rm.mCastState.load(), 1);
    EXPECT_TRUE(log.Contains("goes on, first picture ready"));
    ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_MIRROR_START, 30000, starts + 1).has_value());
    ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_VIDEO_FRAME, 30000, pictures + 5).has_value())
        << "the capture goes on after its first picture";
    rm.DropRecordAhead(run);
    EXPECT_EQ(rm.mCastState.load(), 1) << "a run let go is not dropped";
    rm.StopRecord(0);
    EXPECT_TRUE(rx.fake.WaitForMessage(TYPE_MIRROR_STOP, 10000, stops + 1).has_value());
    std::vector<fake::Bytes> sent;
    ASSERT_TRUE(rx.Pictures(&sent));
    ASSERT_GT(sent.size(), pictures);
    ASSERT_GE(sent[pictures].size(), 5u);
    EXPECT_EQ(sent[pictures][4] & 0x1F, 7) << "the stream opens with its SPS";
  }
}

// Held, then ended before its start, by the start's own drop or by a stop
// (a cancelled prompt, a wrong code, the window's close): nothing of it
// reaches the receiver, and the next start casts.
TEST_F(RunAhead, ARunEndedWhileHeldSendsNothing) {
  struct Case {
    Road road;
    bool byStop;
  };
  const Case cases[] = {{Road::kGdiDesktop, false}, {Road::kWindow, true}, {Road::kDuplication, false},
                        {Road::kDuplication, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << RoadName(c.road) << (c.byStop ? ", stopped" : ", dropped"));
    test::LogCapture log;
    TakeRoad(c.road);
    const size_t starts = rx.fake.CountOf(TYPE_MIRROR_START);
    const size_t pictures = rx.fake.CountOf(TYPE_VIDEO_FRAME);
    const size_t stops = rx.fake.CountOf(TYPE_MIRROR_STOP);
    const uint32_t run = rm.StartRecordAhead();
    ASSERT_NE(run, 0u);
    ASSERT_TRUE(WaitLogged(&log, kReadyAhead, 1, 30000));
    rm.DropRecordAhead(run - 1);  // an earlier start's: not this run
    EXPECT_EQ(CountUpToNow(TYPE_MIRROR_START), starts);
    if (c.byStop) {
      rm.StopRecord(1);
    } else {
      rm.DropRecordAhead(run);
    }
    EXPECT_EQ(rm.mCastState.load(), 0);
    EXPECT_EQ(CountUpToNow(TYPE_MIRROR_STOP), stops) << "a stop for a stream never announced";
    EXPECT_EQ(rx.fake.CountOf(TYPE_MIRROR_START), starts);
    EXPECT_EQ(rx.fake.CountOf(TYPE_VIDEO_FRAME), pictures) << "the held picture went out";

    rm.StartRecord(0);
    ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_VIDEO_FRAME, 30000, pictures + 1).has_value())
        << "no cast after a dropped run";
    rm.StopRecord(0);
    ASSERT_TRUE(rx.fake.WaitForMessage(TYPE_MIRROR_STOP, 10000, stops + 1).has_value());
  }
}

}  // namespace

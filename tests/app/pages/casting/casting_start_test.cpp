// Casting start and stop, and the reverse-casting requests, driven through
// the page's buttons against the fake receiver on loopback: what reaches the
// receiver, the casting-code prompt, the receiver's own cast request, and
// stops that end a pending start.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "app/pages/casting_start.h"
#include "app/shell/tray_icon.h"
#include "engine/media/capture_state.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"
#include "engine/net/screen_code_map.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/pages/casting/casting_page_fixture.h"
#include "tests/engine/media/casting/cast_receiver.h"
#include "tests/support/log_capture.h"
#include "ui/controls/virtual_tile_box.h"

namespace {

using casting_test::NoticeLog;
using casting_test::PageHost;
using casting_test::PumpUntil;

// Drives the page over a real client connection to a fake receiver and judges the outcome mainly
// by counting the messages that arrive there. A click starts the page's work; if a prompt or a
// share request is needed, the NoticeLog keeps its callback, and the test calls that to answer as
// the presenter would. Most waits pump, because tasks posted by the page run on the test thread
// and stand still while it blocks. The connection, the cast state and the remembered codes belong
// to process-wide objects, so the fixture resets them around each test.
constexpr int kCastWaitMs = 60000;

class CastingStartStop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept as a member so that a test can change one hook and install the set again, with the
    // others still recording into log.
    services = casting_test::RecordingServices(&log);
    SetCastingPageServices(services);
    g_receiverEdition = 2;
    g_windowToastsClosed = true;
    g_receiverCodePromptShown = false;
    g_screenCodeCheck = 0;
    g_currentScreenCode = nullptr;
    // Remembered codes are filed under the receiver's IP address. The fake receivers share the
    // loopback address, so a code left by an earlier test would pass for this one's and suppress
    // the prompt.
    ScreenCodeMap::Instance().Clear();
    RecordManager& rm = recordManager;
    rm.mScreenRecoder.mDxgiFailed = true;  // Wine has no desktop duplication
    rm.mScreenRecoder.mCaptureMode = 0;
    rm.SetResolution(1280, 720);
    rm.SetWatcherTimings(200, 5, 200);
    rm.mAudioCaster.SetAudioEnable(0);
    rx = std::make_unique<test::CastReceiver>(false, true);
    rm.tvClient.SetTargetAddr(rx->fake.Address());
    // A fatal failure here skips the test body, but TearDown still runs; it therefore has to cope
    // with a host that was not built yet.
    ASSERT_TRUE(rx->Connect(&rm.tvClient));
    // The client keeps the last code a receiver announced, also one of an
    // earlier test's receiver: this one announces that it needs none.
    ASSERT_TRUE(rx->fake.SendScreenCode(""));
    // Sending does not mean the client has taken the message in. A click before that could still
    // meet the old code and raise a prompt.
    ASSERT_TRUE(PumpUntil([&] { return rm.tvClient.ScreenCode().empty(); }, 10000));
    host = std::make_unique<PageHost>();
  }
  void TearDown() override {
    host.reset();
    // The order matters: the cast ends while the connection is still open, and the client closes
    // before the receiver at the other end is destroyed.
    recordManager.StopRecord(0);
    recordManager.tvClient.Close(true);
    recordManager.mCastState = 0;
    rx.reset();
    SetCastingPageServices(casting_test::RecordingServices(&spare));
    g_currentScreenCode = nullptr;
    g_screenCodeCheck = 0;
    ScreenCodeMap::Instance().Clear();
    g_receiverEdition = 0;
  }

  // Totals since SetUp created the receiver; they do not restart within a test. Code that runs
  // several casts notes the total beforehand and waits for one more.
  size_t Count(uint16_t type) const { return rx->fake.CountOf(type); }
  // Satisfied by n or more, so it cannot show that nothing further was sent. That takes an
  // equality check after some pumping.
  bool WaitCount(uint16_t type, size_t n, int ms = kCastWaitMs) {
    return PumpUntil([&] { return Count(type) >= n; }, ms);
  }
  // All three must hold together: the start slot is free, the start button is back and the start
  // has finished. The button alone may return while the start is still winding down.
  bool WaitIdlePage() {
    return PumpUntil(
        [&] {
          return !host->page()->IsStartPending() && host->Visible(L"desktopMirrorStart") &&
                 StartFinish.load();
        },
        10000);
  }
  bool WaitPrompts(int n) {
    return PumpUntil(
        [&] {
          // Locked for one look at a time. Holding the lock across the pumping could block a task
          // that records a notice on this same thread.
          std::lock_guard<std::mutex> hold(log.lock);
          return log.prompts >= n;
        },
        10000);
  }
  // Copies the callback out and calls it with the lock released, since it runs page code that may
  // write to the same log. The log keeps an old callback after use, so wait for the new prompt
  // with WaitPrompts first.
  void Answer(int result, const std::wstring& text) {
    std::function<void(int, const std::wstring&)> answer;
    {
      std::lock_guard<std::mutex> hold(log.lock);
      answer = log.promptAnswer;
    }
    ASSERT_TRUE(answer);
    answer(result, text);
  }
  // The receiver announces a casting code and the main window publishes it.
  void AnnounceCode(const char* code, const wchar_t* wide) {
    ASSERT_TRUE(rx->fake.SendScreenCode(code));
    // Waits until the client holds the code, so that a click right after this call meets it.
    ASSERT_TRUE(PumpUntil([&] { return recordManager.tvClient.ScreenCode() == wide; }, 10000));
    g_currentScreenCode = wide;
  }
  void StopCast() {
    // Noted before the click, so that the stop message of an earlier cast does not satisfy the
    // wait below.
    const size_t stops = Count(TYPE_MIRROR_STOP);
    host->Click(L"desktopMirrorStop");
    // Read without pumping: the state has to be 0 by the time the click returns, whereas the
    // message still has to cross the connection and is waited for.
    EXPECT_EQ(recordManager.mCastState.load(), 0);
    EXPECT_TRUE(WaitCount(TYPE_MIRROR_STOP, stops + 1, 10000));
    EXPECT_TRUE(host->Visible(L"desktopMirrorStart"));
  }

  NoticeLog log;
  NoticeLog spare;
  CastingPageServices services;
  std::unique_ptr<test::CastReceiver> rx;
  std::unique_ptr<PageHost> host;
};

TEST_F(CastingStartStop, DesktopCastReachesTheReceiverAndStopEndsIt) {
  host->Click(L"desktopMirrorStart");
  EXPECT_TRUE(host->Visible(L"desktopMirrorStop")) << "the page shows the cast at once";
  EXPECT_FALSE(host->Enabled(L"tvMirrorStart"));
  ASSERT_TRUE(WaitCount(TYPE_MIRROR_START, 1));
  // Three pictures, not one, show that the stream keeps running after its first picture.
  ASSERT_TRUE(WaitCount(TYPE_VIDEO_FRAME, 3));
  EXPECT_EQ(recordManager.mCastState.load(), 1);
  EXPECT_EQ(log.prompts, 0) << "no code announced, no prompt";

  // The start stays held until a stop: another start is refused.
  EXPECT_TRUE(host->page()->IsStartPending());
  // Calls the page directly, because the start button is hidden by now. The pumping afterwards
  // gives a wrongly accepted start time to show up in the count.
  host->page()->OnRecordStart(false);
  casting_test::PumpFor(300);
  EXPECT_EQ(Count(TYPE_MIRROR_START), 1u);

  // Set to 1 so that the stop can be seen to bring it back to 0.
  g_trayRestored = 1;
  StopCast();
  EXPECT_EQ(g_trayRestored.load(), 0);
  EXPECT_FALSE(host->page()->IsStartPending());
  EXPECT_TRUE(host->Enabled(L"tvMirrorStart"));
  EXPECT_EQ(g_screenCodeCheck.load(), 1) << "remembered codes must now equal the current one";
  std::lock_guard<std::mutex> hold(log.lock);
  EXPECT_EQ(log.vmonitorOff, 2) << "unplugged at the start and at the stop";
}

TEST_F(CastingStartStop, RightCodeStartsAndIsRememberedForTheNextStart) {
  AnnounceCode("ABC123", L"ABC123");
  host->Click(L"desktopMirrorStart");
  ASSERT_TRUE(WaitPrompts(1));
  // Time for a start that does not wait for the answer to give itself away.
  casting_test::PumpFor(200);
  EXPECT_EQ(Count(TYPE_MIRROR_START), 0u) << "nothing cast before the answer";
  Answer(0, L"ABC123");
  ASSERT_TRUE(WaitCount(TYPE_MIRROR_START, 1));
  StopCast();

  // The receiver still announces ABC123 and the first answer stored the same text, so the two
  // match and the number of prompts stays at 1.
  host->Click(L"desktopMirrorStart");
  ASSERT_TRUE(WaitCount(TYPE_MIRROR_START, 2));
  EXPECT_EQ(log.prompts, 1) << "the remembered code still is the receiver's";
  StopCast();
}

// A receiver without a code, or one whose code is remembered, is cast to
// without a turn of the UI thread: the receiver gets the stream while this
// thread, the page's, runs no task.
TEST_F(CastingStartStop, KnownCodeStartsWithoutTheUiThread) {
  struct Case {
    const char* code;
    const wchar_t* wide;
  };
  // The case without a code has to come first: once a code is announced, nothing in this test
  // takes it back.
  const Case cases[] = {{nullptr, nullptr}, {"ABC123", L"ABC123"}};
  size_t casts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code ? c.code : "no code");
    if (c.code) {
      AnnounceCode(c.code, c.wide);
      // Stores the code as an earlier right answer would have done, under the address of the
      // connected receiver.
      ScreenCodeMap::Instance().Set(recordManager.tvClient.ConnectedAddr().sin_addr.s_addr,
                                    c.wide);
    }
    // Pictures of the first case stay in the total, so the second case must see at least one
    // beyond it.
    const size_t pictures = Count(TYPE_VIDEO_FRAME);
    host->Click(L"desktopMirrorStart");
    ++casts;
    // Blocks without pumping, unlike WaitCount. A start that needed a posted task would get
    // nowhere and run into the time limit.
    ASSERT_TRUE(rx->fake.WaitForMessage(TYPE_MIRROR_START, kCastWaitMs, casts));
    ASSERT_TRUE(rx->fake.WaitForMessage(TYPE_VIDEO_FRAME, kCastWaitMs, pictures + 1));
    EXPECT_EQ(log.prompts, 0);
    StopCast();
  }
}

TEST_F(CastingStartStop, WrongCodeOrCancelLeavesThePageIdle) {
  AnnounceCode("ABC123", L"ABC123");
  struct Case {
    int result;
    const wchar_t* text;
    int wrongCodeBoxes;
  };
  // The last column is a running total. "abc123" differs from the code in case alone and still
  // counts as wrong, giving 1; the cancel adds nothing, so it stays 1; "XYZ999" makes it 2.
  const Case cases[] = {{0, L"abc123", 1}, {1, L"", 1}, {0, L"XYZ999", 2}};
  int prompts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(casting_test::Narrow(c.text));
    host->Click(L"desktopMirrorStart");
    // A new prompt is expected in every round, because neither a wrong code nor a cancel is
    // remembered.
    ASSERT_TRUE(WaitPrompts(++prompts));
    Answer(c.result, c.text);
    EXPECT_TRUE(WaitIdlePage());
    // A little longer than the idle page needs, so that a surplus box would still be counted.
    casting_test::PumpFor(100);
    std::lock_guard<std::mutex> hold(log.lock);
    EXPECT_EQ(log.wrongCode, c.wrongCodeBoxes);
  }
  EXPECT_EQ(Count(TYPE_MIRROR_START), 0u);
  EXPECT_EQ(recordManager.mCastState.load(), 0);
}

// While the prompt waits for the presenter, the cast gets its first picture
// ready; only the right code sends it, and a cancel or a wrong code leaves
// the receiver without a word of it.
TEST_F(CastingStartStop, WhileThePromptWaitsTheCastGetsReadyAndOnlyTheRightCodeSendsIt) {
  AnnounceCode("ABC123", L"ABC123");
  // What reached the receiver up to now: a message sent after the others
  // on the control connection arrived, so they did.
  const auto countUpToNow = [&](uint16_t type) {
    const uint32_t state = 0;
    // The marker's own total is noted first, since the function is called several times and
    // earlier markers stay counted.
    const size_t marks = Count(TYPE_PPT_STATE);
    EXPECT_GT(recordManager.SendTVMessage(TYPE_PPT_STATE, &state, sizeof(state)), 0);
    EXPECT_TRUE(WaitCount(TYPE_PPT_STATE, marks + 1, 10000));
    return Count(type);
  };
  struct Case {
    int result;
    const wchar_t* text;
    bool casts;
  };
  // The right code comes last: it is remembered once accepted, and a case after it would get no
  // prompt to answer.
  const Case cases[] = {{1, L"", false}, {0, L"XYZ999", false}, {0, L"ABC123", true}};
  int prompts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(casting_test::Narrow(c.text));
    // Created anew for each case, so that the lines searched for below come from this case's
    // start.
    test::LogCapture engineLog;
    const size_t starts = Count(TYPE_MIRROR_START);
    const size_t stops = Count(TYPE_MIRROR_STOP);
    const size_t pictures = Count(TYPE_VIDEO_FRAME);
    host->Click(L"desktopMirrorStart");
    ASSERT_TRUE(WaitPrompts(++prompts));
    // Waits for the exact wording of an engine log line; changing that text in the engine makes
    // this wait time out.
    ASSERT_TRUE(PumpUntil(
        [&] { return engineLog.Contains("first picture ready ahead of the start"); }, kCastWaitMs))
        << "the prompt waits with nothing made ready";
    EXPECT_EQ(countUpToNow(TYPE_MIRROR_START), starts) << "cast before the answer";
    Answer(c.result, c.text);
    if (c.casts) {
      ASSERT_TRUE(WaitCount(TYPE_MIRROR_START, starts + 1));
      ASSERT_TRUE(WaitCount(TYPE_VIDEO_FRAME, pictures + 1));
      EXPECT_TRUE(engineLog.Contains("goes on, first picture ready"));
      StopCast();
      // The checks below are for refused starts, and StopCast has already checked the end of this
      // one.
      continue;
    }
    EXPECT_TRUE(WaitIdlePage());
    EXPECT_EQ(countUpToNow(TYPE_MIRROR_STOP), stops) << "a stop for a stream never announced";
    // Needs no marker of its own: the one just sent for the stops also came after any start
    // message on that connection.
    EXPECT_EQ(Count(TYPE_MIRROR_START), starts);
    EXPECT_EQ(Count(TYPE_VIDEO_FRAME), pictures) << "the picture made ready went out";
    EXPECT_EQ(recordManager.mCastState.load(), 0);
  }
}

TEST_F(CastingStartStop, StopWhileThePromptWaitsEndsTheStart) {
  AnnounceCode("ABC123", L"ABC123");
  host->Click(L"desktopMirrorStart");
  ASSERT_TRUE(WaitPrompts(1));
  // The stop button is there to be clicked because the page shows the cast at once, before the
  // code is answered.
  host->Click(L"desktopMirrorStop");
  EXPECT_TRUE(WaitIdlePage());
  // A late answer starts nothing.
  Answer(0, L"ABC123");
  casting_test::PumpFor(500);
  EXPECT_EQ(Count(TYPE_MIRROR_START), 0u);

  // The slot is free again.
  ScreenCodeMap::Instance().Clear();
  // The late answer carried the right code, so the remembered codes were emptied just above. This
  // start therefore has to prompt again, which shows that the stopped one no longer holds the
  // slot.
  host->Click(L"desktopMirrorStart");
  ASSERT_TRUE(WaitPrompts(2));
  Answer(1, L"");
  EXPECT_TRUE(WaitIdlePage());
}

TEST_F(CastingStartStop, RefusedReceiverRequestTellsTheReceiver) {
  // Makes the page ask the presenter before it follows a receiver's request; the question lands in
  // shareRequests and its callback in shareAnswer.
  services.manualAcceptShare = [] { return true; };
  SetCastingPageServices(services);
  // The argument true marks a start asked for by the receiver; the page's own starts in these
  // tests pass false.
  host->page()->OnRecordStart(true);
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::lock_guard<std::mutex> hold(log.lock);
        return log.shareRequests == 1;
      },
      10000));
  // An answer of 1 refuses and 0 accepts. The receiver learns of the refusal through an empty
  // TYPE_CODE_INPUT_CANCEL message.
  log.shareAnswer(1);
  ASSERT_TRUE(WaitCount(TYPE_CODE_INPUT_CANCEL, 1, 10000));
  EXPECT_TRUE(rx->fake.MessagesOfType(TYPE_CODE_INPUT_CANCEL)[0].payload.empty());
  EXPECT_FALSE(host->page()->IsStartPending());
  EXPECT_TRUE(StartFinish.load());

  // The next request is accepted and casts without a code prompt.
  AnnounceCode("ABC123", L"ABC123");
  // A code is announced by now, yet no prompt may follow: the receiver asked for this cast itself,
  // and the presenter's consent is enough.
  host->page()->OnRecordStart(true);
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::lock_guard<std::mutex> hold(log.lock);
        return log.shareRequests == 2;
      },
      10000));
  log.shareAnswer(0);
  ASSERT_TRUE(WaitCount(TYPE_MIRROR_START, 1));
  EXPECT_TRUE(host->Visible(L"desktopMirrorStop"));
  EXPECT_EQ(log.prompts, 0);
  StopCast();
}

TEST_F(CastingStartStop, PickedWindowIsCastAndItsStopButtonEndsIt) {
  casting_test::TestWindow window(L"vz cast me", 100, 100, 640, 360, RGB(40, 160, 40));
  host->Click(L"windowOrExtendMirror");
  WindowItemProvider* provider = host->page()->GetWindowItemProvider();
  // Searches afresh on every call, because the list can change between two looks. It gives -1
  // while the window is not listed.
  auto index = [&] {
    for (int i = 0; i < provider->GetElementCount(); ++i) {
      if (provider->GetItem(i).hwnd == window.hwnd()) return i;
    }
    return -1;
  };
  host->page()->WakeWindowList();
  ASSERT_TRUE(PumpUntil([&] { return index() >= 0; }, 15000));
  auto* list = dynamic_cast<ui::VirtualTileBox*>(host->Find(L"window_list"));
  ASSERT_NE(list, nullptr);
  // The event counts tiles from the first one in view, not from the start of the list: entry 7
  // with entry 5 on top is sent as 2.
  list->SendEvent(ui::kEventSelect, static_cast<WPARAM>(index() - list->GetTopElementIndex()),
                  static_cast<LPARAM>(-1));
  ASSERT_TRUE(host->Enabled(L"windowOrExtendMirrorStart"));
  host->Click(L"windowOrExtendMirrorStart");
  EXPECT_TRUE(host->Visible(L"windowOrExtendMirrorStop"));
  ASSERT_TRUE(WaitCount(TYPE_MIRROR_START, 1));
  // The message has already arrived, so this call just fetches it and the short limit is enough.
  const auto start = rx->fake.WaitForMessage(TYPE_MIRROR_START, 1000);
  ASSERT_TRUE(start.has_value());
  // Has to stop the test on a mismatch, since the next line reads bytes 20 to 23 of the payload.
  ASSERT_EQ(start->payload.size(), 28u);
  EXPECT_EQ(test::ReadBE32(start->payload, 20), 2u) << "one window is cast";

  host->Click(L"windowOrExtendMirrorStop");
  EXPECT_TRUE(WaitCount(TYPE_MIRROR_STOP, 1, 10000));
  EXPECT_EQ(recordManager.mCastState.load(), 0);
  // The stop must also let go of the window's handle, or the recorder would still name a window
  // that is no longer cast.
  EXPECT_EQ(recordManager.mScreenRecoder.mShareWnd.load(), nullptr);
  EXPECT_TRUE(host->Visible(L"windowOrExtendMirrorStart"));
}

TEST_F(CastingStartStop, StartWithoutAConnectionGivesThePageBack) {
  recordManager.tvClient.Close(true);
  host->Click(L"desktopMirrorStart");
  // The page may take on the look of a cast before the failure is known, so the return of the
  // start button is waited for.
  EXPECT_TRUE(PumpUntil([&] { return host->Visible(L"desktopMirrorStart"); }, 10000));
  EXPECT_EQ(recordManager.mCastState.load(), 0);
}

TEST_F(CastingStartStop, ReverseCastingRequestsAreEmptyMessages) {
  host->Click(L"tvMirrorStart");
  ASSERT_TRUE(WaitCount(TYPE_TV_MIRROR_START, 1, 10000));
  EXPECT_TRUE(rx->fake.MessagesOfType(TYPE_TV_MIRROR_START)[0].payload.empty());
  EXPECT_FALSE(host->Enabled(L"tvMirrorStart")) << "waits for the receiver's stream";

  // The receiver's stream started.
  recordManager.mCastState = 2;
  // The fake receiver sends no stream of its own, so the state and the page's look are set by
  // hand. This brings up the stop button that the next line clicks.
  host->page()->SetTVMirror();
  host->Click(L"tvMirrorStop");
  ASSERT_TRUE(WaitCount(TYPE_TV_MIRROR_STOP, 1, 10000));
  EXPECT_TRUE(rx->fake.MessagesOfType(TYPE_TV_MIRROR_STOP)[0].payload.empty());
  EXPECT_FALSE(host->Enabled(L"tvMirrorStop"));

  // Stop while not reverse casting: the buttons are reset, nothing is sent.
  recordManager.mCastState = 0;
  // Called directly with the cast state at 0. The click before left the stop button disabled, and
  // this call has to bring the start button back without sending a second request.
  host->page()->OnTVMirrorStop();
  EXPECT_TRUE(host->Visible(L"tvMirrorStart"));
  EXPECT_TRUE(host->Enabled(L"tvMirrorStart"));
  EXPECT_FALSE(host->Visible(L"tvMirrorStop"));
  casting_test::PumpFor(200);
  EXPECT_EQ(Count(TYPE_TV_MIRROR_STOP), 1u);
}

TEST_F(CastingStartStop, ReverseCastingRefusals) {
  struct Case {
    int edition;
    int castState;
    const wchar_t* toast;
    const wchar_t* tip;
    bool sent;
  };
  // Editions 0 and 3 are turned down with a toast. Edition 1 is stopped by the running cast and
  // gets a tip, edition 2 is already reverse casting and gets neither, and edition 4 while idle
  // sends the request.
  const Case cases[] = {
      {0, 0, L"STRID_TIP7", nullptr, false}, {3, 0, L"STRID_TIP7", nullptr, false},
      {1, 1, nullptr, L"STRID_PLEASE_EXIT_MIRROR", false}, {2, 2, nullptr, nullptr, false},
      {4, 0, nullptr, nullptr, true},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.edition << " state " << c.castState);
    g_receiverEdition = c.edition;
    recordManager.mCastState = c.castState;
    // Noted for each case because the first two expect the same toast, so its total goes from 0 to
    // 1 and then to 2.
    const size_t toasts = c.toast ? log.Toasts(c.toast) : 0;
    const size_t tips = c.tip ? log.Tips(c.tip) : 0;
    // Makes the start button usable again, since a click in an earlier case may have left it
    // disabled.
    host->page()->ResetTVMirror();
    host->Click(L"tvMirrorStart");
    casting_test::PumpFor(200);
    if (c.toast) {
      EXPECT_EQ(log.Toasts(c.toast), toasts + 1);
    }
    if (c.tip) {
      EXPECT_EQ(log.Tips(c.tip), tips + 1);
    }
    if (c.sent) ++sent;
    // For a refused case sent is still 0 and this returns at once. The pumping above and the
    // equality below are what show that nothing went out.
    EXPECT_TRUE(WaitCount(TYPE_TV_MIRROR_START, sent, 2000));
    EXPECT_EQ(Count(TYPE_TV_MIRROR_START), sent);
  }
  recordManager.mCastState = 0;
}

TEST_F(CastingStartStop, ReverseCastingWithoutConnectionKeepsTheButton) {
  recordManager.tvClient.Close(true);
  host->Click(L"tvMirrorStart");
  // Read straight after the click, without pumping: the failed send has to be noticed within the
  // click itself.
  EXPECT_TRUE(host->Enabled(L"tvMirrorStart")) << "nothing went out: the presenter may retry";
}

TEST_F(CastingStartStop, DisconnectClosesTheConnectionAndEndsReverseCasting) {
  std::vector<UINT> posted;
  // Keeps the message numbers in place of posting them, so that the test can compare the whole
  // sequence.
  services.postMainMessage = [&](UINT message, WPARAM, LPARAM) { posted.push_back(message); };
  SetCastingPageServices(services);
  host->page()->ShowBall();
  // State 2 is what makes the disconnect end reverse casting too, seen as the one message posted
  // to the main window.
  recordManager.mCastState = 2;
  host->Click(L"disconnect");
  EXPECT_EQ(posted, std::vector<UINT>{WM_TV_CONTROLLER_SCREEN_STOP});
  EXPECT_FALSE(recordManager.tvClient.IsVaid());
  EXPECT_FALSE(host->Visible(L"ball"));
  EXPECT_TRUE(host->Visible(L"desktopMirrorStart"));
  recordManager.mCastState = 0;
}

}  // namespace

// The reverse window for real on the Xvfb screen (1920 x 1080): the fake
// receiver streams its pattern over loopback, the window shows it at three
// quarters of the screen width, and clicks in the window come back to the
// fake as the receiver's touch messages.
#include <winsock2.h>
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "base/app_config.h"
#include "engine/media/mirror_screen.h"
#include "engine/media/icon_button.h"
#include "engine/media/mirror_toolbar.h"
#include "engine/media/record_manager.h"
#include "engine/media/yuv_player.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"
#include "tests/engine/media/reverse/reverse_session.h"
#include "tests/support/input_target_window.h"
#include "tests/support/log_capture.h"

namespace {

using test::ReverseSession;

// Connects, takes the presenter role when asked, starts the reverse
// picture and streams pictures 0..lastPicture; the window once shown.
HWND OpenWindow(ReverseSession* session, bool presenter, int lastPicture) {
  if (!session->Connected()) return nullptr;
  if (presenter && !session->MakePresenter()) return nullptr;
  if (!session->StartMirror() || !session->SendPictures(0, lastPicture)) return nullptr;
  return session->WaitForWindow();
}

// Messages the sender may have sent by now; waits a little for stragglers.
size_t CountAfterSettling(ReverseSession* session, uint16_t type) {
  Sleep(500);
  return session->Fake().CountOf(type);
}

TEST(ReverseWindow, ShowsTheStreamAndSendsClicksAsTouches) {
  test::LogCapture log;
  ReverseSession session(1920, 1080);
  ASSERT_TRUE(session.Connected());
  ASSERT_TRUE(session.MakePresenter());
  ASSERT_TRUE(session.StartMirror());

  // The window size goes back to the receiver, in network byte order.
  const auto size = session.WaitFor(TYPE_MIRROR_WINDOW_SIZE);
  ASSERT_TRUE(size);
  EXPECT_EQ(fake::Bytes({0, 0, 0x07, 0x80, 0, 0, 0x04, 0x38}), size->payload);
  EXPECT_EQ(2, recordManager.mCastState.load()) << log.Text();
  EXPECT_TRUE(recordManager.HasH264Player());

  ASSERT_TRUE(session.SendPictures(0, 5));
  HWND window = session.WaitForWindow();
  ASSERT_NE(nullptr, window);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(1440, client.right);
  EXPECT_EQ(810, client.bottom);

  int seen = -1;
  EXPECT_TRUE(session.WaitForScreenPattern(window, 5, &seen)) << "screen shows " << seen;
  ASSERT_TRUE(session.SendPictures(6, 6));
  EXPECT_TRUE(session.WaitForScreenPattern(window, 6, &seen)) << "screen shows " << seen;
  EXPECT_EQ(1, IsTVMirrorSucceed.load());

  // The centre of the window is the centre of the receiver's screen.
  ReverseSession::Click(window, 720, 405);
  const auto down = session.WaitFor(MSG_TOUCH_SCREEN_DOWN);
  const auto up = session.WaitFor(MSG_TOUCH_SCREEN_UP);
  ASSERT_TRUE(down);
  ASSERT_TRUE(up);
  EXPECT_EQ(test::PointerBytes(960, 540), down->payload);
  EXPECT_EQ(test::PointerBytes(960, 540), up->payload);
  ReverseSession::Click(window, 360, 0);
  ASSERT_TRUE(session.WaitFor(MSG_TOUCH_SCREEN_DOWN, 2));
  EXPECT_EQ(test::PointerBytes(480, 0), session.Payloads(MSG_TOUCH_SCREEN_DOWN)[1]);

  // A wheel turn and a key, as the receiver's messages.
  PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(500, 300));
  const auto wheel = session.WaitFor(TYPE_MOUSE_WHEEL);
  ASSERT_TRUE(wheel);
  EXPECT_EQ(fake::Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), wheel->payload);
}

TEST(ReverseWindow, AResizedWindowMapsToTheSamePoints) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, true, 2);
  ASSERT_NE(nullptr, window);
  RECT frame{0, 0, 960, 540};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 100, 100, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER);
  RECT client;
  GetClientRect(window, &client);
  ASSERT_EQ(960, client.right);
  ASSERT_EQ(540, client.bottom);
  // The picture is stretched to the new size.
  ASSERT_TRUE(session.SendPictures(3, 3));
  int seen = -1;
  EXPECT_TRUE(session.WaitForScreenPattern(window, 3, &seen)) << "screen shows " << seen;

  ReverseSession::Click(window, 480, 270);
  const auto down = session.WaitFor(MSG_TOUCH_SCREEN_DOWN);
  ASSERT_TRUE(down);
  EXPECT_EQ(test::PointerBytes(960, 540), down->payload);
}

// A real click of the system's mouse, at a point of the screen.
void ClickScreen(int x, int y) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (width - 1);
    input.mi.dy = y * 65535 / (height - 1);
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  // Held as long as a hand holds it.
  for (INPUT& input : inputs) {
    SendInput(1, &input, sizeof(INPUT));
    Sleep(150);
  }
}

// The presenter's click on the reverse window while another window is in
// front both brings it forward and touches the receiver's screen.
TEST(ReverseWindow, TheClickThatBringsTheWindowForwardIsATouch) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, true, 2);
  ASSERT_NE(nullptr, window);
  test::InputTargetWindow other(1800, 1000, 100, 60);
  ASSERT_TRUE(other.Activate());
  ASSERT_NE(window, GetForegroundWindow());

  POINT centre{720, 405};
  ClientToScreen(window, &centre);
  ClickScreen(centre.x, centre.y);
  const auto down = session.WaitFor(MSG_TOUCH_SCREEN_DOWN);
  ASSERT_TRUE(down) << "the click reached no receiver";
  EXPECT_EQ(test::PointerBytes(960, 540), down->payload);
  EXPECT_TRUE(session.WaitFor(MSG_TOUCH_SCREEN_UP));
}

// The toolbar's rectangle in the window's client coordinates.
RECT ToolbarInWindow(HWND toolbar, HWND window) {
  RECT r{};
  GetWindowRect(toolbar, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The folded toolbar over the picture: its button shows where the toolbar
// sits, at the window's right edge; a real click on it opens the toolbar
// (and touches nothing on the receiver, nor takes the activation), the home
// button sends the home key, and the toolbar goes where the window goes.
TEST(ReverseWindow, TheFoldedToolbarShowsOverThePictureOpensAndGoesWithTheWindow) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, true, 2);
  ASSERT_NE(nullptr, window);
  HWND toolbar = g_mirrorToolbar.load();
  ASSERT_NE(nullptr, toolbar);
  // The pictures as the buttons draw them, from the program's resources.
  GdiplusSession gdiplus;
  IconButton pictures;
  ASSERT_TRUE(pictures.LoadPngResource(IconButton::kNormal, 1051));  // expand
  ASSERT_TRUE(pictures.LoadPngResource(IconButton::kState, 1055));   // home
  const std::vector<uint32_t> expand = pictures.Compose(IconButton::kNormal);
  const std::vector<uint32_t> home = pictures.Compose(IconButton::kState);
  ASSERT_EQ(50u * 50u, expand.size());
  const int sample = 25 * 50 + 10;
  for (int i = 0; i < 500 && !IsWindowVisible(toolbar); ++i) Sleep(10);

  RECT bar = ToolbarInWindow(toolbar, window);
  EXPECT_EQ(1440 - 80, bar.left);
  EXPECT_EQ((810 - 50) / 2, bar.top);
  EXPECT_TRUE(test::ShowsColourAt(window, bar.left + 10, bar.top + 25, expand[sample]))
      << "the folded toolbar's button over the picture";

  POINT at{bar.left + 25, bar.top + 25};
  ClientToScreen(window, &at);
  ClickScreen(at.x, at.y);
  for (int i = 0; i < 500 && !MirrorToolbarExpanded(); ++i) Sleep(10);
  ASSERT_TRUE(MirrorToolbarExpanded()) << "a click on the folded toolbar opens it";
  SetCursorPos(at.x - 400, at.y);  // off the buttons: no hover picture
  // The toolbar's thread lays the open toolbar out after its button's state.
  for (int i = 0; i < 500 && ToolbarInWindow(toolbar, window).top != (810 - 400) / 2; ++i) Sleep(10);
  bar = ToolbarInWindow(toolbar, window);
  EXPECT_EQ((810 - 400) / 2, bar.top);
  EXPECT_TRUE(test::ShowsColourAt(window, bar.left + 10, bar.top + 25, home[sample]))
      << "the home button, first of the open toolbar";
  at = {bar.left + 25, bar.top + 25};
  ClientToScreen(window, &at);
  ClickScreen(at.x, at.y);
  const auto key = session.WaitFor(TYPE_KEY_EVENT);
  ASSERT_TRUE(key) << "the home button sent nothing";
  EXPECT_EQ(fake::Bytes({0x00, 0x00, 0xF7, 0x04}), key->payload);
  EXPECT_EQ(0u, CountAfterSettling(&session, MSG_TOUCH_SCREEN_DOWN));
  // The window keeps the activation, and with it the keys for the receiver.
  EXPECT_EQ(window, GetForegroundWindow());

  // The window moves: the toolbar keeps its place in it.
  RECT frame;
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, frame.left - 150, frame.top + 60, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int i = 0; i < 500 && ToolbarInWindow(toolbar, window).top != bar.top; ++i) Sleep(10);
  const RECT moved = ToolbarInWindow(toolbar, window);
  EXPECT_EQ(bar.left, moved.left);
  EXPECT_EQ(bar.top, moved.top);
  EXPECT_TRUE(test::ShowsColourAt(window, moved.left + 10, moved.top + 25, home[sample]))
      << "the moved window's toolbar";
}

TEST(ReverseWindow, AnnotationModeAndPresenterRoleDecideWhatIsSent) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, true, 1);
  ASSERT_NE(nullptr, window);

  SetAnnotationMode(1);
  const auto on = session.WaitFor(TYPE_ANNOTATION);
  ASSERT_TRUE(on);
  EXPECT_EQ(fake::Bytes({0, 0, 0, 1}), on->payload);
  ReverseSession::Click(window, 720, 405);
  const auto down = session.WaitFor(TYPE_ANNOTATION_DOWN);
  ASSERT_TRUE(down);
  EXPECT_EQ(test::PointerBytes(960, 540), down->payload);
  ASSERT_TRUE(session.WaitFor(TYPE_ANNOTATION_UP));
  EXPECT_EQ(0u, session.Fake().CountOf(MSG_TOUCH_SCREEN_DOWN));

  // The receiver takes the presenter role away (not the picture).
  fake::Bytes keep;
  fake::PutBe32(keep, 1);
  ASSERT_TRUE(session.Fake().Send(TYPE_NOT_SPEAKER, keep));
  ASSERT_TRUE(session.WaitFor(TYPE_ANNOTATION, 2));
  for (int i = 0; i < 500 && g_presenterState.load() != 2; ++i) Sleep(10);
  const size_t downs = session.Fake().CountOf(TYPE_ANNOTATION_DOWN) +
                       session.Fake().CountOf(MSG_TOUCH_SCREEN_DOWN);
  ReverseSession::Click(window, 100, 100);
  PostMessageW(window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(downs, CountAfterSettling(&session, TYPE_ANNOTATION_DOWN) +
                       session.Fake().CountOf(MSG_TOUCH_SCREEN_DOWN));
  EXPECT_EQ(0u, session.Fake().CountOf(TYPE_KEY_DOWN));
  // Pictures are still drawn; the annotation mode was dropped with the role.
  ASSERT_TRUE(session.SendPictures(2, 2));
  int seen = -1;
  EXPECT_TRUE(session.WaitForScreenPattern(window, 2, &seen)) << "screen shows " << seen;
  EXPECT_EQ(0, g_annotationMode.load());
  HWND toolbar = g_mirrorToolbar.load();
  ASSERT_NE(nullptr, toolbar);
  for (int i = 0; i < 100 && IsWindowVisible(toolbar); ++i) Sleep(10);
  EXPECT_FALSE(IsWindowVisible(toolbar));

  // Presenter again: the window size is sent again, input flows as touches.
  ASSERT_TRUE(session.MakePresenter());
  ASSERT_TRUE(session.WaitFor(TYPE_MIRROR_WINDOW_SIZE, 2));
  ReverseSession::Click(window, 720, 405);
  ASSERT_TRUE(session.WaitFor(MSG_TOUCH_SCREEN_DOWN));
  PostMessageW(window, WM_KEYDOWN, 'A', 0x001E0001);
  const auto key = session.WaitFor(TYPE_KEY_DOWN);
  ASSERT_TRUE(key);
  EXPECT_EQ(fake::Bytes({4, 0, 0, 0}), key->payload);  // SDL_SCANCODE_A
}

TEST(ReverseWindow, ClosingTheWindowSendsOneStopAndTheReceiverEndsIt) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, false, 1);
  ASSERT_NE(nullptr, window);
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitFor(TYPE_TV_MIRROR_STOP));
  for (int i = 0; i < 500 && IsWindow(window); ++i) Sleep(10);
  EXPECT_FALSE(IsWindow(window));
  // The stream goes on until the receiver confirms; the player takes it.
  EXPECT_TRUE(recordManager.HasH264Player());
  ASSERT_TRUE(session.SendPictures(2, 6));
  EXPECT_EQ(1u, CountAfterSettling(&session, TYPE_TV_MIRROR_STOP));
  ASSERT_TRUE(session.Fake().Send(TYPE_TV_MIRROR_STOP, {}));
  for (int i = 0; i < 1000 && recordManager.HasH264Player(); ++i) Sleep(10);
  EXPECT_FALSE(recordManager.HasH264Player());
  EXPECT_EQ(0, recordManager.mCastState.load());
}

TEST(ReverseWindow, TheReceiversStopEndsTheWindowAndANewStreamStartsAgain) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, false, 1);
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(session.Fake().Send(TYPE_TV_MIRROR_STOP, {}));
  ASSERT_TRUE(session.WaitFor(TYPE_TV_MIRROR_STOP));
  for (int i = 0; i < 1000 && recordManager.HasH264Player(); ++i) Sleep(10);
  EXPECT_FALSE(recordManager.HasH264Player());
  EXPECT_FALSE(IsWindow(window));

  // A second size without a stop in between replaces the player.
  session.RestartStream();
  ASSERT_TRUE(session.StartMirror());
  ASSERT_TRUE(session.StartMirror());
  ASSERT_TRUE(session.WaitFor(TYPE_MIRROR_WINDOW_SIZE, 3));
  ASSERT_TRUE(session.SendPictures(0, 3));
  window = session.WaitForWindow();
  ASSERT_NE(nullptr, window);
  int seen = -1;
  EXPECT_TRUE(session.WaitForScreenPattern(window, 3, &seen)) << "screen shows " << seen;
}

// Holds the display thread inside its message retrieval, as a hook, a
// driver or a modal loop in that thread can: once it takes kHoldMessage it
// says so and waits for the release (bounded, so a stop that waits for it
// shows as slow rather than as a hang).
constexpr UINT kHoldMessage = WM_APP + 77;
constexpr DWORD kHoldMs = 30000;
HANDLE g_held = nullptr;
HANDLE g_release = nullptr;

LRESULT CALLBACK HoldOnMessage(int code, WPARAM removal, LPARAM message) {
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == kHoldMessage) {
    SetEvent(g_held);
    WaitForSingleObject(g_release, kHoldMs);
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

// Holds window's display thread in kHoldMessage until g_release is set; the
// hook, or null when the thread could not be held.
HHOOK HoldDisplayThread(HWND window) {
  g_held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_held || !g_release) return nullptr;
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &HoldOnMessage, nullptr,
                                 GetWindowThreadProcessId(window, nullptr));
  if (!hook) return nullptr;
  PostMessageW(window, kHoldMessage, 0, 0);
  if (WaitForSingleObject(g_held, 10000) == WAIT_OBJECT_0) return hook;
  UnhookWindowsHookEx(hook);
  return nullptr;
}

// The receiver's stop (or a dropped connection) ends the window from the UI
// or the connection's thread: that thread must come back in bounded time
// even while the window's own thread is held up.
TEST(ReverseWindow, StopReturnsWhileTheWindowsThreadIsHeldUp) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, false, 1);
  ASSERT_NE(nullptr, window);
  // The held seconds add up: a receiver silent for 15 s would be dropped.
  session.Fake().StartHeartbeats(500);
  HHOOK hook = HoldDisplayThread(window);
  ASSERT_NE(nullptr, hook) << "the display thread took no message";

  const ULONGLONG before = GetTickCount64();
  recordManager.ReleaseH264Player();
  const ULONGLONG took = GetTickCount64() - before;
  EXPECT_LT(took, YUVPlayer::kStopWaitMs + 5000) << "the stop waited for the held thread";
  EXPECT_FALSE(recordManager.HasH264Player());

  // Let go, the thread ends by itself with the state it shares and takes
  // its window with it.
  SetEvent(g_release);
  for (int i = 0; i < 1000 && IsWindow(window); ++i) Sleep(10);
  EXPECT_FALSE(IsWindow(window));
  UnhookWindowsHookEx(hook);
  CloseHandle(g_held);
  CloseHandle(g_release);

  // SDL is free again: a new stream gets its window.
  session.RestartStream();
  ASSERT_TRUE(session.StartMirror());
  ASSERT_TRUE(session.SendPictures(0, 2));
  window = session.WaitForWindow();
  ASSERT_NE(nullptr, window);
  int seen = -1;
  EXPECT_TRUE(session.WaitForScreenPattern(window, 2, &seen)) << "screen shows " << seen;
}

// Pictures that come while the window's thread is busy (drawing slowly, or
// held up as here) queue one redraw between them, not one each: a queue of
// redraws would keep the presenter's clicks waiting behind it for seconds.
TEST(ReverseWindow, PicturesComingFasterThanDrawnQueueOneRedraw) {
  ReverseSession session(1920, 1080);
  HWND window = OpenWindow(&session, true, 1);
  ASSERT_NE(nullptr, window);
  int seen = -1;
  ASSERT_TRUE(session.WaitForScreenPattern(window, 1, &seen)) << "screen shows " << seen;
  HHOOK hook = HoldDisplayThread(window);
  ASSERT_NE(nullptr, hook) << "the display thread took no message";

  H264Player::Stats before;
  ASSERT_TRUE(recordManager.ReverseStreamStats(&before));
  ASSERT_TRUE(session.SendPictures(2, 9));
  // All eight decoded and handed to the window, which could draw none.
  H264Player::Stats now;
  for (int i = 0; i < 1000; ++i) {
    if (recordManager.ReverseStreamStats(&now) && now.displayed >= before.displayed + 8) break;
    Sleep(10);
  }
  ASSERT_GE(now.displayed, before.displayed + 8) << "pictures handed to the window";
  const int redraws =
      SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, kMirrorRedrawEvent, kMirrorRedrawEvent);
  EXPECT_EQ(1, redraws) << "redraws queued for 8 pictures";

  SetEvent(g_release);
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(session.WaitForScreenPattern(window, 9, &seen)) << "screen shows " << seen;
  // The click comes through at once behind the one redraw.
  ReverseSession::Click(window, 720, 405);
  EXPECT_TRUE(session.WaitFor(MSG_TOUCH_SCREEN_DOWN));
  CloseHandle(g_held);
  CloseHandle(g_release);
}

TEST(ReverseWindow, BadSizesAndBadUnitsFromTheReceiverNeverCrash) {
  test::LogCapture log;
  ReverseSession session(1920, 1080);
  ASSERT_TRUE(session.Connected());
  // Sizes that cannot be shown: no player, no answer.
  fake::SendTvMirrorSize(&session.Fake(), 0, 1080);
  fake::SendTvMirrorSize(&session.Fake(), 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_TRUE(session.Fake().Send(TYPE_TV_MIRROR_SIZE, {0, 0, 7}));  // too short
  EXPECT_EQ(0u, CountAfterSettling(&session, TYPE_MIRROR_WINDOW_SIZE));
  EXPECT_FALSE(recordManager.HasH264Player());
  // Units without a player are ignored.
  ASSERT_TRUE(session.SendPictures(0, 0));

  // A real start, then garbage, a unit cut short and a stream of another
  // size than announced: the window keeps showing what decodes.
  ASSERT_TRUE(session.StartMirror());
  ASSERT_TRUE(session.SendPictures(1, 2));
  HWND window = session.WaitForWindow();
  ASSERT_NE(nullptr, window);
  fake::Bytes garbage(5000, 0x5A);
  garbage[3] = 1;
  garbage[0] = garbage[1] = garbage[2] = 0;
  ASSERT_TRUE(session.Fake().Send(TYPE_VIDEO_FRAME, garbage));
  ASSERT_TRUE(session.Fake().Send(TYPE_VIDEO_FRAME, {0, 0, 0}));
  fake::ReverseStreamEncoder other({640, 360, true, 30, 30});
  std::vector<fake::Bytes> units = other.EncodePattern(3);
  ASSERT_TRUE(fake::SendReverseUnits(&session.Fake(), units));
  int seen = -1;
  EXPECT_TRUE(session.WaitForScreenPattern(window, 3, &seen)) << "screen shows " << seen;
  units = other.EncodePattern(4);
  units.back().resize(units.back().size() / 3);
  ASSERT_TRUE(fake::SendReverseUnits(&session.Fake(), units));
  ASSERT_TRUE(fake::SendReverseUnits(&session.Fake(), other.EncodePattern(5)));
  ASSERT_TRUE(fake::SendReverseUnits(&session.Fake(),
                                     fake::ReverseStreamEncoder({640, 360, false, 30, 30})
                                         .EncodePattern(6)));
  EXPECT_TRUE(session.WaitForScreenPattern(window, 6, &seen)) << "screen shows " << seen;
  EXPECT_TRUE(log.Contains("Decode Failure"));
  EXPECT_TRUE(IsWindow(window));
}

}  // namespace

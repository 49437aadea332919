// Receiver messages through the session as the program wires it at
// start-up (ConnectEngineHooks), from the fake receiver over loopback: what
// reaches the main window, the shell's state and the receiver again.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/shell/app_globals.h"
#include "app/shell/engine_hooks.h"
#include "base/app_config.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/receiver_state.h"
#include "engine/net/tv_window_messages.h"
#include "tests/engine/net/session/ui_stand_ins.h"
#include "tests/support/fake_receiver.h"

namespace {

constexpr int kWait = 15000;

fake::Bytes Be32(uint32_t word) {
  fake::Bytes b;
  fake::PutBe32(b, word);
  return b;
}

fake::Bytes Le32s(std::initializer_list<uint32_t> words) {
  fake::Bytes b;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return b;
}

class SessionShellHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectEngineHooks();
    ASSERT_TRUE(receiver.Start());
    client.SetMainHwnd(window.hwnd());
    client.SetBasicFormHwnd(window.hwnd());
    client.SetFilePushHwnd(window.hwnd());
    client.StartConnect(receiver.Address());
    ASSERT_TRUE(receiver.WaitForClient(kWait));
    ASSERT_TRUE(receiver.WaitForMessage(TYPE_CLIENT_INFO, kWait).has_value());
  }
  void TearDown() override {
    client.Close(true);
    client.SetMainHwnd(nullptr);
    client.SetBasicFormHwnd(nullptr);
    client.SetFilePushHwnd(nullptr);
    recordManager.ReleaseH264Player();
    recordManager.mTouchActive = false;
    g_presenterState = 2;
    g_zadePresenter = 0;
    g_receiverEdition = 0;
    AppConfig.zadeCameraOn = 0;
    AppConfig.softV1Ui = 0;
  }
  // Sends one message and waits until the session handled every message
  // before it: the heartbeat flag is answered with the client record.
  bool SendAndSettle(uint16_t type, const fake::Bytes& payload) {
    const size_t infos = receiver.CountOf(TYPE_CLIENT_INFO);
    return receiver.Send(type, payload) && receiver.Send(TYPE_HEARTBEAT_FLAG, {}) &&
           receiver.WaitForMessage(TYPE_CLIENT_INFO, kWait, infos + 1).has_value();
  }
  // wParam of the last message of this type the main window got.
  WPARAM LastWParam(UINT message) const {
    WPARAM w = 0;
    for (const PostedMessage& m : window.Messages()) {
      if (m.message == message) w = m.wParam;
    }
    return w;
  }

  TVClient& client = recordManager.tvClient;
  fake::FakeReceiver receiver;
  MessageRecorderWindow window;
};

TEST_F(SessionShellHooks, BecomingPresenterSendsTheReverseWindowSizeAgain) {
  AppConfig.zadeCameraOn = 1;
  ASSERT_TRUE(receiver.Send(TYPE_TV_MIRROR_SIZE, [] {
    fake::Bytes b = Be32(640);
    fake::PutBe32(b, 360);
    return b;
  }()));
  ASSERT_TRUE(receiver.WaitForMessage(TYPE_MIRROR_WINDOW_SIZE, kWait).has_value());
  ASSERT_TRUE(SendAndSettle(TYPE_IS_SPEAKER, {}));
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_MIRROR_WINDOW_SIZE, kWait, 2).has_value());
  EXPECT_EQ(g_presenterState.load(), 1);
  EXPECT_EQ(g_zadePresenter.load(), 1) << "the room camera is on";
}

TEST_F(SessionShellHooks, ALockedReceiverIsReportedToTheMainWindow) {
  ASSERT_TRUE(receiver.Send(TYPE_TV_LOCKED, {}));
  EXPECT_TRUE(window.WaitFor(WM_TV_LOCKED, 1, kWait));
}

TEST_F(SessionShellHooks, EditionsMapToTheReceiverEdition) {
  struct Case {
    uint32_t sent;
    int edition;
  };
  const Case cases[] = {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}};
  AppConfig.softV1Ui = 1;
  for (const Case& c : cases) {
    g_receiverEdition = -1;
    ASSERT_TRUE(SendAndSettle(TYPE_EDITION, Be32(c.sent))) << c.sent;
    EXPECT_EQ(g_receiverEdition.load(), c.edition) << "edition " << c.sent;
  }
  g_receiverEdition = 9;
  ASSERT_TRUE(SendAndSettle(TYPE_EDITION, Be32(8)));
  EXPECT_EQ(g_receiverEdition.load(), 9) << "an unknown edition changes nothing";
  EXPECT_TRUE(window.WaitFor(WM_TV_EDITION, 1, kWait)) << "edition 5 in the first interface";
  EXPECT_EQ(window.Count(WM_TV_EDITION), 1u);
}

TEST_F(SessionShellHooks, ResolutionSupportOnAndOffResetsTheChosenResolution) {
  AppConfig.resolutionSettingSupported = 0;
  ASSERT_TRUE(SendAndSettle(TYPE_RESOLUTION_SUPPORT, Be32(1)));
  EXPECT_EQ(AppConfig.resolutionSettingSupported, 1);
  EXPECT_EQ(window.Count(WM_RESOLUTION_UNSUPPORTED), 0u);

  g_resolutionChoice = 3;
  ASSERT_TRUE(SendAndSettle(TYPE_RESOLUTION_SUPPORT, Be32(0)));
  EXPECT_EQ(AppConfig.resolutionSettingSupported, 0);
  EXPECT_EQ(g_resolutionChoice, 0) << "the shell's chosen resolution is reset";
  EXPECT_TRUE(window.WaitFor(WM_RESOLUTION_UNSUPPORTED, 1, kWait));
}

TEST_F(SessionShellHooks, RoomDeviceFailuresReachTheMainWindowWithTheirCode) {
  const uint16_t types[] = {TYPE_TV_CAMERA_FAIL, TYPE_TV_OPEN_CAMERA_FAIL, TYPE_TV_CLOSE_CAMERA,
                            TYPE_TV_OPEN_MIC_FAIL, TYPE_TV_CLOSE_MIC};
  uint32_t code = 100;
  for (uint16_t type : types) {
    const size_t before = window.Count(WM_ZADE_ERROR);
    ASSERT_TRUE(receiver.Send(type, Be32(++code)));
    ASSERT_TRUE(window.WaitFor(WM_ZADE_ERROR, before + 1, kWait)) << type;
    EXPECT_EQ(LastWParam(WM_ZADE_ERROR), code) << type;
  }
}

TEST_F(SessionShellHooks, AFailedFilePushGoesToTheFilePushWindow) {
  ASSERT_TRUE(receiver.Send(TYPE_FILE_PUSH_FAIL, {}));
  EXPECT_TRUE(window.WaitFor(WM_FILE_PUSH_FAILED, 1, kWait));
  EXPECT_EQ(window.Count(WM_FILE_PUSH_SUCCEEDED), 0u);
}

TEST_F(SessionShellHooks, ATouchIsInjectedAndSlowsTheCapture) {
  // Down and up at one point of the primary screen: the program's injector
  // presses there (a touch, or the mouse where touch cannot be injected).
  const int x = 321;
  const int y = 234;
  // Pictures the size of the screen: a receiver point is a screen point.
  ScreenRecoder& capture = recordManager.mScreenRecoder;
  capture.mSuggestWidth = GetSystemMetrics(SM_CXSCREEN);
  capture.mSuggestHeight = GetSystemMetrics(SM_CYSCREEN);
  capture.CalcYUVSize();
  recordManager.mTouchActive = false;
  SetCursorPos(5, 5);
  ASSERT_TRUE(SendAndSettle(MSG_TOUCH_SCREEN_DOWN, Le32s({x, y, 0, 1, 0})));
  EXPECT_TRUE(recordManager.mTouchActive.load()) << "the cursor watcher lowers the rate";
  ASSERT_TRUE(SendAndSettle(MSG_TOUCH_SCREEN_UP, Le32s({x, y, 0, 1, 0})));
  POINT at{};
  GetCursorPos(&at);
  EXPECT_EQ(at.x, x);
  EXPECT_EQ(at.y, y);
}

TEST_F(SessionShellHooks, TheAnnouncedCastingCodeIsStoredWithTheReceiver) {
  ReceiverRegistry& registry = ReceiverRegistry::Instance();
  registry.Clear();
  ReceiverInfo info{};
  info.address = receiver.Address();
  wcscpy(info.ipText, L"127.0.0.1");
  registry.Update(&info);
  ASSERT_TRUE(receiver.SendScreenCode("AB12CD"));
  ASSERT_TRUE(window.WaitFor(WM_TV_SCREEN_CODE, 1, kWait));
  ReceiverInfo stored{};
  ASSERT_TRUE(registry.FindByAddress(receiver.Address(), &stored));
  EXPECT_EQ(std::wstring(stored.code), L"AB12CD");
  registry.Clear();
}

}  // namespace

// The end of a cast's sound capture as the main window sees it: one that
// gave up (a playback device that cannot be opened, however often it is
// tried) while the picture goes on is told, and the Sound switch goes off
// with it; switched on again, the capture is tried again. A capture stopped
// by the user's stop says nothing.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "tests/app/shell/windows/main_window_probes.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/media/sine_pcm_source.h"
#include "ui/controls/button.h"

namespace {

using shell_test::ClickSettingsMenuItem;
using shell_test::OpenSettingsMenu;
using shell_test::SettingsMenuChecked;
using shell_test::ToastText;
using shell_test::UiRun;
using shell_test::WaitFor;

const wchar_t kSoundStopped[] = L"Casting goes on without sound: the PC's sound could not be captured";

// The sound the capture takes from now on: a tone, or (broken) a device
// that refuses every open.
void CaptureFrom(bool broken) {
  SinePcmOptions options;
  options.realtime = true;
  if (broken) options.channels = 0;
  recordManager.mAudioCaster.Loopback().SetSourceFactory([options] {
    return std::make_unique<SinePcmSource>(options, std::make_shared<SinePcmProbe>());
  });
}

// On the UI thread: the user's click on a button of the casting page.
void ClickCastingButton(const wchar_t* name) {
  auto* button = FindSubControlAs<ui::Button>(g_mirrorTypeSelectBox, name);
  ASSERT_NE(button, nullptr) << "no button " << name;
  button->SendEvent(ui::kEventClick);
}

TEST(SoundCaptureEnd, ACaptureThatGivesUpIsToldAndTurnsTheSoundSwitchOff) {
  CaptureFrom(true);
  fake::FakeReceiver receiver;
  UiRun ui;
  ASSERT_NO_FATAL_FAILURE(shell_test::ConnectByTypedAddress(ui, receiver));
  ASSERT_TRUE(ui.Run([] {
    ClickCastingButton(L"desktopMirrorStart");
    // The settings menu is open when the sound goes: its switch follows.
    OpenSettingsMenu();
    EXPECT_TRUE(SettingsMenuChecked(L"option_audio_sw"));
  }));
  ASSERT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 1; })) << "the cast did not start";

  EXPECT_TRUE(WaitFor([&] { return ToastText(ui) == kSoundStopped; }))
      << "told: \"" << testing::PrintToString(ToastText(ui)) << "\"";
  ASSERT_TRUE(ui.Run([] {
    EXPECT_EQ(g_mainForm->audioEnabled, 0) << "the Sound switch stays on without sound";
    ASSERT_NE(g_mainForm->menuWindow, nullptr) << "the toast closed the menu";
    EXPECT_FALSE(SettingsMenuChecked(L"option_audio_sw"));
  }));
  EXPECT_EQ(recordManager.mAudioCaster.AudioEnable(), 0);
  EXPECT_FALSE(recordManager.mAudioCaster.HasAudioThread()) << "the ended audio thread was left unjoined";
  EXPECT_EQ(recordManager.mCastState.load(), 1) << "the picture goes on";
  EXPECT_FALSE(receiver.WaitForMessage(TYPE_AUDIO_FORMAT, 0).has_value());

  // Switched on again (the device works now): the capture is tried again
  // and the receiver gets the sound.
  CaptureFrom(false);
  ASSERT_TRUE(ui.Run([] {
    ClickSettingsMenuItem(L"item_audio_sw");
    EXPECT_EQ(g_mainForm->audioEnabled, 1);
  }));
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_AUDIO_FORMAT, 15000).has_value()) << "no sound after switching it on";

  // The user's stop ends the capture too: nothing to tell, the switch stays.
  ASSERT_TRUE(WaitFor([] { return FindWindowW(L"UpdateToast", nullptr) == nullptr; }));
  ASSERT_TRUE(ui.Run([] { ClickCastingButton(L"desktopMirrorStop"); }));
  ASSERT_TRUE(WaitFor([] { return recordManager.mCastState.load() != 1; })) << "the cast did not stop";
  ASSERT_TRUE(ui.Run([] {}));  // after the capture's end notice
  EXPECT_EQ(ToastText(ui), L"");
  ASSERT_TRUE(ui.Run([] { EXPECT_EQ(g_mainForm->audioEnabled, 1); }));
  ASSERT_TRUE(ui.Close());
}

}  // namespace

// The sound capture of a cast as the main window sees it: one that gives
// up (a playback device that cannot be opened for longer than the capture
// keeps trying) while the picture goes on is told, and the Sound switch
// shows it off; when a device comes and the capture works again, the
// switch shows it on and the user is told so. A capture stopped by the
// user's stop says nothing: its end notice is a stop's.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/shell/windows/main_window_probes.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/media/sine_pcm_source.h"
#include "ui/controls/button.h"

namespace {

using shell_test::OpenSettingsMenu;
using shell_test::SettingsMenuChecked;
using shell_test::ToastText;
using shell_test::UiRun;
using shell_test::WaitFor;

const wchar_t kSoundStopped[] = L"Casting goes on without sound: the PC's sound could not be captured";
const wchar_t kSoundBack[] = L"The PC's sound is cast again";

// The sound the capture takes from now on: a tone, from a device the probe
// can make refuse every open.
std::shared_ptr<SinePcmProbe> CaptureFrom() {
  SinePcmOptions options;
  options.realtime = true;
  auto probe = std::make_shared<SinePcmProbe>();
  recordManager.mAudioCaster.Loopback().SetSourceFactory(
      [options, probe] { return std::make_unique<SinePcmSource>(options, probe); });
  return probe;
}

// The capture's notices as the main window takes them from its queue
// (message and wParam), whatever the window then makes of them: a
// thread's message hook on the UI thread.
class AudioNotices {
 public:
  // On the UI thread.
  explicit AudioNotices(HWND window) {
    Seen().window = window;
    mHook = SetWindowsHookExW(WH_GETMESSAGE, &AudioNotices::Hook, nullptr, GetCurrentThreadId());
  }
  // On the UI thread.
  ~AudioNotices() {
    if (mHook) UnhookWindowsHookEx(mHook);
  }
  bool ok() const { return mHook != nullptr; }
  static std::vector<std::pair<UINT, WPARAM>> Taken() {
    std::lock_guard<std::mutex> hold(Seen().lock);
    return Seen().notices;
  }

 private:
  struct Record {
    std::mutex lock;
    HWND window = nullptr;
    std::vector<std::pair<UINT, WPARAM>> notices;
  };
  static Record& Seen() {
    static Record record;
    return record;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM removal, LPARAM message) {
    const MSG* m = reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && removal == PM_REMOVE && m && m->hwnd == Seen().window &&
        (m->message == WM_AUDIO_END || m->message == WM_AUDIO_LOST || m->message == WM_AUDIO_BACK)) {
      std::lock_guard<std::mutex> hold(Seen().lock);
      Seen().notices.emplace_back(m->message, m->wParam);
    }
    return CallNextHookEx(nullptr, code, removal, message);
  }
  HHOOK mHook = nullptr;
};

// On the UI thread: the user's click on a button of the casting page.
void ClickCastingButton(const wchar_t* name) {
  auto* button = FindSubControlAs<ui::Button>(g_mirrorTypeSelectBox, name);
  ASSERT_NE(button, nullptr) << "no button " << name;
  button->SendEvent(ui::kEventClick);
}

TEST(SoundCaptureEnd, ACaptureThatGivesUpIsToldAndTheSoundSwitchFollowsIt) {
  auto device = CaptureFrom();
  device->refusing = true;
  fake::FakeReceiver receiver;
  UiRun ui;
  ASSERT_NO_FATAL_FAILURE(shell_test::ConnectByTypedAddress(ui, receiver));
  // The cast outlasts the capture's tries: the receiver answers it ready
  // (5 x u32 LE: not read, width, height, quality, rate) and keeps the
  // connection alive.
  fake::HandshakeOptions ready;
  for (uint32_t word : {0u, 1920u, 1080u, 0u, 0u}) {
    for (int i = 0; i < 4; ++i) ready.videoParamAnswer.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  receiver.SetAutoHandshake(ready);
  receiver.StartHeartbeats(1000);
  std::unique_ptr<AudioNotices> notices;
  ASSERT_TRUE(ui.Run([&] {
    notices = std::make_unique<AudioNotices>(ui.hwnd());
    ClickCastingButton(L"desktopMirrorStart");
    // The settings menu is open when the sound goes: its switch follows.
    OpenSettingsMenu();
    EXPECT_TRUE(SettingsMenuChecked(L"option_audio_sw"));
  }));
  ASSERT_TRUE(notices->ok());
  ASSERT_TRUE(WaitFor([] { return recordManager.mCastState.load() == 1; })) << "the cast did not start";

  // The capture keeps trying for its bounded time (20 s), then gives up and
  // tells the window, which shows a toast (beside any other still shown).
  auto gaveUp = [] {
    for (const auto& notice : AudioNotices::Taken()) {
      if (notice.first == WM_AUDIO_LOST) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(gaveUp, 120000)) << "the capture did not give up";
  auto toastSays = [&ui](const wchar_t* text) {
    const std::vector<std::wstring> shown = shell_test::ToastTexts(ui);
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  std::string toasts = "no toast";
  EXPECT_TRUE(WaitFor([&] {
    if (toastSays(kSoundStopped)) return true;
    const std::string now = shell_test::DescribeToasts(ui);
    if (now != "no toast") toasts = now;
    return false;
  })) << "the toasts while waited for: " << toasts;
  ASSERT_TRUE(ui.Run([] {
    EXPECT_EQ(g_mainForm->audioEnabled, 1) << "the user's choice is kept for the next cast";
    ASSERT_NE(g_mainForm->menuWindow, nullptr) << "the toast closed the menu";
    EXPECT_FALSE(SettingsMenuChecked(L"option_audio_sw")) << "the switch shows sound that is not cast";
  }));
  EXPECT_TRUE(recordManager.mAudioCaster.IsCapturing()) << "no longer waiting for a device";
  EXPECT_EQ(recordManager.mCastState.load(), 1) << "the picture goes on";
  EXPECT_FALSE(receiver.WaitForMessage(TYPE_AUDIO_FORMAT, 0).has_value());

  // A device comes, which works: the sound is back, and the switch and the
  // user say so.
  ASSERT_TRUE(WaitFor([] { return FindWindowW(L"UpdateToast", nullptr) == nullptr; }));
  device->refusing = false;
  SetEvent(device->deviceCame.get());
  EXPECT_TRUE(WaitFor([&] { return toastSays(kSoundBack); }))
      << "told: " << testing::PrintToString(shell_test::ToastTexts(ui));
  ASSERT_TRUE(ui.Run([] {
    ASSERT_NE(g_mainForm->menuWindow, nullptr);
    EXPECT_TRUE(SettingsMenuChecked(L"option_audio_sw"));
  }));
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_AUDIO_FORMAT, 15000).has_value()) << "no sound when it came back";
  EXPECT_EQ(AudioNotices::Taken(), (std::vector<std::pair<UINT, WPARAM>>{{WM_AUDIO_LOST, 0}, {WM_AUDIO_BACK, 0}}));

  // The user's stop ends the capture too: its end notice is a stop's, with
  // nothing of a loss in it, and nothing is told; the switch stays on.
  ASSERT_TRUE(WaitFor([] { return FindWindowW(L"UpdateToast", nullptr) == nullptr; }));
  ASSERT_TRUE(ui.Run([] { ClickCastingButton(L"desktopMirrorStop"); }));
  ASSERT_TRUE(WaitFor([] { return recordManager.mCastState.load() != 1; })) << "the cast did not stop";
  ASSERT_TRUE(WaitFor([] { return AudioNotices::Taken().size() >= 3; })) << "no end notice";
  ASSERT_TRUE(ui.Run([] {}));  // after the window's handling of it
  EXPECT_EQ(AudioNotices::Taken(),
            (std::vector<std::pair<UINT, WPARAM>>{{WM_AUDIO_LOST, 0}, {WM_AUDIO_BACK, 0}, {WM_AUDIO_END, 0}}));
  EXPECT_EQ(ToastText(ui), L"");
  ASSERT_TRUE(ui.Run([&] {
    EXPECT_EQ(g_mainForm->audioEnabled, 1);
    EXPECT_TRUE(g_mainForm->SoundSwitchShown());
    notices.reset();
  }));
  ASSERT_TRUE(ui.Close());
}

}  // namespace

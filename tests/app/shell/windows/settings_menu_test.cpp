// The settings menu opened from the gear button of either main window.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "base/app_config.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "ui/controls/check_box.h"
#include "ui/controls/comp/menu_wnd.h"

namespace {

using shell_test::UiRun;

ui::Control* MenuItem(const wchar_t* name) {
  roz_comp::CMenuWnd* menu = g_mainForm ? g_mainForm->menuWindow : nullptr;
  return menu ? menu->FindControlByName(name) : nullptr;
}

bool Checked(const wchar_t* name) {
  auto* box = dynamic_cast<ui::CheckBox*>(MenuItem(name));
  return box && box->IsSelected();
}

void OpenMenu() {
  ui::EventArgs args;
  args.mType = ui::kEventClick;
  args.mSender = g_settingsButton;
  g_mainForm->ShowSettingsMenu(&args);
}

void Click(const wchar_t* name) {
  ui::EventArgs args;
  args.mType = ui::kEventClick;
  args.mSender = MenuItem(name);
  ASSERT_NE(nullptr, args.mSender) << name;
  g_mainForm->OnSysMenuItemClick(&args);
}

TEST(SettingsMenu, SoftModeItemsAndSwitches) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(false));
  AppConfig.resolutionSettingSupported = 0;
  ASSERT_TRUE(ui.Run([] {
    ASSERT_NE(nullptr, g_settingsButton);
    OpenMenu();
    ASSERT_NE(nullptr, g_mainForm->menuWindow);
    EXPECT_TRUE(Checked(L"option_audio_sw"));
    EXPECT_FALSE(Checked(L"option_log_sw"));
    EXPECT_FALSE(MenuItem(L"item_resolution")->IsVisible());  // no receiver supports it
    EXPECT_TRUE(MenuItem(L"item_about")->IsVisible());
    EXPECT_FALSE(MenuItem(L"item_show_floatwindow")->IsVisible());
    ASSERT_NE(nullptr, g_mainForm->labelResolution);
    EXPECT_EQ(L"STRID_RESOLUTION_DEFAULT", g_mainForm->labelResolution->GetTextId());
    ASSERT_NE(nullptr, g_mainForm->labelZade);

    Click(L"item_log_sw");
    EXPECT_EQ(1, g_mainForm->logOn);
    EXPECT_EQ(1, AppConfig.logSwitch.load());
    Click(L"item_log_sw");  // twice leaves logging as it was
    EXPECT_EQ(0, g_mainForm->logOn);
    EXPECT_EQ(0, AppConfig.logSwitch.load());

    Click(L"item_HD_sw");
    EXPECT_EQ(1, g_mainForm->hdOn);
    EXPECT_TRUE(Checked(L"option_HD_sw"));
    Click(L"item_accept_share");
    EXPECT_EQ(1, g_mainForm->manualAcceptShare);
    Click(L"item_audio_sw");
    EXPECT_EQ(0, g_mainForm->audioEnabled);
    EXPECT_FALSE(Checked(L"option_audio_sw"));
  }));
  // The next menu shows the switches as they are now.
  AppConfig.resolutionSettingSupported = 1;
  ASSERT_TRUE(ui.Run([] {
    OpenMenu();
    EXPECT_FALSE(Checked(L"option_audio_sw"));
    EXPECT_TRUE(Checked(L"option_HD_sw"));
    EXPECT_TRUE(Checked(L"option_accept_share"));
    EXPECT_TRUE(MenuItem(L"item_resolution")->IsVisible());
  }));
  AppConfig.resolutionSettingSupported = 0;
  ASSERT_TRUE(ui.Close());
}

TEST(SettingsMenu, OlderReceiverMarksRoomDevicesUnsupported) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(false));
  AppConfig.receiverBelow30 = 1;
  bool opened = false;
  ASSERT_TRUE(ui.Run([&] {
    OpenMenu();
    ASSERT_NE(nullptr, g_mainForm->labelZade);
    EXPECT_EQ(L"STRID_ZADE_ UNSUPPORTED", g_mainForm->labelZade->GetTextId());
    EXPECT_FALSE(MenuItem(L"enter_ZADE")->IsVisible());
    SettingsMenuDialogs dialogs;
    dialogs.showZade = [&](HWND) { opened = true; };
    SetSettingsMenuDialogs(dialogs);
    Click(L"item_ZADE");
  }));
  EXPECT_FALSE(opened);
  AppConfig.receiverBelow30 = 0;
  ui.Run([&] { Click(L"item_ZADE"); });
  EXPECT_TRUE(opened);
  SetSettingsMenuDialogs(SettingsMenuDialogs());
  ASSERT_TRUE(ui.Close());
}

TEST(SettingsMenu, DongleModeHidesAbout) {
  UiRun ui;
  ASSERT_TRUE(ui.Start(true));
  ASSERT_TRUE(ui.Run([] {
    OpenMenu();
    ASSERT_NE(nullptr, g_mainForm->menuWindow);
    EXPECT_FALSE(MenuItem(L"item_about")->IsVisible());
  }));
  ASSERT_TRUE(ui.Close());
}

}  // namespace

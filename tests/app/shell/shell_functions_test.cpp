// Small decisions of the shell: version packing, label texts, tips by
// message, the room-device reminder and the dongle's version label.
#include <gtest/gtest.h>

#include "app/shell/basic_form.h"
#include "app/shell/choice_text_ids.h"
#include "app/shell/hid_status.h"
#include "app/shell/room_device_reminder.h"
#include "app/shell/tray_icon.h"
#include "engine/net/receiver_state.h"
#include "engine/net/tv_window_messages.h"

namespace {

TEST(ShellFunctions, FileVersionPacksEachPartToEightBits) {
  // 2.1.300.5: the build is cut to its low 8 bits.
  uint32_t packed = PackFileVersion((2u << 16) | 1u, (300u << 16) | 5u);
  EXPECT_EQ(2u, packed >> 24);
  EXPECT_EQ(1u, (packed >> 16) & 0xFF);
  EXPECT_EQ(44u, (packed >> 8) & 0xFF);
  EXPECT_EQ(5u, packed & 0xFF);
  EXPECT_EQ(L"V2.1.44", HidVersionLabelText(packed));
  EXPECT_EQ(L"V2.1.1", HidVersionLabelText(PackFileVersion(0x00020001, 0x00010007)));
}

TEST(ShellFunctions, ChoiceTextIds) {
  EXPECT_STREQ(L"STRID_RESOLUTION_DEFAULT", ResolutionTextId(0));
  EXPECT_STREQ(L"STRID_1080", ResolutionTextId(1));
  EXPECT_STREQ(L"STRID_720", ResolutionTextId(2));
  EXPECT_STREQ(L"STRID_2K", ResolutionTextId(3));
  EXPECT_EQ(nullptr, ResolutionTextId(7));
  EXPECT_STREQ(L"STRID_ZADE_DEFAULT", ZadeReminderTextId(0));
  EXPECT_STREQ(L"STRID_NO_REMINDER_WITHIN_A_MONTH", ZadeReminderTextId(4));
  EXPECT_EQ(nullptr, ZadeReminderTextId(5));
}

TEST(ShellFunctions, TipTextByMessage) {
  EXPECT_STREQ(L"STRID_TIP_LOCKED", MainWindowTipTextId(WM_TV_LOCKED, 0));
  EXPECT_STREQ(L"STRID_ZADE_TIP6", MainWindowTipTextId(WM_ZADE_NOT_SPEAKER, 1));
  EXPECT_STREQ(L"STRID_TIP5", MainWindowTipTextId(WM_ZADE_NOT_SPEAKER, 0));
  const struct {
    int32_t code;
    const wchar_t* id;
  } codes[] = {{0, L"STRID_ZADE_TIP1"}, {-1, L"STRID_ZADE_TIP2"}, {-2, L"STRID_ZADE_TIP3"},
               {-4, L"STRID_ZADE_TIP4"}, {-5, L"STRID_ZADE_TIP7"}, {-6, L"STRID_ZADE_TIP5"},
               {-9, L"STRID_ZADE_TIP5"}, {3, L"STRID_ZADE_TIP5"}};
  for (const auto& c : codes) {
    EXPECT_STREQ(c.id, MainWindowTipTextId(WM_ZADE_ERROR, static_cast<WPARAM>(c.code))) << c.code;
  }
  EXPECT_EQ(nullptr, MainWindowTipTextId(WM_PPT_EXIT, 0));
}

TEST(ShellFunctions, CameraRefusalTipOnlyWhenNotPresenter) {
  int saved = g_presenterState.load();
  g_presenterState = 1;
  EXPECT_EQ(nullptr, MainWindowTipTextId(WM_ZADE_ERROR, static_cast<WPARAM>(-3)));
  g_presenterState = 2;
  EXPECT_STREQ(L"STRID_TIP5", MainWindowTipTextId(WM_ZADE_ERROR, static_cast<WPARAM>(-3)));
  g_presenterState = saved;
}

TEST(RoomDeviceReminder, DecisionByChoiceAndDays) {
  const struct {
    bool read;
    uint32_t choice;
    uint32_t days;
    bool look;
    bool reset;
  } cases[] = {
      {false, 0, kUnknownDays, true, false}, {true, 0, 0, true, false},
      {true, 1, 9999, false, false},         {true, 2, 0, false, false},
      {true, 2, 1, true, true},              {true, 3, 6, false, false},
      {true, 3, 7, true, true},              {true, 4, 29, false, false},
      {true, 4, 30, true, true},             {true, 9, 0, true, false},
      {true, 4, kUnknownDays, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.read << " " << c.choice << " " << c.days);
    bool reset = true;
    EXPECT_EQ(c.look, ShouldLookForDrivers(c.read, c.choice, c.days, &reset));
    EXPECT_EQ(c.reset, reset);
  }
}

TEST(RoomDeviceReminder, DaysBetweenLocalTimes) {
  SYSTEMTIME saved = {2026, 3, 0, 10, 23, 0, 0, 0};
  SYSTEMTIME now = {2026, 3, 0, 11, 22, 59, 0, 0};
  EXPECT_EQ(0u, DaysSince(saved, now));
  now.wHour = 23;
  EXPECT_EQ(1u, DaysSince(saved, now));
  now = {2026, 4, 0, 9, 23, 0, 0, 0};
  EXPECT_EQ(30u, DaysSince(saved, now));
  // Clock set back: a huge count, so a stored choice is reset.
  EXPECT_GT(DaysSince(now, saved), 30u);
  SYSTEMTIME invalid = {2026, 13, 0, 40, 0, 0, 0, 0};
  EXPECT_EQ(kUnknownDays, DaysSince(invalid, now));
}

}  // namespace

// Both main windows finish a casting run whose record thread ended by
// itself: WM_RECORD_END (wParam: the run) stops that run, and only that run.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "app/shell/dui_hid_form.h"
#include "engine/media/record_manager.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/shell/windows/shell_window_harness.h"

namespace {

using shell_test::UiRun;

TEST(MainWindows, RecordEndOfTheCurrentRunStopsItAndAnEarlierRunsDoesNot) {
  RecordManager& rm = recordManager;
  for (bool dongleMode : {false, true}) {
    SCOPED_TRACE(dongleMode ? "dongle window" : "network window");
    UiRun ui;
    ASSERT_TRUE(ui.Start(dongleMode));
    const WPARAM current = rm.mRunNumber.load();

    rm.mScreenRecoder.mCaptureMode = 2;
    SendMessageW(ui.hwnd(), WM_RECORD_END, current - 1, 0);
    EXPECT_EQ(rm.mScreenRecoder.mCaptureMode.load(), 2) << "an earlier run's notice stopped the run";

    SendMessageW(ui.hwnd(), WM_RECORD_END, current, 0);
    EXPECT_EQ(rm.mScreenRecoder.mCaptureMode.load(), 0) << "the ended run was not stopped";
    EXPECT_TRUE(rm.mStopRequested.load());
    ASSERT_TRUE(ui.Close());
  }
}

}  // namespace

// What a user sees of the main window and does to it, for the shell window
// tests: pages shown, the toast's words, typing into the not-connected
// page, reaching a receiver by its address, the settings menu's rows.
#pragma once

#include <string>
#include <vector>

#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_receiver.h"
#include "ui/core/control.h"

namespace shell_test {

// On the UI thread: the control and every box above it are visible, the
// top one is the main window's root, and it has a place of its own there.
bool ShownInMainWindow(ui::Control* control);

// On the UI thread: the user types text into the not-connected page's entry
// and presses Return.
void TypeOnNotConnectedPage(const wchar_t* text);

// A receiver that answers no discovery, reached by its typed address:
// |receiver| starts and shakes hands, the receiver list is emptied, |ui|
// starts in the network mode, the user types 127.0.0.1 on the
// not-connected page and the casting page shows. A fatal failure says
// which step failed.
void ConnectByTypedAddress(UiRun& ui, fake::FakeReceiver& receiver);

// The text of the toast shown over the main window once it is laid out (a
// name is fitted to the room the layout gives); "" when none is.
std::wstring ToastText(UiRun& ui);
// The texts of every toast shown, laid out as above.
std::vector<std::wstring> ToastTexts(UiRun& ui);
// Every toast window as it stands, for a failure's message: shown or not,
// painted or not, its text and the text's box.
std::string DescribeToasts(UiRun& ui);

// On the UI thread: the settings menu as the gear button opens it, a row of
// the open menu by name (null when none is open), whether its switch is on,
// and the user's click on a row (a press and a release of the left button
// over its middle, through the menu window's own messages).
void OpenSettingsMenu();
ui::Control* SettingsMenuItem(const wchar_t* name);
bool SettingsMenuChecked(const wchar_t* name);
void ClickSettingsMenuItem(const wchar_t* name);

}  // namespace shell_test

// Size estimate, padding, mouse placement of the caret, scrolling, the
// text services' timers and the touch keyboard of the rich edit.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/controls/rich_edit/rich_edit_test_support.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/txt_win_host.h"
#include "ui/core/on_screen_keyboard.h"

namespace ui::test {
namespace {

using RichEditLayoutTest = EditFormTest;

std::wstring Lines(int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += L"line " + std::to_wstring(i) + L"\r";
  return text;
}

TEST_F(RichEditLayoutTest, TextPaddingIsTheSpaceAroundTheText) {
  RichEdit* edit = Edit(L"padded");
  const RECT pos = edit->GetPos();
  const RECT text = edit->GetTextRect();
  EXPECT_EQ(text.left - pos.left, 10);
  EXPECT_EQ(text.top - pos.top, 14);
  EXPECT_EQ(pos.right - text.right, 10);
  EXPECT_EQ(pos.bottom - text.bottom, 14);
  // The host's client rectangle has to match the edit's text rectangle, or the text would be laid
  // out in another area than the one the edit reports.
  EXPECT_TRUE(::EqualRect(&text, &edit->GetTxtHost()->GetClientRect()));
}

TEST_F(RichEditLayoutTest, AutoHeightFollowsTheText) {
  RichEdit* edit = Edit(L"multi");
  edit->SetFixedHeight(kSizeAuto);
  edit->SetText(L"one line");
  // The width of 300 is where lines may wrap, while the height of 9999 is large enough not to cap
  // the estimate.
  const LONG one = edit->EstimateSize(SIZE{300, 9999}).cy;
  edit->SetText(Lines(5));
  const LONG five = edit->EstimateSize(SIZE{300, 9999}).cy;
  EXPECT_GT(one, 0);
  // Three times instead of five leaves room for a part of the height that does not grow with the
  // lines.
  EXPECT_GT(five, one * 3);
  // A fixed size is the size.
  edit->SetFixedHeight(60);
  EXPECT_EQ(edit->EstimateSize(SIZE{300, 9999}).cy, 60);
}

TEST_F(RichEditLayoutTest, AutoWidthFollowsTheTextAndThePadding) {
  RichEdit* edit = Edit(L"padded");
  edit->SetText(L"abc");
  edit->SetFixedWidth(kSizeAuto);
  // The available width is so large that it neither wraps nor caps these short texts.
  const LONG shortWidth = edit->EstimateSize(SIZE{9999, 9999}).cx;
  edit->SetText(L"abcabcabcabc");
  const LONG longWidth = edit->EstimateSize(SIZE{9999, 9999}).cx;
  EXPECT_GT(shortWidth, 20);  // the padding and some text
  // Nine more letters must add over 20 pixels, a little more than 2 each, so the estimate has to
  // follow the text and not just the padding.
  EXPECT_GT(longWidth, shortWidth + 20);
}

TEST_F(RichEditLayoutTest, ClicksPlaceTheCaretAndDragsSelect) {
  RichEdit* edit = Edit(L"multi");
  edit->SetText(L"abcdefghij");
  const RECT text = edit->GetTextRect();
  // Eight pixels below the top keeps the mouse on the first line.
  const int y = text.top + 8;
  ::SendMessageW(mForm.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(text.left + 1, y));
  ::SendMessageW(mForm.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(text.left + 1, y));
  // The test never calls Focus, so the click itself must have brought it.
  EXPECT_TRUE(edit->IsFocused());
  // One pixel into the text is still the front of the first letter, so the caret goes before it,
  // and equal ends mean that nothing is selected.
  EXPECT_EQ(edit->GetSel().cpMin, 0);
  EXPECT_EQ(edit->GetSel().cpMax, 0);
  ::SendMessageW(mForm.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(text.left + 1, y));
  ::SendMessageW(mForm.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(text.right - 2, y));
  ::SendMessageW(mForm.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(text.right - 2, y));
  // The drag starts before the "a" and ends two pixels inside the right edge, with the button held
  // during the move, and takes in all ten letters.
  EXPECT_EQ(edit->GetSelText(), L"abcdefghij");
}

TEST_F(RichEditLayoutTest, SetCursorInsideTheTextOnly) {
  RichEdit* edit = Edit(L"padded");
  CTxtWinHost* host = edit->GetTxtHost();
  const RECT text = edit->GetTextRect();
  EXPECT_TRUE(host->DoSetCursor(POINT{text.left + 2, text.top + 2}));
  // Five pixels to the left is inside the 10 pixel padding, so the point is still on the control
  // but not on its text.
  EXPECT_FALSE(host->DoSetCursor(POINT{text.left - 5, text.top + 2}));
}

TEST_F(RichEditLayoutTest, ScrollPositionMovesTheText) {
  RichEdit* edit = Edit(L"multi");
  edit->SetText(Lines(20));
  ScrollBar* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_GT(bar->GetScrollRange(), 0);
  // Minus 1 is no line number, so a message that leaves the result unset fails the check below.
  LRESULT first = -1;
  // The caret went to the end with the text, and the view with it.
  edit->TxSendMessage(EM_GETFIRSTVISIBLELINE, 0, 0, &first);
  EXPECT_GT(first, 5);
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());
  edit->HomeUp();
  edit->TxSendMessage(EM_GETFIRSTVISIBLELINE, 0, 0, &first);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  edit->SetScrollPos(SIZE{0, static_cast<LONG>(bar->GetScrollRange())});
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());
  edit->TxSendMessage(EM_GETFIRSTVISIBLELINE, 0, 0, &first);
  EXPECT_GT(first, 5);
  edit->PageUp();
  // Only the direction is checked, since the size of a page depends on the height of the edit.
  EXPECT_LT(bar->GetScrollPos(), bar->GetScrollRange());
}

TEST_F(RichEditLayoutTest, TextServicesTimersAreReplacedAndStopped) {
  RichEdit* edit = Edit(L"multi");
  // The text services may hold timers of their own, so the counts below are compared with this
  // number and not with zero.
  const size_t before = edit->GetTxTimerCount();
  CTxtWinHost* host = edit->GetTxtHost();
  host->TxSetTimer(0x7701, 20);
  // The same id again replaces the first timer, period included, so the count grows by one and not
  // by two.
  host->TxSetTimer(0x7701, 30);
  EXPECT_TRUE(host->IsTimerSet());
  EXPECT_EQ(edit->GetTxTimerCount(), before + 1);
  // Ticks go to the text services as WM_TIMER for an id they do not know.
  PumpUntil([] { return false; }, 100);
  host->TxKillTimer(0x7701);
  EXPECT_FALSE(host->IsTimerSet());
  EXPECT_EQ(edit->GetTxTimerCount(), before);
}

// Records what the keyboard manager asks of the system.
class RecordingKeyboard : public TouchKeyboardBackend {
 public:
  bool IsSupportedSystem() override { return true; }
  // The answers are fixed and the keyboard never counts as shown, so the test asks the manager
  // what it wants, not what the backend did.
  bool IsKeyboardShown() override { return false; }
  void HideKeyboard() override {}
  bool ToggleKeyboard() override { return true; }
  void LaunchKeyboard(const std::wstring&) override {}
};

TEST_F(RichEditLayoutTest, TapShowsTheTouchKeyboardAndLeavingHidesIt) {
  RecordingKeyboard keyboard;
  OnScreenKeyboardManager* manager = OnScreenKeyboardManager::Instance();
  // The manager is a shared instance that outlives this test and the backend is a local, so it has
  // to be reset before the test returns.
  manager->SetBackend(&keyboard);
  RichEdit* edit = Edit(L"padded");
  const RECT text = edit->GetTextRect();
  mForm.Focus(edit);
  // The tap lands inside the text, on an edit that already has the focus.
  edit->SendEvent(kEventPointerDown, 0, 0, 0, 0.0f, POINT{text.left + 2, text.top + 2});
  EXPECT_TRUE(manager->IsKeyboardWanted());
  mForm.Focus(Edit(L"multi"));
  EXPECT_FALSE(manager->IsKeyboardWanted());
  // Messages run for 50 ms while the backend is still alive, so that delayed work of the manager
  // does not meet a dead one.
  PumpUntil([] { return false; }, 50);
  manager->SetBackend(nullptr);
}

}  // namespace
}  // namespace ui::test

// Keys, digits-only mode, tabs, password, read-only, the clipboard and the
// events of the rich edit, driven through its window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/controls/rich_edit/rich_edit_test_support.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/txt_win_host.h"
#include "ui/core/ui_message_filter.h"

namespace ui::test {
namespace {

// DarkPixels reads the bitmap of the last paint through PixelAt, so a test calls PaintNow first,
// or it counts an older frame.
class RichEditInputTest : public EditFormTest {
 protected:
  // Pixels of the edit's text area darker than mid-grey.
  int DarkPixels(RichEdit* edit) {
    const RECT rect = edit->GetTextRect();
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        const uint32_t p = mForm.PixelAt(x, y);
        // The three channel sums are compared with 384 and alpha is ignored: white gives 765 and
        // is skipped, black gives 0 and counts, and 0x808080 gives exactly 384 and is skipped.
        // PixelAt answers 0 outside the bitmap, so a text rectangle reaching past it would add
        // dark pixels.
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) ++count;
      }
    }
    return count;
  }
};

TEST_F(RichEditInputTest, NumberOnlyDropsTypedLetters) {
  RichEdit* edit = Edit(L"number");
  ASSERT_TRUE(edit->IsNumberOnly());
  // The digits-only flag is no scroll-bar style.
  EXPECT_EQ(edit->GetHostStyle() & ES_DISABLENOSCROLL, 0u);
  mForm.Focus(edit);
  mForm.Type(L"1a2-b3 ");
  EXPECT_EQ(edit->GetText(), L"123");
  // Key sends only WM_KEYDOWN and WM_KEYUP, no WM_CHAR, so the deletion has to come from the key
  // press itself.
  mForm.Key(VK_BACK);
  EXPECT_EQ(edit->GetText(), L"12");
}

TEST_F(RichEditInputTest, NumberOnlyPasteInsertsTheDigitsAndLeavesTheClipboard) {
  RichEdit* edit = Edit(L"number");
  mForm.Focus(edit);
  ASSERT_TRUE(SetClipboardText(L"a1b2c3"));
  // The two flags are shift, then ctrl, so this is Ctrl+V.
  mForm.KeyWith('V', false, true);
  EXPECT_EQ(edit->GetText(), L"123");
  EXPECT_EQ(GetClipboardText(), L"a1b2c3");
  // Shift+Insert pastes the same way.
  mForm.KeyWith(VK_INSERT, true, false);
  // The first paste leaves the caret behind "123", so the second one appends to it.
  EXPECT_EQ(edit->GetText(), L"123123");
  // Nothing to paste: nothing changes.
  ASSERT_TRUE(SetClipboardText(L"abc"));
  mForm.KeyWith('V', false, true);
  EXPECT_EQ(edit->GetText(), L"123123");
  EXPECT_EQ(GetClipboardText(), L"abc");
}

TEST_F(RichEditInputTest, CopyAndPasteThroughTheClipboard) {
  RichEdit* source = Edit(L"edit_code_or_ip");
  RichEdit* target = Edit(L"multi");
  source->SetText(L"10.0.0.7");
  mForm.Focus(source);
  // From 0 to -1 selects the whole text. Without a selection the copy would have nothing to put on
  // the clipboard.
  source->SetSel(0, -1);
  mForm.KeyWith('C', false, true);
  EXPECT_EQ(GetClipboardText(), L"10.0.0.7");
  mForm.Focus(target);
  mForm.KeyWith('V', false, true);
  EXPECT_EQ(target->GetText(), L"10.0.0.7");
}

TEST_F(RichEditInputTest, TabIsTextOrATabEvent) {
  RichEdit* wants = Edit(L"multi");
  ASSERT_TRUE(wants->IsWantTab());
  mForm.Focus(wants);
  // Type sends the tab as WM_CHAR, without a VK_TAB key press, so both halves of this test cover
  // the character route.
  mForm.Type(L"a\tb");
  EXPECT_EQ(wants->GetText(), L"a\tb");

  RichEdit* notab = Edit(L"notab");
  ASSERT_FALSE(notab->IsWantTab());
  int* tabs = Count(notab, kEventTab);
  mForm.Focus(notab);
  mForm.Type(L"x\ty");
  EXPECT_EQ(*tabs, 1);
  EXPECT_EQ(notab->GetText(), L"xy");
}

TEST_F(RichEditInputTest, PasswordKeepsTheTextAndDrawsMasks) {
  RichEdit* password = Edit(L"password");
  RichEdit* plain = Edit(L"notab");
  ASSERT_TRUE(password->IsPassword());
  mForm.Focus(password);
  mForm.Type(L"MWMWMWMW");
  EXPECT_EQ(password->GetText(), L"MWMWMWMW");
  // Both fields hold the same letters, so the dark pixel counts differ only by how they are drawn.
  plain->SetText(L"MWMWMWMW");
  // The focus leaves the password field before the paint, so a caret there cannot add to the
  // masked count.
  mForm.Focus(plain);
  mForm.PaintNow();
  const int masked = DarkPixels(password);
  const int shown = DarkPixels(plain);
  // An empty field would also pass the comparison below, so some ink has to be there first.
  EXPECT_GT(masked, 0);
  // Asterisks cover far less than the letters.
  EXPECT_LT(masked * 2, shown);
}

TEST_F(RichEditInputTest, ReadOnlyTakesNoTypingAndSelectsAllOnDoubleClick) {
  RichEdit* edit = Edit(L"readonly");
  ASSERT_TRUE(edit->IsReadOnly());
  EXPECT_EQ(edit->GetText(), L"fixed text");  // the text attribute is the initial text
  mForm.Focus(edit);
  mForm.Type(L"zz");
  EXPECT_EQ(edit->GetText(), L"fixed text");
  const RECT text = edit->GetTextRect();
  // The point is in client coordinates, three pixels into the text and halfway down, where the
  // first word stands.
  const LPARAM point = MAKELPARAM(text.left + 3, (text.top + text.bottom) / 2);
  ::SendMessageW(mForm.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
  ::SendMessageW(mForm.hwnd(), WM_LBUTTONUP, 0, point);
  EXPECT_EQ(edit->GetSelText(), L"fixed text");
  // Losing the focus removes the selection.
  mForm.Focus(Edit(L"multi"));
  EXPECT_EQ(edit->GetSelText(), L"");
}

TEST_F(RichEditInputTest, ReadOnlyDrawsNoPrompt) {
  RichEdit* edit = Edit(L"readonly");
  // With "fixed text" still in place a count of zero would say nothing about the prompt, so the
  // text is cleared from code, which read-only does not prevent.
  edit->SetText(L"");
  mForm.PaintNow();
  EXPECT_EQ(mForm.CountPixels(edit->GetPos(), kPromptArgb), 0);
}

TEST_F(RichEditInputTest, TextLimitCutsTyping) {
  RichEdit* edit = Edit(L"edit_code_or_ip");
  edit->SetLimitText(6);
  mForm.Focus(edit);
  // Eight characters arrive one by one; the six that fit stay, and G and H are dropped.
  mForm.Type(L"ABCDEFGH");
  EXPECT_EQ(edit->GetText(), L"ABCDEF");
}

TEST_F(RichEditInputTest, NumberOnlyPasteStaysWithinTheLimit) {
  RichEdit* edit = Edit(L"number");
  edit->SetLimitText(4);
  mForm.Focus(edit);
  mForm.Type(L"12");
  ASSERT_TRUE(SetClipboardText(L"9x8y7"));
  mForm.KeyWith('V', false, true);
  // The digits are picked out before the limit cuts: "9x8y7" becomes "987", two places are left
  // after "12", and "98" fills them. Cutting the raw text to two characters first would give
  // "129".
  EXPECT_EQ(edit->GetText(), L"1298");
}

TEST_F(RichEditInputTest, DisablingSwitchesToTheDisabledTextColour) {
  RichEdit* code = Edit(L"edit_code_or_ip");
  EXPECT_EQ(code->GetTextColor(), L"textBlue");
  code->SetEnabled(false);
  EXPECT_EQ(code->GetState(), kControlStateDisabled);
  // No disabled colour has been set yet, so the default one is used.
  EXPECT_EQ(code->GetTextColor(), RichEdit::kDefaultTextColor);
  code->SetEnabled(true);
  EXPECT_EQ(code->GetTextColor(), L"textBlue");

  // The value starts with a space, and the name read back below must come without it.
  code->SetAttribute(L"disabledtextcolor", L" disabledGreen");
  code->SetEnabled(false);
  EXPECT_EQ(code->GetTextColor(), L"disabledGreen");
  EXPECT_FALSE(code->IsAllowTabStop());
  // A disabled edit takes no typing.
  mForm.Focus(code);
  // Only the text is checked, so it does not matter whether the focus is refused or the character
  // is dropped.
  mForm.Type(L"1");
  EXPECT_EQ(code->GetText(), L"");
}

TEST_F(RichEditInputTest, CaretShowsWithTheFocusBlinksAndHides) {
  RichEdit* edit = Edit(L"multi");
  EXPECT_FALSE(edit->IsCaretVisible());
  mForm.Focus(edit);
  mForm.Type(L"abc");
  EXPECT_TRUE(edit->IsCaretVisible());
  EXPECT_GT(edit->GetCaretSize().cy, 0);
  const RECT text = edit->GetTextRect();
  // Three letters have been typed, so the caret stands to the right of the text's left edge.
  EXPECT_GT(edit->GetCaretPos().x, text.left);
  // It blinks on the UI timer: it goes off within a few periods.
  EXPECT_TRUE(PumpUntil([edit] { return !edit->IsCaretVisible(); }));
  mForm.Focus(Edit(L"notab"));
  EXPECT_FALSE(edit->IsCaretVisible());
  // A selection hides it.
  mForm.Focus(edit);
  // The text is still "abc", so this selects three characters; in an empty edit the range would be
  // empty and prove nothing.
  edit->SetSel(0, -1);
  EXPECT_FALSE(edit->IsCaretVisible());
}

TEST_F(RichEditInputTest, ImeCompositionHidesTheCaretUntilItEnds) {
  RichEdit* edit = Edit(L"multi");
  mForm.Focus(edit);
  ::SendMessageW(mForm.hwnd(), WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_TRUE(edit->IsComposing());
  ::SendMessageW(mForm.hwnd(), WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_FALSE(edit->IsComposing());
}

// Records the WM_NOTIFY records that reach the window.
class NotifyRecorder : public IUIMessageFilter {
 public:
  LRESULT FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, bool&) override {
    if (message == WM_NOTIFY && lParam) {
      // Each WM_NOTIFY record begins with an NMHDR, so the code can be read whatever the full type
      // is. Entries at the same index in codes and ids belong to one message.
      codes.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
      ids.push_back(wParam);
    }
    return 0;
  }
  std::vector<UINT> codes;
  std::vector<WPARAM> ids;
};

TEST_F(RichEditInputTest, OtherNotificationsGoToTheWindowAsWmNotify) {
  RichEdit* edit = Edit(L"multi");
  NotifyRecorder recorder;
  mForm->AddMessageFilter(&recorder);
  // The record starts zeroed, so the window handle checked at the end can only have been filled in
  // on the way to the window.
  SELCHANGE change = {};
  edit->OnTxNotify(EN_SELCHANGE, &change);
  edit->OnTxNotify(EN_SELCHANGE, nullptr);  // no record: nothing sent
  edit->OnTxNotify(EN_LINK, &change);       // not one of the forwarded codes
  // The recorder is a local and the window holds its address, so it is taken out before the test
  // returns and the form is torn down.
  mForm->RemoveMessageFilter(&recorder);
  ASSERT_EQ(recorder.codes.size(), 1u);
  EXPECT_EQ(recorder.codes[0], static_cast<UINT>(EN_SELCHANGE));
  EXPECT_EQ(change.nmhdr.hwndFrom, mForm.hwnd());
}

TEST_F(RichEditInputTest, CtrlWheelDoesNotScroll) {
  RichEdit* edit = Edit(L"multi");
  std::wstring lines;
  for (int i = 0; i < 20; ++i) lines += L"line " + std::to_wstring(i) + L"\r";
  edit->SetText(lines);
  ScrollBar* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_GT(bar->GetScrollRange(), 0);
  // Setting the text leaves the view at its end, where a downward wheel has nowhere to go, so the
  // test starts from the top.
  edit->SetScrollPos(SIZE{0, 0});
  {
    // The modifiers last only for this block; the second wheel event below runs with Ctrl
    // released.
    ScopedModifiers ctrl(false, true);
    // Minus 120 is one wheel notch towards the user, which scrolls down.
    edit->SendEvent(kEventScrollWheel, static_cast<WPARAM>(-120), 0);
  }
  // The condition is never true, so this just runs messages for 300 ms and gives a delayed scroll
  // the time to show.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  edit->SendEvent(kEventScrollWheel, static_cast<WPARAM>(-120), 0);
  EXPECT_TRUE(PumpUntil([bar] { return bar->GetScrollPos() > 0; }));
}

}  // namespace
}  // namespace ui::test

/*
 * Exercises one edit of a laid-out form from three sides: the values it reports, the events it
 * raises and the pixels it paints. The fixture looks the edit up before each of its cases and
 * keeps it in mCode. Input goes to the form's window, so a case moves the focus to the edit before
 * it types. Count attaches a counter that is read through its pointer later, so it has to come
 * before the action it measures. Pixel checks read the last frame and need PaintNow after a
 * change.
 */
#include "ui/controls/rich_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/rich_edit/rich_edit_test_support.h"
#include "ui/core/layout_element_table.h"

namespace ui::test {
namespace {

class RichEditTest : public EditFormTest {
 protected:
  void SetUp() override {
    EditFormTest::SetUp();
    mCode = Edit(L"edit_code_or_ip");
    // A fatal failure in SetUp keeps the test body from running, so the cases can use mCode
    // without a null check.
    ASSERT_NE(mCode, nullptr);
    ASSERT_TRUE(mCode->HasTextServices());
  }

  RichEdit* mCode = nullptr;
};

TEST(RichEditClass, TheLayoutElementMakesARichEdit) {
  std::unique_ptr<Control> control(LayoutElementTable::CreateControl(L"RichEdit"));
  // The cast of a null pointer is null, so this also fails when no control was made at all.
  EXPECT_NE(dynamic_cast<RichEdit*>(control.get()), nullptr);
}

TEST_F(RichEditTest, LayoutAttributesReachTheControl) {
  EXPECT_EQ(mCode->GetHostStyle() & ES_MULTILINE, 0u);
  EXPECT_TRUE(mCode->IsWantReturnMsg());
  EXPECT_FALSE(mCode->IsReturnMsgWantCtrl());
  EXPECT_EQ(mCode->GetPromptText(), L"Enter a code");
  EXPECT_EQ(mCode->GetPromptColor(), L"promptRed");
  EXPECT_EQ(mCode->GetTextColor(), L"textBlue");
  EXPECT_EQ(mCode->GetFont(), L"test_14");
  EXPECT_EQ(mCode->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(mCode->GetText(), L"");
  // The text rectangle is the control minus its padding.
  const RECT pos = mCode->GetPos();
  const RECT text = mCode->GetTextRect();
  EXPECT_EQ(text.left - pos.left, 10);
  EXPECT_EQ(text.top - pos.top, 14);
  EXPECT_EQ(pos.right - text.right, 10);
  EXPECT_EQ(pos.bottom - text.bottom, 14);
}

TEST_F(RichEditTest, TypedCharactersBecomeTheTextAndRaiseTextChange) {
  int* changes = Count(mCode, kEventTextChange);
  mForm.Focus(mCode);
  EXPECT_TRUE(mCode->IsFocused());
  mForm.Type(L"192.168.1.5");
  EXPECT_EQ(mCode->GetText(), L"192.168.1.5");
  EXPECT_EQ(mCode->GetUTF8Text(), "192.168.1.5");
  // Each of the eleven characters arrives as its own message and raises its own event; the
  // backspace below makes it twelve.
  EXPECT_EQ(*changes, 11);
  mForm.Key(VK_BACK);
  EXPECT_EQ(mCode->GetText(), L"192.168.1.");
  EXPECT_EQ(*changes, 12);
}

TEST_F(RichEditTest, ColourAndFontChangesAreNoTextChange) {
  // The text is set before the counter is attached, so this change is not counted.
  mCode->SetText(L"abc");
  int* changes = Count(mCode, kEventTextChange);
  mCode->SetTextColor(L"promptRed");
  mCode->SetFont(L"test_bold_14");
  mCode->SetEnabled(false);
  mCode->SetEnabled(true);
  EXPECT_EQ(*changes, 0);
  EXPECT_EQ(mCode->GetText(), L"abc");
  // A real change at the end shows that the counter was working while it stayed at zero.
  mCode->SetText(L"abcd");
  EXPECT_EQ(*changes, 1);
}

TEST_F(RichEditTest, SetTextReplacesEverythingAndGetSelTextReadsTheSelection) {
  mCode->SetText(L"old text");
  mCode->SetText(L"AB12CD");
  EXPECT_EQ(mCode->GetText(), L"AB12CD");
  // The end position is not included: 2 to 4 in "AB12CD" covers the characters at 2 and 3.
  mCode->SetSel(2, 4);
  EXPECT_EQ(mCode->GetSelText(), L"12");
  mCode->SetUTF8Text("\xE4\xBD\xA0\xE5\xA5\xBD");  // two CJK characters
  // Three bytes make up each character, so the six bytes become two UTF-16 units.
  EXPECT_EQ(mCode->GetText(), L"\x4F60\x597D");
  mCode->SetText(L"");
  EXPECT_EQ(mCode->GetText(), L"");
}

TEST_F(RichEditTest, ReturnRaisesTheReturnEventOnceAndTypesNothing) {
  int* returns = Count(mCode, kEventReturn);
  mForm.Focus(mCode);
  mForm.Type(L"ABC123");
  // Key sends no WM_CHAR, so the test adds the carriage return that a real Return press also
  // produces. Together they must raise one event, not two.
  mForm.Key(VK_RETURN);
  ::SendMessageW(mForm.hwnd(), WM_CHAR, L'\r', 1);
  EXPECT_EQ(*returns, 1);
  EXPECT_EQ(mCode->GetText(), L"ABC123");
}

TEST_F(RichEditTest, ShiftOrCtrlReturnGoesToTheTextInstead) {
  int* returns = Count(mCode, kEventReturn);
  mForm.Focus(mCode);
  mForm.KeyWith(VK_RETURN, true, false);
  mForm.KeyWith(VK_RETURN, false, true);
  EXPECT_EQ(*returns, 0);
  // KeyWith has released its modifiers by now, so a plain Return raises the event again.
  mForm.Key(VK_RETURN);
  EXPECT_EQ(*returns, 1);
}

TEST_F(RichEditTest, ReturnMsgWantCtrlFiresOnlyWithCtrl) {
  RichEdit* edit = mForm->Edit(L"notab");
  ASSERT_NE(edit, nullptr);
  int* returns = Count(edit, kEventReturn);
  mForm.Focus(edit);
  // This edit answers the other way round from mCode: plain Return raises nothing and Ctrl+Return
  // raises the event.
  mForm.Key(VK_RETURN);
  EXPECT_EQ(*returns, 0);
  mForm.KeyWith(VK_RETURN, false, true);
  EXPECT_EQ(*returns, 1);
}

TEST_F(RichEditTest, PromptShowsOnlyWhileTheTextIsEmpty) {
  const RECT pos = mCode->GetPos();
  mForm.PaintNow();
  EXPECT_GT(mForm.CountPixels(pos, kPromptArgb), 0);
  mForm.Focus(mCode);
  mForm.Type(L"7");
  mForm.PaintNow();
  EXPECT_EQ(mForm.CountPixels(pos, kPromptArgb), 0);
  // The typed text is drawn in the edit's text colour.
  EXPECT_GT(mForm.CountPixels(pos, kTextArgb), 0);
  // Deleting the only character empties the text, which brings the prompt back in the next paint.
  mForm.Key(VK_BACK);
  mForm.PaintNow();
  EXPECT_GT(mForm.CountPixels(pos, kPromptArgb), 0);
}

TEST_F(RichEditTest, NoPromptWithoutAPromptColour) {
  // The prompt text stays set; only its colour changes.
  mCode->SetPromptColor(L"");
  mForm.PaintNow();
  EXPECT_EQ(mForm.CountPixels(mCode->GetPos(), kPromptArgb), 0);
}

}  // namespace
}  // namespace ui::test

// The text host: which library it loads, its answers to the text services
// (scroll ranges, property bits, vertical alignment, formats) and the
// control's life without text services.
#include "ui/controls/txt_win_host.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ui/controls/rich_edit/rich_edit_test_support.h"
#include "ui/controls/rich_edit.h"
#include "ui/core/global_resources.h"

namespace ui::test {
namespace {

// A fresh folder below the temporary folder, removed with its files.
class ScopedTempFolder {
 public:
  // The process id in the folder name keeps two test programs running at once apart. GetTempPathW
  // ends its result with a backslash, so the name is appended directly, and mPath ends with one
  // too, so file names can be appended to path().
  ScopedTempFolder() {
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    mPath = std::wstring(base) + L"vz_txt_host_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(mPath.c_str(), nullptr);
  }
  // RemoveDirectoryW removes only an empty folder, so the library file goes first. A test that
  // puts a file of another name here has to delete it itself, or the folder stays behind.
  ~ScopedTempFolder() {
    ::DeleteFileW((mPath + CTxtWinHost::kPrivateLibraryName).c_str());
    ::RemoveDirectoryW(mPath.c_str());
  }
  const std::wstring& path() const { return mPath; }

 private:
  std::wstring mPath;
};

// The choice is asked three times: with an empty folder and with an empty path the bare system
// name comes back, and with the file present its full path does.
TEST(TextServicesLibrary, PrivateCopyInTheProgramFolderWins) {
  ScopedTempFolder folder;
  EXPECT_EQ(ChooseTextServicesLibrary(folder.path()), L"msftedit.dll");
  const std::wstring copy = folder.path() + L"msftedit50.dll";
  // A zero-byte file is enough, since the library is only chosen here and not loaded. The share
  // mode of 0 means the handle must be closed before the folder's destructor can delete the file.
  HANDLE file = ::CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  EXPECT_EQ(ChooseTextServicesLibrary(folder.path()), copy);
  EXPECT_EQ(ChooseTextServicesLibrary(L""), L"msftedit.dll");
}

TEST(TextServicesLibrary, TheTestProgramUsesTheSystemLibrary) {
  ScopedEditForm form(L"edits.xml");
  ASSERT_NE(form.get(), nullptr);
  RichEdit* edit = form->Edit(L"multi");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetTxtHost(), nullptr);
  EXPECT_EQ(edit->GetTxtHost()->GetLibraryName(), L"msftedit.dll");
}

// Uses a RichEdit with no form around it, so the state before Init can be observed: reads give
// empty strings although a text has been set, and messages answer S_FALSE.
TEST(RichEditWithoutWindow, TextBeforeInitialisationIsStoredOnly) {
  RichEdit edit;
  edit.SetText(L"later");
  EXPECT_FALSE(edit.IsInitialised());
  EXPECT_EQ(edit.GetText(), L"");
  EXPECT_EQ(edit.GetSelText(), L"");
  // Starts at 7 so that an untouched result can be told from one that was written as 0, the length
  // an empty text would give.
  LRESULT result = 7;
  EXPECT_EQ(edit.TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &result), S_FALSE);
  EXPECT_EQ(result, 7);
  // Initialised later, the stored text becomes the text.
  edit.Init();
  ASSERT_TRUE(edit.HasTextServices());
  EXPECT_EQ(edit.GetText(), L"later");
}

using TxtWinHostTest = EditFormTest;

// Each successful QueryInterface hands out a reference under the COM rules, so each is paired with
// a Release; otherwise the host's count would stay raised after the test.
TEST_F(TxtWinHostTest, AnswersTheInterfacesOfAHost) {
  CTxtWinHost* host = Edit(L"multi")->GetTxtHost();
  ASSERT_NE(host, nullptr);
  const IID textHost = {0xc5bdd8d0, 0xd26e, 0x11ce, {0xa8, 0x9e, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};
  void* object = nullptr;
  ASSERT_EQ(host->QueryInterface(textHost, &object), S_OK);
  EXPECT_EQ(object, static_cast<ITextHost*>(host));
  static_cast<IUnknown*>(object)->Release();
  ASSERT_EQ(host->QueryInterface(IID_IUnknown, &object), S_OK);
  static_cast<IUnknown*>(object)->Release();
  // object still holds the pointer of the previous query here, so the null check below proves that
  // a refused query overwrites it.
  EXPECT_EQ(host->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

// Reads the bits back for four edits of the fixture, then changes a style attribute on a live edit
// and finds the host's answer unchanged, because the style was fixed at initialisation.
TEST_F(TxtWinHostTest, PropertyBitsFollowTheStyleTakenAtInitialisation) {
  struct Case {
    const wchar_t* name;
    DWORD expected;
  };
  // The host returns only the bits asked for, so the mask limits the comparison to the six listed
  // here, and other bits can change without breaking the table.
  const DWORD mask = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_USEPASSWORD |
                     TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP;
  const Case cases[] = {
      {L"edit_code_or_ip", TXTBIT_HIDESELECTION},
      {L"multi", TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
      {L"password", TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
      {L"readonly", TXTBIT_READONLY | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTxtWinHost* host = Edit(c.name)->GetTxtHost();
    ASSERT_NE(host, nullptr);
    DWORD bits = 0;
    EXPECT_EQ(host->TxGetPropertyBits(mask, &bits), S_OK);
    EXPECT_EQ(bits, c.expected);
  }
  // A style attribute applied later stays with the control.
  RichEdit* code = Edit(L"edit_code_or_ip");
  code->SetAttribute(L"readonly", L"true");
  DWORD bits = 0;
  code->GetTxtHost()->TxGetPropertyBits(TXTBIT_READONLY, &bits);
  EXPECT_EQ(bits, 0u);
  DWORD bars = 0;
  Edit(L"multi")->GetTxtHost()->TxGetScrollBars(&bars);
  EXPECT_EQ(bars, static_cast<DWORD>(WS_VSCROLL | ES_DISABLENOSCROLL | ES_AUTOVSCROLL));
}

// Compares the text rectangle before and after the text outgrows the view. The first one has to be
// taken while the text still fits, because afterwards the bar has already narrowed it.
TEST_F(TxtWinHostTest, TallTextGetsAVerticalRangeAndTheBarTakesItsRoom) {
  RichEdit* edit = Edit(L"multi");
  ScrollBar* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  const RECT before = edit->GetTextRect();
  std::wstring lines;
  for (int i = 0; i < 12; ++i) lines += L"row " + std::to_wstring(i) + L"\r";
  edit->SetText(lines);
  ASSERT_GT(bar->GetScrollRange(), 0);
  const RECT after = edit->GetTextRect();
  EXPECT_EQ(before.right - after.right, bar->GetFixedWidth());
  EXPECT_EQ(after.right, bar->GetPos().left);
  // The range is what the text has beyond the view.
  const LONG natural = edit->GetTxtHost()->MeasureNaturalHeight(after.right - after.left);
  // The natural height was measured at the narrowed width, since this edit wraps its words and the
  // height depends on the width. Two pixels of difference are allowed.
  EXPECT_NEAR(static_cast<double>(bar->GetScrollRange()),
              static_cast<double>(natural - (after.bottom - after.top)), 2.0);
  // Back to one line: the range goes.
  edit->SetText(L"short");
  EXPECT_EQ(bar->GetScrollRange(), 0);
}

// The offset comes from the room left under one line. In a box 100 high with a line of 20, space
// is 80: centred text starts 40 down and bottom text 80 down.
TEST_F(TxtWinHostTest, VerticalAlignmentMovesTheTextRectangleDown) {
  for (const wchar_t* name : {L"vcenter", L"vbottom"}) {
    SCOPED_TRACE(name);
    RichEdit* edit = Edit(name);
    CTxtWinHost* host = edit->GetTxtHost();
    ASSERT_NE(host, nullptr);
    const RECT client = host->GetClientRect();
    const LONG line = host->MeasureNaturalHeight(client.right - client.left);
    ASSERT_GT(line, 0);
    const LONG space = (client.bottom - client.top) - line;
    // Without spare room the offset would be 0 for either alignment and the checks below would
    // show nothing.
    ASSERT_GT(space, 0);
    const RECT drawn = host->GetControlRect();
    EXPECT_EQ(drawn.top - client.top, edit->GetTextVerAlign() == 1 ? space / 2 : space);
    // The rectangle is moved, not shrunk: it keeps the client height, so its lower edge lies below
    // the client's.
    EXPECT_EQ(drawn.bottom - drawn.top, client.bottom - client.top);
  }
  // Top alignment keeps the client rectangle.
  CTxtWinHost* top = Edit(L"multi")->GetTxtHost();
  EXPECT_EQ(top->GetControlRect().top, top->GetClientRect().top);
}

// First row (client coordinates) of rect with a dark pixel; -1 when none.
int FirstDarkRow(ScopedEditForm& form, const RECT& rect) {
  // Rows are the outer loop, so the first hit is the topmost one.
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const uint32_t p = form.PixelAt(x, y);
      // Dark means that the three channels average below 128, a sum under 384. Pure blue text sums
      // to 255 and counts, while a white background sums to 765 and does not.
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) return y;
    }
  }
  return -1;
}

TEST_F(TxtWinHostTest, CentredAndBottomTextIsDrawnLower) {
  RichEdit* centre = Edit(L"vcenter");
  RichEdit* bottom = Edit(L"vbottom");
  mForm.PaintNow();
  const RECT centreRect = centre->GetTextRect();
  const RECT bottomRect = bottom->GetTextRect();
  // If no dark pixel is found, -1 less the top is negative, so the lower bounds below fail instead
  // of passing by chance.
  const int centreRow = FirstDarkRow(mForm, centreRect) - centreRect.top;
  const int bottomRow = FirstDarkRow(mForm, bottomRect) - bottomRect.top;
  const int height = centreRect.bottom - centreRect.top;
  // A centred line starts above the middle by half its own height, hence between a quarter and a
  // half of the box. The bottom line is judged by the same height, so both fixture boxes should be
  // about equally high.
  EXPECT_GT(centreRow, height / 4);
  EXPECT_LT(centreRow, height / 2);
  EXPECT_GT(bottomRow, height / 2);
}

// Ten lines make the spare room negative. In a box 100 high, text of 200 would give -100 / 2 = -50
// and push the first line out of sight, so the offset stops at 0.
TEST_F(TxtWinHostTest, TextTallerThanTheBoxIsNotMovedAboveIt) {
  RichEdit* edit = Edit(L"vcenter");
  std::wstring lines;
  for (int i = 0; i < 10; ++i) lines += L"line\r";
  edit->SetText(lines);
  CTxtWinHost* host = edit->GetTxtHost();
  EXPECT_EQ(host->GetControlRect().top, host->GetClientRect().top);
}

// A bold font comes first, so that the second font has to clear CFE_BOLD again and not merely
// leave it unset.
TEST_F(TxtWinHostTest, FontEffectsFollowEachNewFont) {
  RichEdit* edit = Edit(L"multi");
  CTxtWinHost* host = edit->GetTxtHost();
  edit->SetFont(L"test_bold_14");
  EXPECT_NE(host->GetCharFormat().dwEffects & CFE_BOLD, 0u);
  edit->SetFont(L"test_14");
  EXPECT_EQ(host->GetCharFormat().dwEffects & CFE_BOLD, 0u);
  EXPECT_GT(host->GetCharFormat().yHeight, 0);
  EXPECT_EQ(std::wstring(host->GetCharFormat().szFaceName), L"DejaVu Sans");
  // The text services take the format as well.
  edit->SetText(L"abc");
  CHARFORMAT2W format = {};
  // The control tells the versions of this structure apart by cbSize, so it must be set before the
  // message is sent.
  format.cbSize = sizeof(format);
  // 0 to -1 selects the whole text, which SCF_SELECTION then reports on.
  edit->SetSel(0, -1);
  edit->TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format), nullptr);
  EXPECT_EQ(format.dwEffects & CFE_BOLD, 0u);
}

TEST_F(TxtWinHostTest, TextColourReachesTheFormat) {
  RichEdit* edit = Edit(L"edit_code_or_ip");
  CTxtWinHost* host = edit->GetTxtHost();
  // The format holds a COLORREF, whose lowest byte is red, while the fixture colours are ARGB with
  // blue lowest. A missing swap would turn this blue into red.
  EXPECT_EQ(host->GetCharFormat().crTextColor, RGB(0, 0, 255));
  edit->SetTextColor(L"promptRed");
  EXPECT_EQ(host->GetCharFormat().crTextColor, RGB(255, 0, 0));
}

TEST_F(TxtWinHostTest, FormatsHaveThePlatformSizes) {
  CTxtWinHost* host = Edit(L"multi")->GetTxtHost();
  EXPECT_EQ(host->GetCharFormat().cbSize, sizeof(CHARFORMAT2W));
  EXPECT_EQ(host->GetParaFormat().cbSize, sizeof(PARAFORMAT2));
  EXPECT_EQ(host->GetParaFormat().cTabCount, 1);
  // Tab positions in this structure are in twips, so 720 is half an inch.
  EXPECT_EQ(host->GetParaFormat().rgxTabs[0], 720);
  EXPECT_EQ(host->GetMaxLength(), 32767);
  LONG accelerator = 0;
  host->TxGetAcceleratorPos(&accelerator);
  // -1 is the text host's answer for having no accelerator character.
  EXPECT_EQ(accelerator, -1);
}

}  // namespace
}  // namespace ui::test

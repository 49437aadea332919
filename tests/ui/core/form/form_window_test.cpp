/*
 * Creates real native windows from the fixture layouts and checks their size, hit testing, size
 * limits, region, closing, caption buttons and reaction to a DPI change, as well as creation that
 * fails. The fixture class gives each of its tests a new main.xml form; the plain tests make their
 * own because they need another layout, scale or owner. A form deletes itself together with its
 * window, so the tests never delete one and instead watch a bool that its destructor sets. Many
 * expected numbers include the shadow of 6 pixels on each side, which makes a 400 by 300 form a
 * 412 by 312 window.
 */
#include "ui/core/window_impl_base.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/string_util.h"
#include "tests/ui/core/form/form_test_support.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/box.h"
#include "ui/core/window_shadow.h"

namespace ui::test {
namespace {

// One main.xml form per test, destroyed at the end.
class FormWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The form sets mDestroyed from its destructor. Once that is true, mForm points to freed
    // memory, which is why the flag and the handle are kept in the fixture.
    mForm = CreateTestForm(L"main.xml", &mDestroyed);
    ASSERT_NE(mForm, nullptr);
    mHwnd = mForm->GetHWND();
    // The form is still hidden and has not painted, so its controls get their positions here; the
    // hit tests depend on them.
    mForm->LayOut();
  }
  void TearDown() override {
    // Skipped when the test has already closed the form. Otherwise this call ends the window and
    // with it the form.
    if (!mDestroyed && ::IsWindow(mHwnd)) ::DestroyWindow(mHwnd);
    EXPECT_TRUE(mDestroyed);  // the form deletes itself with its window
  }

  // Takes client coordinates, as the tables of the tests do, and converts them because
  // WM_NCHITTEST carries a screen position.
  LRESULT HitTest(int clientX, int clientY) {
    POINT point = {clientX, clientY};
    ::ClientToScreen(mHwnd, &point);
    return ::SendMessageW(mHwnd, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
  }

  Control* Find(const wchar_t* name) { return mForm->FindControlByName(name); }

  TestForm* mForm = nullptr;
  HWND mHwnd = nullptr;
  bool mDestroyed = false;
};

TEST_F(FormWindowTest, CreationBuildsTheLayoutInsideTheShadow) {
  EXPECT_EQ(mForm->mInitCount, 1);
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(mHwnd, &window);
  // size 400,300 plus the default shadow of 6 on each side.
  EXPECT_EQ(window.right - window.left, 412);
  EXPECT_EQ(window.bottom - window.top, 312);
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(mHwnd, &client);
  EXPECT_EQ(client.right, 412);  // no frame: the whole window is client area
  EXPECT_EQ(client.bottom, 312);
  // WS_CAPTION is made of the bits WS_BORDER and WS_DLGFRAME; zero means that neither is set.
  EXPECT_EQ(::GetWindowLongW(mHwnd, GWL_STYLE) & WS_CAPTION, 0);

  // With a shadow, the root control is the ShadowBox around the layout, and the layout's own root
  // is its only child.
  Box* root = mForm->GetRootControl();
  ASSERT_NE(root, nullptr);
  EXPECT_NE(dynamic_cast<ShadowBox*>(root), nullptr);
  ASSERT_EQ(root->GetCount(), 1);
  EXPECT_EQ(root->GetItemAt(0)->GetName(), L"root");
  EXPECT_EQ(mForm->GetLayoutFolder(), L"forms");
  // The cast selects the const function of Window, which adds the trailing separator, and not the
  // form's override of the same name checked above.
  EXPECT_EQ(static_cast<const Window*>(mForm)->GetLayoutFolder(), L"forms\\");
  // The window's own class reached the control that names it.
  EXPECT_EQ(Find(L"captionbar")->GetFixedHeight(), 40);
}

TEST_F(FormWindowTest, HitTestFindsBordersDragAreaAndClientArea) {
  // Client 412 x 312; the form is 6..406 by 6..306 inside the shadow; size
  // box 4; drag area the top 40 pixels; caption bar: title 6..106, spacer
  // ..236, edit ..286, button box ..316, min ..346, max ..376, close ..406.
  const struct {
    // The sizing border begins at the form's edge and not at the window's: with the edge at 6 and
    // a size box of 4, x = 7 is HTLEFT, while x = 2 lies in the shadow and is plain client area.
    // The drag area ends at 6 + 40 = 46, so (150, 45) drags and (150, 46) does not. Inside it the
    // edit and the buttons still give HTCLIENT, or they would never get a click.
    int x, y;
    LRESULT expected;
  } cases[] = {
      {2, 100, HTCLIENT},        {7, 100, HTLEFT},           {7, 7, HTTOPLEFT},
      {200, 7, HTTOP},           {405, 7, HTTOPRIGHT},       {405, 100, HTRIGHT},
      {7, 304, HTBOTTOMLEFT},    {200, 304, HTBOTTOM},       {405, 304, HTBOTTOMRIGHT},
      {200, 309, HTCLIENT},      {409, 100, HTCLIENT},       {200, 2, HTCLIENT},
      {50, 20, HTCAPTION},       {150, 45, HTCAPTION},       {260, 20, HTCLIENT},
      {300, 20, HTCLIENT},       {330, 20, HTCLIENT},        {390, 20, HTCLIENT},
      {150, 46, HTCLIENT},       {200, 100, HTCLIENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(HitTest(c.x, c.y), c.expected);
  }
}

TEST_F(FormWindowTest, SizeLimitsReachTheSystem) {
  MINMAXINFO info = {};
  // Preset to a larger size, so that the 812 by 612 below must have been written by the form.
  info.ptMaxTrackSize = POINT{5000, 5000};
  ::SendMessageW(mHwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The limits include the shadow: 212 by 162 is a form of 200 by 150 with 6 on each side, and 812
  // by 612 is one of 800 by 600.
  EXPECT_EQ(info.ptMinTrackSize.x, 212);
  EXPECT_EQ(info.ptMinTrackSize.y, 162);
  EXPECT_EQ(info.ptMaxTrackSize.x, 812);
  EXPECT_EQ(info.ptMaxTrackSize.y, 612);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(mHwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  // Maximised, the form covers the work area and leaves the taskbar free. The position is relative
  // to the monitor, hence the subtraction of rcMonitor.
  EXPECT_EQ(info.ptMaxSize.x, monitor.rcWork.right - monitor.rcWork.left);
  EXPECT_EQ(info.ptMaxSize.y, monitor.rcWork.bottom - monitor.rcWork.top);
  EXPECT_EQ(info.ptMaxPosition.x, monitor.rcWork.left - monitor.rcMonitor.left);

  // The system keeps a resize within them.
  ::SetWindowPos(mHwnd, nullptr, 0, 0, 50, 40, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  // The call above asked for 50 by 40, so the minimum has to win.
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(mHwnd, &window);
  EXPECT_EQ(window.right - window.left, 212);
  EXPECT_EQ(window.bottom - window.top, 162);
  ::SetWindowPos(mHwnd, nullptr, 0, 0, 3000, 2000, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  ::GetWindowRect(mHwnd, &window);
  // Likewise, a request for 3000 by 2000 ends at the maximum.
  EXPECT_EQ(window.right - window.left, 812);
  EXPECT_EQ(window.bottom - window.top, 612);
}

TEST_F(FormWindowTest, RoundCornerRegionFollowsEverySize) {
  ::SetWindowPos(mHwnd, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  // GetWindowRgn copies into a region that already exists, so an empty one is made first; the test
  // owns it and deletes it at the end.
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  // ERROR would mean that the window has no region at all.
  ASSERT_NE(::GetWindowRgn(mHwnd, region), ERROR);
  EXPECT_FALSE(::PtInRegion(region, 0, 0));
  // The last pixel of a 300 by 200 window, so the corner opposite the origin is rounded too, while
  // the middle of the top edge below stays inside.
  EXPECT_FALSE(::PtInRegion(region, 299, 199));
  EXPECT_TRUE(::PtInRegion(region, 150, 100));
  EXPECT_TRUE(::PtInRegion(region, 150, 0));
  RECT box = {0, 0, 0, 0};
  ::GetRgnBox(region, &box);
  // The region's bounds match the new size and not the 412 by 312 at creation, so the region was
  // made anew by the resize.
  EXPECT_EQ(box.right, 300);
  EXPECT_EQ(box.bottom, 200);
  ::DeleteObject(region);
}

TEST_F(FormWindowTest, SystemCloseGoesThroughTheFormsOnClose) {
  // With this set, OnClose reports the message as handled and the close goes no further; the form
  // must survive it.
  mForm->mRefuseClose = true;
  ::SendMessageW(mHwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(mForm->mCloseResults.size(), 1u);
  EXPECT_FALSE(mDestroyed);
  EXPECT_TRUE(::IsWindow(mHwnd));

  mForm->mRefuseClose = false;
  ::SendMessageW(mHwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  // SendMessageW returns only after the close is done, so the form is already gone and just the
  // fixture's own members may be read.
  EXPECT_TRUE(mDestroyed);
  EXPECT_FALSE(::IsWindow(mHwnd));
}

TEST_F(FormWindowTest, CaptionButtonsSendTheirCommands) {
  Control* maxButton = Find(L"maxbtn");
  Control* restoreButton = Find(L"restorebtn");
  ASSERT_NE(maxButton, nullptr);
  ASSERT_NE(restoreButton, nullptr);

  Find(L"minbtn")->SendEvent(kEventClick);
  maxButton->SendEvent(kEventClick);
  // The two buttons swap although TestForm swallows the command and the window is never really
  // maximised.
  EXPECT_FALSE(maxButton->IsVisible());
  EXPECT_TRUE(restoreButton->IsVisible());
  restoreButton->SendEvent(kEventClick);
  EXPECT_TRUE(maxButton->IsVisible());
  EXPECT_FALSE(restoreButton->IsVisible());
  // The form records each command without its low four bits, so the values compare directly with
  // the SC_ constants.
  EXPECT_EQ(mForm->mSysCommands,
            (std::vector<WPARAM>{SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE}));

  // Close fades the form out and posts WM_CLOSE with result 1 later.
  Find(L"closebtn")->SendEvent(kEventClick);
  EXPECT_FALSE(mDestroyed);
  // The close finishes through the message queue, so messages must be pumped until the destructor
  // has run.
  ASSERT_TRUE(PumpUntil([this] { return mDestroyed; }));
  EXPECT_FALSE(::IsWindow(mHwnd));
}

TEST_F(FormWindowTest, XmlEventsFindTheirReceiverInTheWindow) {
  // A select event on title must change another control, body, so the receiver named in the layout
  // has to be found across the window.
  Find(L"title")->SendEvent(kEventSelect);
  EXPECT_EQ(Find(L"body")->GetFixedHeight(), 55);
}

TEST_F(FormWindowTest, NonClientMessagesStayWithTheForm) {
  // A zero answer to a deactivation would stop the system from changing the active state, hence
  // TRUE here. On activation the system ignores the answer.
  EXPECT_EQ(::SendMessageW(mHwnd, WM_NCACTIVATE, FALSE, 0), TRUE);
  EXPECT_EQ(::SendMessageW(mHwnd, WM_NCACTIVATE, TRUE, 0), FALSE);
  // With FALSE in wParam, lParam points to a single rectangle that goes in as the window's and
  // comes back as the client area.
  RECT rect = {10, 10, 200, 200};
  EXPECT_EQ(::SendMessageW(mHwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect)), 0);
  EXPECT_EQ(rect.left, 10);  // untouched: the whole window stays client area
  EXPECT_EQ(rect.bottom, 200);
  EXPECT_EQ(::SendMessageW(mHwnd, WM_NCPAINT, 1, 0), 0);
}

TEST_F(FormWindowTest, BringToFrontShowsAHiddenForm) {
  // The form is created without WS_VISIBLE, so it starts hidden and the check below shows the
  // effect of BringToFront.
  ASSERT_FALSE(::IsWindowVisible(mHwnd));
  mForm->BringToFront();
  EXPECT_TRUE(::IsWindowVisible(mHwnd));
  mForm->SetWindowTitle(L"front");
  wchar_t title[16] = {};
  ::GetWindowTextW(mHwnd, title, 16);
  EXPECT_STREQ(title, L"front");
}

TEST(FormWindow, ADpiChangeRescalesTheShadow) {
  bool destroyed = false;
  TestForm* form = nullptr;
  {
    // Has to be in force before the form is created, so that the shadow of 6 comes out as 6 * 150
    // / 100 = 9.
    ScopedDpiScale scale(150);
    form = CreateTestForm(L"main.xml", &destroyed);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetShadow().GetPadding(), (RECT{9, 9, 9, 9}));
    // The scale follows the screen's width (at least 960 pixels here: 100).
    ASSERT_GE(::GetSystemMetrics(SM_CXSCREEN), 960);
    ::SendMessageW(form->GetHWND(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144), 0);
    // The message says 144 DPI, which would be 150 percent, yet the scale comes out as 100, as the
    // screen's width decides it.
    EXPECT_EQ(DpiScaler::Instance()->GetScale(), 100);
    EXPECT_EQ(form->GetShadow().GetPadding(), (RECT{6, 6, 6, 6}));
    // The padding is held in three places, the current value, the saved one and the layout of the
    // shadow box, and all of them have to follow the new scale.
    EXPECT_EQ(form->GetShadow().GetSavedPadding(), (RECT{6, 6, 6, 6}));
    EXPECT_EQ(form->GetShadow().GetShadowBox()->GetLayout()->GetPadding(), (RECT{6, 6, 6, 6}));
  }
  ::DestroyWindow(form->GetHWND());
  EXPECT_TRUE(destroyed);
}

TEST(FormWindow, CaptionButtonsMustBeButtonsOverAControl) {
  bool destroyed = false;
  TestForm* form = CreateTestForm(L"plain.xml", &destroyed);
  ASSERT_NE(form, nullptr);
  // Saved now because the form pointer is no longer valid once the close has run.
  const HWND hwnd = form->GetHWND();
  EXPECT_EQ(dynamic_cast<ShadowBox*>(form->GetRootControl()), nullptr);  // no shadow
  form->FindControlByName(L"minbtn")->SendEvent(kEventClick);  // a button box
  form->FindControlByName(L"maxbtn")->SendEvent(kEventClick);  // not a button
  // Neither click may send a command or crash, even though the controls carry the names of caption
  // buttons.
  EXPECT_TRUE(form->mSysCommands.empty());
  form->FindControlByName(L"closebtn")->SendEvent(kEventClick);
  ASSERT_TRUE(PumpUntil([&destroyed] { return destroyed; }));
  EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(FormWindow, AnAutoSizedRootSizesTheWindowAtTheOrigin) {
  bool destroyed = false;
  // The rectangle passed in is replaced completely: neither its origin of 50, 60 nor its size of
  // 20 by 20 survives.
  TestForm* form = CreateTestForm(L"autosize.xml", &destroyed, RECT{50, 60, 70, 80});
  ASSERT_NE(form, nullptr);
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(form->GetHWND(), &window);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
  EXPECT_EQ(window.right, 420);
  EXPECT_EQ(window.bottom, 310);
  ::DestroyWindow(form->GetHWND());
  EXPECT_TRUE(destroyed);
}

TEST(FormWindow, AnEmptyAutoSizedRootGivesNoNegativeSize) {
  bool destroyed = false;
  TestForm* form = CreateTestForm(L"emptyauto.xml", &destroyed, RECT{0, 0, 10, 10});
  ASSERT_NE(form, nullptr);
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(form->GetHWND(), &window);
  EXPECT_GE(window.right - window.left, 0);
  EXPECT_GE(window.bottom - window.top, 0);
  // Only a range is checked, so the test does not depend on the exact size that an empty root ends
  // up with.
  EXPECT_LT(window.right - window.left, 100);
  ::DestroyWindow(form->GetHWND());
  EXPECT_TRUE(destroyed);
}

TEST(FormWindow, ALayoutThatCannotBeBuiltFailsCreationAndEndsTheForm) {
  const wchar_t* files[] = {L"missing.xml", L"broken.xml", L"notabox.xml"};
  for (const wchar_t* file : files) {
    SCOPED_TRACE(nbase::WideToUtf8(file));
    // A new recorder for each file, so that the count of one below proves a single report per
    // failed form.
    ScopedErrorRecorder errors;
    bool destroyed = false;
    // The failed Create has already deleted the form, so the flag is all that is left to check.
    EXPECT_EQ(CreateTestForm(file, &destroyed), nullptr);
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(errors.mTexts.size(), 1u);
    // The text is the same for each file, whatever made its layout fail, and names the path with
    // its folder.
    EXPECT_EQ(errors.mTexts[0], L"Failed to load xml file forms\\" + std::wstring(file));
    EXPECT_EQ(errors.mCaptions[0], L"Reviri");
  }
}

// No native window at all (the owner is no window): nothing would ever
// delete a form made with new, so the failed Create does.
TEST(FormWindow, AFormWhoseWindowIsNeverMadeEndsInCreate) {
  bool destroyed = false;
  // Made by hand, because CreateTestForm passes no owner window and this case needs a bad one.
  auto* form = new TestForm(L"plain.xml", &destroyed);
  const HWND noWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0));
  EXPECT_EQ(form->Create(noWindow, L"form", WS_POPUP, 0, false), nullptr);
  EXPECT_TRUE(destroyed);
}

TEST(FormWindow, TheLayoutErrorTextIsCutToItsBuffer) {
  ScopedErrorRecorder errors;
  bool destroyed = false;
  EXPECT_EQ(CreateTestForm(std::wstring(400, L'x') + L".xml", &destroyed), nullptr);
  EXPECT_TRUE(destroyed);
  ASSERT_EQ(errors.mTexts.size(), 1u);
  // With the terminating null, 259 characters fill a buffer of 260. The fixed beginning takes 30
  // of them, so 229 of the 400 letters remain and the extension is cut off.
  EXPECT_EQ(errors.mTexts[0].size(), 259u);
  EXPECT_EQ(errors.mTexts[0].substr(0, 30), L"Failed to load xml file forms\\");
}

}  // namespace
}  // namespace ui::test

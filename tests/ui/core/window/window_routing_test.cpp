// Window messages sent to a real window become events of the right control:
// mouse, keyboard, focus and Tab, hover and tooltip, wheel, touch and pen,
// and the window's own state (pressed, key-down, capture) around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/ui/core/window/window_test_support.h"
#include "ui/core/rich_edit_kind.h"
#include "ui/core/touch_input_api.h"
#include "ui/core/ui_message_filter.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

// A text input that keeps the Tab key.
class ProbeEdit : public ProbeControl, public RichEditKind {
 public:
  using ProbeControl::ProbeControl;
  // The answer comes from a field, so a test can switch the wish for Tab off on a control that is
  // already in the tree.
  bool IsWantTab() const override { return mWantTab; }
  bool mWantTab = true;
};

using WindowRoutingTest = ProbeWindowTest;

// The release lies two pixels right of and one below the press. It still counts as a click because
// both points are inside b.
TEST_F(WindowRoutingTest, LeftClickFocusesPressesAndClicksTheControlHit) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(50, 60));
  EXPECT_EQ(mWindow->GetPressedControl(), mB);
  EXPECT_TRUE(mWindow->IsMouseCaptured());
  EXPECT_EQ(mWindow->GetFocusControl(), mB);
  Send(WM_LBUTTONUP, 0, ClientPoint(52, 61));
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  EXPECT_FALSE(mWindow->IsMouseCaptured());

  const std::vector<int> expected = {kEventInternalSetFocus, kEventSetFocus, kEventButtonDown,
                                     kEventButtonUp, kEventClick};
  // Focus moves before the press is reported, so the button-down is third in the list. As a and c
  // log nothing, positions in mLog are the same as in b's own list, and the checks below rely on
  // that.
  EXPECT_EQ(TypesOf(mLog, L"b"), expected);
  EXPECT_TRUE(TypesOf(mLog, L"a").empty());
  EXPECT_TRUE(TypesOf(mLog, L"c").empty());
  EXPECT_EQ(mLog[2].point.x, 50);
  EXPECT_EQ(mLog[2].point.y, 60);
  EXPECT_EQ(mLog[3].point.y, 61);
  EXPECT_EQ(mLog[2].wParam, static_cast<WPARAM>(MK_LBUTTON));
}

// The press lands in a and the release over c. The pressed control owns the mouse until the button
// is up, and a click also needs the release to fall inside it.
TEST_F(WindowRoutingTest, ReleaseOutsideThePressedControlGoesToItWithoutAClick) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(50, 20));
  // Moves while pressed go to the pressed control, wherever the mouse is.
  Send(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(50, 100));
  Send(WM_LBUTTONUP, 0, ClientPoint(50, 100));
  // Read from the back, so the focus and press events at the front, and any hover event between,
  // do not matter.
  const std::vector<int> a = TypesOf(mLog, L"a");
  ASSERT_GE(a.size(), 4u);
  EXPECT_EQ(a[a.size() - 2], kEventMouseMove);
  EXPECT_EQ(a.back(), kEventButtonUp);
  for (int type : a) EXPECT_NE(type, kEventClick);
  // c only saw the mouse arrive, not the move or the release.
  EXPECT_EQ(TypesOf(mLog, L"c"), std::vector<int>{kEventMouseEnter});
}

// Clearing the log after the first click leaves only what the change of focus itself causes.
TEST_F(WindowRoutingTest, FocusMovesWithKillEventsToTheOldControl) {
  Click(50, 20);
  mLog.clear();
  Click(50, 100);
  // The list is exact: a click on c tells a that it lost the focus and nothing else.
  EXPECT_EQ(TypesOf(mLog, L"a"),
            (std::vector<int>{kEventInternalKillFocus, kEventKillFocus}));
  const std::vector<int> c = TypesOf(mLog, L"c");
  // Only the first two entries are compared, since the button events of the click follow them.
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[0], kEventInternalSetFocus);
  EXPECT_EQ(c[1], kEventSetFocus);
  EXPECT_TRUE(mC->IsFocused());
  EXPECT_FALSE(mA->IsFocused());
}

// The double click is sent without a plain click before it, so any focus seen here would have to
// come from the double click itself.
TEST_F(WindowRoutingTest, DoubleClickPressesWithoutTakingTheFocus) {
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, ClientPoint(50, 60));
  EXPECT_EQ(TypesOf(mLog, L"b"), std::vector<int>{kEventInternalDoubleClick});
  EXPECT_EQ(mWindow->GetFocusControl(), nullptr);
  EXPECT_EQ(mWindow->GetPressedControl(), mB);
  // Ends the press, so the test does not finish with b still pressed.
  Send(WM_LBUTTONUP, 0, ClientPoint(50, 60));
}

// The press outlasts the button-up: it is the menu event that ends it. That is why the pressed
// control tells whether the menu was already asked for.
TEST_F(WindowRoutingTest, RightClickEndsInTheMenuEventOfThePressedControl) {
  mB->SetContextMenuUsed(true);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, ClientPoint(60, 50));
  Send(WM_RBUTTONUP, 0, ClientPoint(60, 50));
  // The default processing of the button-up asks for the context menu; a
  // system that does not leaves it to this explicit request.
  if (mWindow->GetPressedControl()) Send(WM_CONTEXTMENU, 0, ScreenPoint(mHwnd, 60, 50));

  const std::vector<int> expected = {kEventInternalSetFocus, kEventSetFocus, kEventRButtonDown,
                                     kEventRButtonUp,        kEventInternalMenu, kEventMenu};
  EXPECT_EQ(TypesOf(mLog, L"b"), expected);
  // The menu event carries the pressed control itself in lParam. Its point is in client
  // coordinates, although WM_CONTEXTMENU delivers a screen position.
  EXPECT_EQ(mLog.back().lParam, reinterpret_cast<LPARAM>(mB));
  EXPECT_EQ(mLog.back().point.x, 60);
  EXPECT_EQ(mLog.back().point.y, 50);
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
}

// A key-up belongs to the control that saw the key-down, even when the focus has moved on in
// between, so no control is left with half a keystroke.
TEST_F(WindowRoutingTest, KeysGoToTheFocusAndTheKeyUpToTheKeyDownControl) {
  mWindow->SetFocusControl(mB);
  mLog.clear();
  // In lParam the low word is the repeat count, 1, and bits 16 to 23 are the scan code, 0x10. The
  // key-up below also sets the top two bits, as the system does for a key being released.
  Send(WM_KEYDOWN, 'Q', 0x00100001);
  Send(WM_CHAR, L'q', 0x00100001);
  EXPECT_EQ(mWindow->GetKeyDownControl(), mB);
  mWindow->SetFocusControl(mC);
  Send(WM_KEYUP, 'Q', 0xC0100001);
  EXPECT_EQ(mWindow->GetKeyDownControl(), nullptr);

  const std::vector<int> b = TypesOf(mLog, L"b");
  // The five are key-down, character, the two kill-focus events from the move to c, and key-up.
  // Hence the key-up is at index 4.
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0], kEventKeyDown);
  EXPECT_EQ(b[1], kEventChar);
  EXPECT_EQ(b[4], kEventKeyUp);
  // For a key-down keyChar holds the virtual key code, which for letters is the capital. The
  // character event holds the typed letter.
  EXPECT_EQ(mLog[0].keyChar, L'Q');
  EXPECT_EQ(mLog[1].keyChar, L'q');
  // c has the focus when the key is released, so it is the control that would wrongly get the
  // key-up.
  for (const SeenEvent& event : mLog) {
    if (event.control == L"c") {
      EXPECT_NE(event.type, kEventKeyUp);
    }
  }
}

// With no focus control there is no fallback, neither to the root nor to the control under the
// mouse.
TEST_F(WindowRoutingTest, KeysWithoutAFocusControlReachNobody) {
  Send(WM_KEYDOWN, 'Q', 0);
  Send(WM_CHAR, L'q', 0);
  Send(WM_KEYUP, 'Q', 0);
  EXPECT_TRUE(mLog.empty());
}

// Holds Shift down for as long as the object lives. It changes the calling thread's key state
// table, which GetKeyState reads, so no real key press is needed. The destructor puts back the
// state found at the start.
class ScopedShiftKey {
 public:
  ScopedShiftKey() {
    ::GetKeyboardState(mSaved);
    // A copy is changed, because mSaved must stay as it was for the destructor.
    BYTE state[256];
    std::copy(std::begin(mSaved), std::end(mSaved), state);
    // The high bit of an entry marks the key as down.
    state[VK_SHIFT] = 0x80;
    ::SetKeyboardState(state);
  }
  ~ScopedShiftKey() { ::SetKeyboardState(mSaved); }

 private:
  BYTE mSaved[256] = {};
};

// The steps build on each other: each starts from the control where the one before ended. Forward
// runs a, b, c, a, and backward a, c, b, a, so both directions wrap once.
TEST_F(WindowRoutingTest, TabWalksTheTabStopsAndWraps) {
  mWindow->SetFocusControl(mA);
  const struct {
    bool shift;
    Control* expected;
  } steps[] = {
      {false, mB}, {false, mC}, {false, mA},  // forward, wrapping to the first
      {true, mC},  {true, mB},  {true, mA},   // backward from the first to the last
  };
  for (const auto& step : steps) {
    // Holds Shift only for this pass. It is released at the end of the loop body, after the key
    // message was handled.
    std::unique_ptr<ScopedShiftKey> shift;
    if (step.shift) shift = std::make_unique<ScopedShiftKey>();
    Send(WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(mWindow->GetFocusControl(), step.expected) << "shift " << step.shift;
  }
  // The Tab key itself is no key event.
  for (const SeenEvent& event : mLog) EXPECT_NE(event.type, kEventKeyDown);
}

// While positions are out of date Tab does not move the focus. Once the layout has run, the same
// key works again.
TEST_F(WindowRoutingTest, TabWhileALayoutIsPendingOnlyRepaints) {
  mWindow->SetFocusControl(mA);
  mA->SetFixedHeight(30);  // re-arranges: the next paint lays out
  ASSERT_TRUE(mWindow->IsLayoutPending());
  Send(WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(mWindow->GetFocusControl(), mA);
  // The layout runs in the paint, so pending messages are handled and a paint is forced before Tab
  // is tried again.
  PumpMessages();
  ::UpdateWindow(mHwnd);
  ASSERT_FALSE(mWindow->IsLayoutPending());
  // Shows that the layout really ran: b now begins where a, 30 high, ends.
  EXPECT_EQ(mB->GetPos().top, 30);
  Send(WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(mWindow->GetFocusControl(), mB);
}

TEST_F(WindowRoutingTest, TabStaysInATextInputThatWantsIt) {
  auto* edit = new ProbeEdit(L"edit", &mLog);
  edit->SetFixedHeight(20);
  // Added behind c, the edit is the last tab stop, so a Tab that leaves it has to wrap around to
  // a.
  mRoot->Add(edit);
  PumpMessages();
  ::UpdateWindow(mHwnd);
  mWindow->SetFocusControl(edit);

  // Starts as true, so the false expected below must have been written by the call. The handler is
  // called directly because Send gives back only the result, not this flag.
  bool handled = true;
  mWindow->DoHandleMessage(WM_KEYDOWN, VK_TAB, 0, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(mWindow->GetFocusControl(), edit);

  // The wish is asked for at every Tab, so the change takes effect without setting the focus
  // again.
  edit->mWantTab = false;
  Send(WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(mWindow->GetFocusControl(), mA);  // the first tab stop again
}

// Hover is a pair of events: the old control gets a leave when the new one gets an enter.
// WM_MOUSELEAVE supplies the last leave, when no next control exists.
TEST_F(WindowRoutingTest, HoverFollowsTheMouseAndLeavingTheWindowEndsIt) {
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 10));
  EXPECT_TRUE(mWindow->IsMouseTracking());
  EXPECT_EQ(mWindow->GetHoverControl(), mA);
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 50));
  EXPECT_EQ(mWindow->GetHoverControl(), mB);
  // The move into b is not reported to a as a move; a sees only the leave.
  EXPECT_EQ(TypesOf(mLog, L"a"), (std::vector<int>{kEventMouseEnter, kEventMouseMove,
                                                    kEventMouseLeave}));
  EXPECT_EQ(TypesOf(mLog, L"b"), (std::vector<int>{kEventMouseEnter, kEventMouseMove}));

  mLog.clear();
  Send(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(TypesOf(mLog, L"b"), std::vector<int>{kEventMouseLeave});
  EXPECT_EQ(mWindow->GetHoverControl(), nullptr);
  EXPECT_FALSE(mWindow->IsMouseTracking());
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 90));
  EXPECT_TRUE(mWindow->IsMouseTracking());  // armed again
  EXPECT_EQ(mWindow->GetHoverControl(), mC);
}

// The move comes first to make b the hover control; its enter and move events are then cleared
// from the log.
TEST_F(WindowRoutingTest, HoverRaisesTheHoverEventAndShowsATooltip) {
  mB->SetToolTipText(L"tip of b");
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 50));
  mLog.clear();
  EXPECT_EQ(Send(WM_MOUSEHOVER, 0, ClientPoint(30, 50)), 0);
  EXPECT_EQ(TypesOf(mLog, L"b"), std::vector<int>{kEventMouseHover});
  EXPECT_FALSE(mWindow->IsMouseTracking());  // one-shot: the next move re-arms
  const HWND tooltip = mWindow->GetTooltipWindow();
  ASSERT_NE(tooltip, nullptr);
  // The tooltip is a window of its own that is owned by this one, not a child of it.
  EXPECT_EQ(::GetWindow(tooltip, GW_OWNER), mHwnd);
  wchar_t className[64] = {};
  ::GetClassNameW(tooltip, className, 64);
  EXPECT_STREQ(className, TOOLTIPS_CLASSW);

  // A hover over nothing is left to the default processing.
  bool handled = true;
  // The point lies to the right of the client area, so no control is found and the flag has to go
  // from true to false.
  mWindow->DoHandleMessage(WM_MOUSEHOVER, 0, ClientPoint(250, 10), handled);
  EXPECT_FALSE(handled);
}

// The wheel follows the mouse and not the focus: nothing has the focus here. WM_MOUSEWHEEL carries
// a screen position, which must be converted before the hit test.
TEST_F(WindowRoutingTest, WheelGoesToTheControlUnderTheMouseWithASignedDelta) {
  // The delta sits in the high word, where -240 is stored as 0xFF10. Read without its sign it
  // would be 65296, a long scroll in the wrong direction.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), ScreenPoint(mHwnd, 30, 100));
  const std::vector<int> c = TypesOf(mLog, L"c");
  ASSERT_EQ(c, std::vector<int>{kEventScrollWheel});
  EXPECT_EQ(static_cast<int>(static_cast<INT_PTR>(mLog[0].wParam)), -240);
  EXPECT_EQ(mWindow->GetLastMousePos().y, 100);
}

// WM_SETCURSOR carries no position, so the real cursor is placed over c for the test and put back
// at the end.
TEST_F(WindowRoutingTest, TheCursorIsAskedOfTheControlUnderIt) {
  POINT screen = {30, 100};
  ::ClientToScreen(mHwnd, &screen);
  POINT saved;
  ::GetCursorPos(&saved);
  ::SetCursorPos(screen.x, screen.y);
  // The low word of lParam is the hit-test code and the high word the mouse message that caused
  // the request.
  EXPECT_EQ(Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(mHwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            0);
  EXPECT_EQ(TypesOf(mLog, L"c"), std::vector<int>{kEventSetCursor});
  // The cursor's screen position was turned into client coordinates and kept as the last mouse
  // position.
  EXPECT_EQ(mWindow->GetLastMousePos().y, 100);

  bool handled = true;
  mWindow->DoHandleMessage(WM_SETCURSOR, 0, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE), handled);
  EXPECT_FALSE(handled);  // not over the client area
  // While a control is pressed the cursor is left as it is.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 20));
  mLog.clear();
  // The flag is false from the call before, so true shows that the message was taken: the default
  // processing would otherwise set a cursor of its own.
  mWindow->DoHandleMessage(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(mLog.empty());
  Send(WM_LBUTTONUP, 0, ClientPoint(30, 20));
  ::SetCursorPos(saved.x, saved.y);
}

// Control notifications arrive at the parent. The window sends each one back to the child it came
// from, with 0x2000 added to the message number.
TEST_F(WindowRoutingTest, ChildWindowMessagesAreReflectedToTheChild) {
  TestWindow child;
  const HWND childHwnd = child.CreateAt(RECT{0, 0, 20, 20}, false);
  ASSERT_NE(childHwnd, nullptr);
  std::vector<UINT> reflected;
  // Keeps only the reflected range, since the child also gets ordinary messages of its own.
  child.mMessageHook = [&reflected](UINT message, WPARAM, LPARAM) {
    if (message >= 0x2000 && message < 0x3000) reflected.push_back(message);
  };
  bool handled = false;
  mWindow->DoHandleMessage(WM_COMMAND, 5, reinterpret_cast<LPARAM>(childHwnd), handled);
  EXPECT_TRUE(handled);
  mWindow->DoHandleMessage(WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(childHwnd), handled);
  mWindow->DoHandleMessage(WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(childHwnd), handled);
  NMHDR header = {};
  // A WM_NOTIFY names its sender inside the header, whereas the messages above pass the child's
  // handle in lParam directly.
  header.hwndFrom = childHwnd;
  mWindow->DoHandleMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), handled);
  EXPECT_FALSE(handled);  // the sender saw it; the default processing follows
  // WM_COMMAND, for example, is 0x0111 and comes back as 0x2111; WM_NOTIFY is 0x004E and comes
  // back as 0x204E.
  EXPECT_EQ(reflected, (std::vector<UINT>{0x2111, 0x2133, 0x2138, 0x204E}));

  mWindow->DoHandleMessage(WM_COMMAND, 5, 0, handled);  // a menu command
  EXPECT_FALSE(handled);
  // Without a header there is no sender to reflect to. The message is taken here and does not
  // reach the default processing.
  mWindow->DoHandleMessage(WM_NOTIFY, 0, 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Send(WM_ERASEBKGND, 0, 0), 1);  // the buffer paints everything
}

TEST_F(WindowRoutingTest, InputMethodCompositionGoesToTheFocus) {
  mWindow->SetFocusControl(mC);
  mLog.clear();
  // The high word is set on purpose: only the low 16 bits, 0x41 or 'A', may show up as the event's
  // character.
  Send(WM_IME_STARTCOMPOSITION, 0x00010041, 0);
  Send(WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(TypesOf(mLog, L"c"),
            (std::vector<int>{kEventImeStartComposition, kEventImeEndComposition}));
  EXPECT_EQ(mLog[0].keyChar, L'A');
}

// The root does not write to the log, so the pressed control is what tells a hit on the root from
// no hit at all.
TEST_F(WindowRoutingTest, MessagesOnEmptySpaceReachNobody) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 140));  // below c, in the root only
  EXPECT_EQ(mWindow->GetPressedControl(), mRoot);           // the root box itself was hit
  Send(WM_LBUTTONUP, 0, ClientPoint(30, 140));
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), ScreenPoint(mHwnd, 30, 140));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(250, 10));  // outside the client area
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  EXPECT_TRUE(mLog.empty());
}

// When the window loses the focus the real button-up may go elsewhere, so a control can ask for a
// release to be made up for it.
TEST_F(WindowRoutingTest, FocusLossReleasesAControlThatAsksForIt) {
  mB->SetButtonUpOnFocusLoss(true);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 50));
  // Moves the last known position away from the press, so the check below can tell the two apart.
  // (35, 55) is still inside b, hence the click.
  Send(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(35, 55));
  mLog.clear();
  Send(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(TypesOf(mLog, L"b"), (std::vector<int>{kEventButtonUp, kEventClick}));
  // Judged where the mouse last was, not at a point read from the handle.
  EXPECT_EQ(mLog[0].point.x, 35);
  EXPECT_EQ(mLog[0].point.y, 55);
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  EXPECT_FALSE(mWindow->IsMouseCaptured());
}

// Without the request made in the test above, b stays pressed and gets no event.
TEST_F(WindowRoutingTest, FocusLossLeavesOtherPressedControlsAlone) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 50));
  mLog.clear();
  Send(WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(mWindow->GetPressedControl(), mB);
}

// The mouse is still inside a when the window closes, so an ordinary release there would click.
// Closing must end the press without that, as a click could start an action in a window that is
// going away.
TEST_F(WindowRoutingTest, ClosingReleasesThePressedControlWithoutActivatingIt) {
  // Gives a the hover as well, so that closing has both a hover and a press to end.
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 10));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 10));
  mLog.clear();
  Send(WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(mHwnd));
  const std::vector<int> a = TypesOf(mLog, L"a");
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[0], kEventMouseLeave);
  EXPECT_EQ(a[1], kEventButtonUp);
  for (int type : a) EXPECT_NE(type, kEventClick);
  // The window object outlives its handle, so its state can still be asked for.
  EXPECT_EQ(mWindow->GetFocusControl(), nullptr);
  EXPECT_EQ(mWindow->mDestroyedCount, 1);
}

// A hit counts only if the control belongs to this window. Otherwise the window could press or
// hover a control that reports to another host.
TEST_F(WindowRoutingTest, ControlsOfAnotherWindowAreNotHit) {
  // b is moved to a tree of another host while this window's tree still
  // lists it.
  TestWindow other;
  mB->SetWindow(&other, mRoot, false);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 50));
  // The hit is dropped altogether; it does not fall back to the root box behind b.
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  EXPECT_FALSE(mWindow->UpdateHoverControl(POINT{30, 50}, 0, 0));
  EXPECT_TRUE(mLog.empty());
  // Gives b back before the other window, a local of this test, is destroyed.
  mB->SetWindow(mWindow.get(), mRoot, false);
}

TEST_F(WindowRoutingTest, MessageFiltersSeeMessagesFirst) {
  class Filter : public IUIMessageFilter {
   public:
    LRESULT FilterMessage(UINT message, WPARAM, LPARAM, bool& handled) override {
      seen.push_back(message);
      handled = true;
      // A value no normal routing result is expected to match, so its return from Send shows that
      // the filter's answer was used.
      return 77;
    }
    std::vector<UINT> seen;
  } filter;
  mWindow->AddMessageFilter(&filter);
  EXPECT_EQ(Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 50)), 77);
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  // A move is routed even when a filter claims it.
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 50));
  EXPECT_EQ(mWindow->GetHoverControl(), mB);
  // The filter is a local while the window belongs to the fixture, so it must be taken off before
  // the test ends.
  mWindow->RemoveMessageFilter(&filter);
  // Further messages may have passed through the filter, so only the first two are pinned down.
  ASSERT_GE(filter.seen.size(), 2u);
  EXPECT_EQ(filter.seen[0], static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(filter.seen[1], static_cast<UINT>(WM_MOUSEMOVE));
  const size_t seen = filter.seen.size();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 50));
  // The same press as before now skips the filter and reaches b.
  EXPECT_EQ(filter.seen.size(), seen);
  EXPECT_EQ(mWindow->GetPressedControl(), mB);
}

// Touch and pen input come from a table of stand-in user32 functions: the
// system here never produces them.
struct FakeTouch {
  // The members are static because the replaced functions are plain function pointers with no
  // object to carry state. The values therefore last from one test to the next unless they are set
  // again.
  static inline std::vector<TOUCHINPUT> inputs;
  static inline UINT lastCount = 0;
  static inline int closed = 0;
  static inline POINTER_INPUT_TYPE pointerType = PT_PEN;
  static inline POINT pointerScreen = {0, 0};
  static inline UINT32 pressure = 0;

  static BOOL WINAPI GetTouchInputInfo(HTOUCHINPUT, UINT count, PTOUCHINPUT out, int size) {
    // Noted before the check, so a test can see the count asked for even when the call fails.
    lastCount = count;
    // Asking for more records than there are fails, and so the copy below never reads past the end
    // of the vector.
    if (size != sizeof(TOUCHINPUT) || count > inputs.size()) return FALSE;
    std::copy(inputs.begin(), inputs.begin() + count, out);
    return TRUE;
  }
  static BOOL WINAPI CloseTouchInputHandle(HTOUCHINPUT) {
    ++closed;
    return TRUE;
  }
  static BOOL WINAPI GetPointerType(UINT32, POINTER_INPUT_TYPE* type) {
    *type = pointerType;
    return TRUE;
  }
  static BOOL WINAPI GetPointerPenInfo(UINT32, POINTER_PEN_INFO* info) {
    // Only the position and the pressure are filled in; the other fields stay as the caller had
    // them.
    info->pointerInfo.ptPixelLocationRaw = pointerScreen;
    info->pressure = pressure;
    return TRUE;
  }
  static BOOL WINAPI GetPointerTouchInfo(UINT32, POINTER_TOUCH_INFO* info) {
    info->pointerInfo.ptPixelLocationRaw = pointerScreen;
    info->pressure = pressure;
    return TRUE;
  }
};

class WindowTouchTest : public WindowRoutingTest {
 protected:
  // Installs the table before the base set-up, so whatever that does already finds these
  // functions. The pointer's position and pressure are not reset here, so a test that sends
  // pointer messages calls SetPointer first.
  void SetUp() override {
    mApi.getTouchInputInfo = FakeTouch::GetTouchInputInfo;
    mApi.closeTouchInputHandle = FakeTouch::CloseTouchInputHandle;
    mApi.getPointerType = FakeTouch::GetPointerType;
    mApi.getPointerPenInfo = FakeTouch::GetPointerPenInfo;
    mApi.getPointerTouchInfo = FakeTouch::GetPointerTouchInfo;
    TouchInputApi::Set(&mApi);
    FakeTouch::inputs.clear();
    FakeTouch::closed = 0;
    FakeTouch::lastCount = 0;
    FakeTouch::pointerType = PT_PEN;
    WindowRoutingTest::SetUp();
  }
  // The table is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture goes away.
  void TearDown() override { TouchInputApi::Set(nullptr); }

  // A touch record at a client point (hundredths of a screen pixel).
  TOUCHINPUT Touch(int x, int y, DWORD flags, DWORD id = 1) {
    POINT point = {x, y};
    ::ClientToScreen(mHwnd, &point);
    TOUCHINPUT input = {};
    // The extra 40 hundredths stay below half a pixel: screen x 130 becomes 13040, which gives 130
    // again whether it is rounded or cut off.
    input.x = point.x * 100 + 40;
    input.y = point.y * 100 + 40;
    input.dwID = id;
    input.dwFlags = flags;
    return input;
  }

  // Puts exactly one record in place. The count is separate so that a test can send a wParam that
  // does not match it.
  LRESULT SendTouch(const TOUCHINPUT& input, WPARAM count = 1) {
    FakeTouch::inputs = {input};
    return Send(WM_TOUCH, count, 0x1234);
  }

  WPARAM PointerWParam(bool primary) {
    // The low word is the pointer's id and the high word holds its flags, of which 0x2000 marks
    // the primary contact.
    return MAKEWPARAM(7, primary ? 0x2000 : 0);
  }

  void SetPointer(int x, int y, UINT32 pressure) {
    POINT point = {x, y};
    ::ClientToScreen(mHwnd, &point);
    // Kept in screen coordinates, as the system reports them; the window has to convert them back.
    FakeTouch::pointerScreen = point;
    FakeTouch::pressure = pressure;
  }

  TouchInputApi mApi;
};

// The touch-down also sets the focus, as a mouse press does.
TEST_F(WindowTouchTest, TouchDownMoveUpReachTheTouchedControl) {
  SendTouch(Touch(30, 50, TOUCHEVENTF_DOWN));
  EXPECT_EQ(mWindow->GetTouchControl(), mB);
  EXPECT_EQ(mWindow->GetFocusControl(), mB);
  SendTouch(Touch(32, 55, TOUCHEVENTF_MOVE));
  SendTouch(Touch(32, 55, TOUCHEVENTF_MOVE));  // same point: no event
  SendTouch(Touch(33, 56, TOUCHEVENTF_UP));
  EXPECT_EQ(mWindow->GetTouchControl(), nullptr);
  // One close for each message, including the repeated move that raised no event. A touch handle
  // that is handled must be closed by its receiver.
  EXPECT_EQ(FakeTouch::closed, 4);

  std::vector<SeenEvent> touches;
  for (const SeenEvent& event : mLog) {
    // Relies on the touch event types being numbered in a row from down to up.
    if (event.type >= kEventTouchDown && event.type <= kEventTouchUp) touches.push_back(event);
  }
  ASSERT_EQ(touches.size(), 3u);
  EXPECT_EQ(touches[0].type, kEventTouchDown);
  EXPECT_EQ(touches[0].lParam, 0x1234);
  EXPECT_EQ(touches[0].point.x, 30);
  EXPECT_EQ(touches[0].point.y, 50);
  EXPECT_EQ(touches[1].type, kEventTouchMove);
  EXPECT_EQ(touches[1].point.y, 55);
  EXPECT_EQ(touches[2].type, kEventTouchUp);
  EXPECT_EQ(touches[2].point.x, 33);
}

TEST_F(WindowTouchTest, ButtonsAreIgnoredWhileATouchIsDown) {
  SendTouch(Touch(30, 50, TOUCHEVENTF_DOWN));
  mLog.clear();
  // The system also sends mouse messages for a touch. Acting on them would press a control a
  // second time for the same contact.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 10));
  Send(WM_MOUSEMOVE, 0, ClientPoint(30, 10));
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(mWindow->GetPressedControl(), nullptr);
  SendTouch(Touch(30, 50, TOUCHEVENTF_UP));
}

// An id of zero names no contact, so no touch begins. The handle has to be closed on this path
// too.
TEST_F(WindowTouchTest, AContactIdOfZeroGivesNoEventButTheHandleIsClosed) {
  SendTouch(Touch(30, 50, TOUCHEVENTF_DOWN, 0));
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(mWindow->GetTouchControl(), nullptr);
  EXPECT_EQ(FakeTouch::closed, 1);
}

TEST_F(WindowTouchTest, OnlyTheLowWordOfWParamCountsTouchPoints) {
  // A crafted high word must not size the record array.
  SendTouch(Touch(30, 50, TOUCHEVENTF_DOWN), MAKEWPARAM(1, 0xFFFF));
  EXPECT_EQ(FakeTouch::lastCount, 1u);
  EXPECT_EQ(mWindow->GetTouchControl(), mB);
  SendTouch(Touch(30, 50, TOUCHEVENTF_UP));
}

// Pen pressure runs from 0 to 1024 and is passed on as a fraction, so 512 gives 0.5 and 256 gives
// 0.25.
TEST_F(WindowTouchTest, PenDownMoveUpCarryThePressure) {
  SetPointer(30, 90, 512);
  bool handled = false;
  mWindow->DoHandleMessage(WM_POINTERDOWN, PointerWParam(true), 0x55, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(mWindow->GetPointerControl(), mC);
  SetPointer(31, 92, 256);
  mWindow->DoHandleMessage(WM_POINTERUPDATE, PointerWParam(true), 0, handled);
  EXPECT_TRUE(handled);
  mWindow->DoHandleMessage(WM_POINTERUP, PointerWParam(true), 0x56, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(mWindow->GetPointerControl(), nullptr);

  std::vector<SeenEvent> pointer;
  for (const SeenEvent& event : mLog) {
    // The update message is logged as a pointer move, whose type lies between down and up.
    if (event.type >= kEventPointerDown && event.type <= kEventPointerUp) pointer.push_back(event);
  }
  ASSERT_EQ(pointer.size(), 3u);
  EXPECT_EQ(pointer[0].type, kEventPointerDown);
  EXPECT_FLOAT_EQ(pointer[0].pressure, 0.5f);
  EXPECT_EQ(pointer[0].point.y, 90);
  EXPECT_EQ(pointer[0].lParam, 0x55);
  EXPECT_EQ(pointer[1].type, kEventPointerMove);
  EXPECT_FLOAT_EQ(pointer[1].pressure, 0.25f);
  EXPECT_EQ(pointer[2].type, kEventPointerUp);
  // The pen's down and up press and release like a button.
  EXPECT_EQ(TypesOf(mLog, L"c").back(), kEventClick);
}

// A contact that is not the primary one raises no event but is reported as handled, which keeps it
// from the default processing.
TEST_F(WindowTouchTest, ASecondContactIsSwallowed) {
  SetPointer(30, 90, 512);
  bool handled = false;
  EXPECT_EQ(mWindow->DoHandleMessage(WM_POINTERDOWN, PointerWParam(false), 0, handled), 0);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(mWindow->GetPointerControl(), nullptr);
}

TEST_F(WindowTouchTest, AControlThatTakesNoPointerLeavesTheMessageToTheSystem) {
  // The control still gets the pointer-down event. The setting decides only whether the message
  // counts as handled.
  mC->SetReceivePointer(false);
  SetPointer(30, 90, 1024);
  bool handled = true;
  mWindow->DoHandleMessage(WM_POINTERDOWN, PointerWParam(true), 0, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(TypesOf(mLog, L"c").back(), kEventPointerDown);
  // The emulated mouse messages that follow are ignored meanwhile.
  mLog.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(30, 90));
  EXPECT_TRUE(mLog.empty());
  // The up is passed on like the down, so the system sees the contact from beginning to end.
  mWindow->DoHandleMessage(WM_POINTERUP, PointerWParam(true), 0, handled);
  EXPECT_FALSE(handled);
}

// Only pen and touch have a function that supplies details. The same message is therefore left
// alone for a mouse and taken for a touch.
TEST_F(WindowTouchTest, PointerTypesWithoutInfoAreLeftAlone) {
  FakeTouch::pointerType = PT_MOUSE;
  SetPointer(30, 90, 512);
  bool handled = true;
  mWindow->DoHandleMessage(WM_POINTERDOWN, PointerWParam(true), 0, handled);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(mLog.empty());
  FakeTouch::pointerType = PT_TOUCH;
  mWindow->DoHandleMessage(WM_POINTERDOWN, PointerWParam(true), 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(mWindow->GetPointerControl(), mC);
  // A leave ends the contact as an up would, so the window does not hold on to c.
  mWindow->DoHandleMessage(WM_POINTERLEAVE, PointerWParam(true), 0, handled);
  EXPECT_EQ(mWindow->GetPointerControl(), nullptr);
}

}  // namespace
}  // namespace ui::test

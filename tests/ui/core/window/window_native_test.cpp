// The native side of a window: class registration and superclassing, the
// binding of object and handle, sizing and centring, the delayed close and
// the modal loop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/core/tree/tree_test_support.h"
#include "tests/ui/core/window/window_test_support.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

// Creates real native windows through TestWindow objects and compares what the object reports with
// what Win32 calls such as GetWindowLongPtrW, GetWindowRect and IsWindow say about the same
// handle. Posted messages and timers take effect only once PumpMessages, PumpUntil or RunModalLoop
// dispatches them, so the tests can check the state between a request and its arrival. Close codes
// travel in the wParam of WM_CLOSE and are collected in mCloseResults, which stays readable after
// the handle is gone. Modal tests share an owner window from a fixture and can post kTestMessage
// to run a hook from inside the loop.
constexpr UINT kTestMessage = WM_APP + 5;

TEST(WindowCreate, RegistersItsClassAndBindsObjectAndHandle) {
  TestWindow window;
  const HWND hwnd = window.Create(nullptr, L"created", WS_OVERLAPPEDWINDOW, 0, true,
                                  RECT{10, 10, 210, 110});
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(window.GetHWND(), hwnd);
  EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&window));
  wchar_t className[64] = {};
  ::GetClassNameW(hwnd, className, 64);
  EXPECT_STREQ(className, L"VzWindowTest");
  // WS_OVERLAPPEDWINDOW contains WS_CAPTION, so zero here means creation removed the caption bits
  // from the requested style.
  EXPECT_EQ(::GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_NE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_TRUE(window.IsLayeredWindow());

  // A second window of the same class: the registration is no error.
  TestWindow second;
  EXPECT_NE(second.Create(nullptr, L"second", WS_POPUP, 0, false, RECT{0, 0, 50, 50}), nullptr);
  EXPECT_FALSE(second.IsLayeredWindow());
  EXPECT_EQ(::GetWindowLongW(second.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

// The DC taken when the handle was attached goes back with the handle: the
// object forgets the handle then, so its own end can no longer give it back.
TEST(WindowCreate, ThePaintDcGoesBackWithItsWindow) {
  TestWindow window;
  const HWND hwnd = window.CreateAt(RECT{0, 0, 60, 40}, false);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_NE(window.PaintDC(), nullptr);
  // WindowFromDC maps the DC back to its window, which tells this window's own DC from a screen or
  // memory DC.
  EXPECT_EQ(::WindowFromDC(window.PaintDC()), hwnd);
  ::DestroyWindow(hwnd);
  EXPECT_EQ(window.GetHWND(), nullptr);
  EXPECT_EQ(window.PaintDC(), nullptr);
}

// Names a base class that is registered nowhere, so superclassing has nothing to extend and
// creation has to return null without leaving a handle in the object.
class MissingBaseWindow : public Window {
 public:
  std::wstring GetWndClassName() const override { return L"VzWindowTestMissing"; }
  std::wstring GetBaseClassName() const override { return L"VzNoSuchClassAnywhere"; }
};

TEST(WindowCreate, FailsWhenTheClassToExtendDoesNotExist) {
  MissingBaseWindow window;
  EXPECT_EQ(window.Create(nullptr, L"x", WS_POPUP, 0, false, RECT{0, 0, 10, 10}), nullptr);
  EXPECT_EQ(window.GetHWND(), nullptr);
}

// Extends the system STATIC class under a class name of its own, so messages the object leaves
// unhandled go on to STATIC's procedure.
class StaticWindow : public TestWindow {
 public:
  std::wstring GetWndClassName() const override { return L"VzWindowTestStatic"; }
  std::wstring GetBaseClassName() const override { return L"STATIC"; }
};

TEST(WindowCreate, ASuperclassKeepsTheObjectInAPropertyAndTheBaseProcedure) {
  StaticWindow window;
  const HWND hwnd =
      window.Create(nullptr, L"static text", WS_POPUP, 0, false, RECT{0, 0, 80, 30});
  ASSERT_NE(hwnd, nullptr);
  // The property holds an untyped pointer, so it is compared with the address of the Window base,
  // the type it is read back as.
  EXPECT_EQ(::GetPropW(hwnd, L"WndX"), static_cast<Window*>(&window));
  // Unhandled messages reach the extended class: it keeps the text.
  wchar_t text[32] = {};
  ::GetWindowTextW(hwnd, text, 32);
  EXPECT_STREQ(text, L"static text");
  ::DestroyWindow(hwnd);
  // DestroyWindow sends its destruction messages before it returns, so the count and the cleared
  // handle can be checked without pumping.
  EXPECT_EQ(window.mDestroyedCount, 1);
  EXPECT_EQ(window.GetHWND(), nullptr);
}

class KeptWindow : public Window {
 public:
  std::wstring GetWndClassName() const override { return L"VzWindowTestKept"; }
};

TEST(WindowCreate, AWindowOutlivingItsObjectIsUnbound) {
  auto window = std::make_unique<KeptWindow>();
  const HWND hwnd = window->Create(nullptr, L"kept", WS_POPUP, 0, false, RECT{0, 0, 40, 40});
  ASSERT_NE(hwnd, nullptr);
  // Deleting the object has to clear the stored pointer but leave the native window alive: the
  // rest of the test still sends to the handle and destroys it by hand.
  window.reset();
  EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
  // Later messages go to the default procedure, not to freed memory.
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(::DestroyWindow(hwnd));
}

// The size is scaled first, then the scaled shadow padding is added on both sides. At 100 % the
// padding is 6, so 400 x 300 becomes 412 x 312; at 150 % it is 9, giving 600 + 18 = 618 and 450 +
// 18 = 468. Without a shadow only the scaling remains.
TEST(WindowSize, InitialSizeIsScaledAndCarriesTheShadow) {
  const struct {
    int scale;
    bool shadow;
    SIZE expected;
  } cases[] = {
      {100, true, {412, 312}},
      {100, false, {400, 300}},
      {80, true, {330, 250}},  // 320 + 2 x 5 (6 scaled to 80 % rounds to 5)
      {150, true, {618, 468}},
  };
  for (const auto& c : cases) {
    // Declared before the window, so it is destroyed after it and the window spends its whole life
    // under this scale.
    ScopedDpiScale scale(c.scale);
    TestWindow window;
    window.GetShadow().SetAttached(c.shadow);
    ASSERT_NE(window.CreateAt(RECT{0, 0, 10, 10}, false), nullptr);
    window.SetInitialSize(400, 300, true);
    EXPECT_EQ(window.GetInitialSize().cx, c.expected.cx) << c.scale;
    EXPECT_EQ(window.GetInitialSize().cy, c.expected.cy) << c.scale;
    RECT rect;
    ::GetWindowRect(window.GetHWND(), &rect);
    EXPECT_EQ(rect.right - rect.left, c.expected.cx) << c.scale;
    EXPECT_EQ(rect.bottom - rect.top, c.expected.cy) << c.scale;
  }
}

TEST(WindowSize, InitialSizeLeavesAWindowWithARootAlone) {
  TestWindow window;
  ASSERT_NE(window.CreateAt(RECT{0, 0, 100, 80}, false), nullptr);
  window.SetRootControl(new VBox());
  window.SetInitialSize(400, 300, false);
  // The size is still recorded with its padding (400 + 2 x 6), but the native window keeps the
  // width of 100 it was created with.
  EXPECT_EQ(window.GetInitialSize().cx, 412);
  RECT rect;
  ::GetWindowRect(window.GetHWND(), &rect);
  EXPECT_EQ(rect.right - rect.left, 100);
}

TEST(WindowSize, TheRectangleWithoutShadowDiscountsThePadding) {
  TestWindow window;
  ASSERT_NE(window.CreateAt(RECT{100, 100, 300, 250}, false), nullptr);
  const RECT inner = window.GetRectWithoutShadow();
  // The padding of 6 comes off every side: 100 + 6 = 106, 300 - 6 = 294 and 250 - 6 = 244.
  // Detaching the shadow below changes the answer at once, without creating the window again.
  EXPECT_EQ(inner, (RECT{106, 106, 294, 244}));
  window.GetShadow().SetAttached(false);
  EXPECT_EQ(window.GetRectWithoutShadow(), (RECT{100, 100, 300, 250}));
}

RECT WorkArea(HWND hwnd) {
  MONITORINFO monitor = {};
  // GetMonitorInfoW fails unless cbSize is filled in before the call.
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

POINT Origin(HWND hwnd) {
  RECT rect;
  ::GetWindowRect(hwnd, &rect);
  return POINT{rect.left, rect.top};
}

TEST(WindowCenter, CentresInTheWorkAreaOrOnTheOwnerWithinIt) {
  TestWindow probe;
  ASSERT_NE(probe.CreateAt(RECT{0, 0, 10, 10}, false), nullptr);
  const RECT work = WorkArea(probe.GetHWND());
  const int workWidth = work.right - work.left;
  const int workHeight = work.bottom - work.top;

  {  // no owner: the work area's centre
    TestWindow window;
    ASSERT_NE(window.CreateAt(RECT{0, 0, 200, 100}, false), nullptr);
    window.CenterWindow();
    const POINT origin = Origin(window.GetHWND());
    // The subtracted 100 and 50 are half of the window's 200 x 100.
    EXPECT_EQ(origin.x, (work.left + work.right) / 2 - 100);
    EXPECT_EQ(origin.y, (work.top + work.bottom) / 2 - 50);
  }
  {  // wider and taller than the work area: its left and top edges
    TestWindow window;
    ASSERT_NE(window.CreateAt(RECT{0, 0, workWidth + 100, workHeight + 60}, false), nullptr);
    window.CenterWindow();
    const POINT origin = Origin(window.GetHWND());
    // Plain centring would start 50 left of the work area and 30 above it; the position is held at
    // the left and top edges instead, so the overhang falls to the right and below.
    EXPECT_EQ(origin.x, work.left);
    EXPECT_EQ(origin.y, work.top);
  }
  {  // on an owner near the right edge: pushed left to end at the edge
    TestWindow owner;
    ASSERT_NE(owner.CreateAt(RECT{work.right - 100, work.top + 100, work.right, work.top + 200},
                             false),
              nullptr);
    TestWindow window;
    ASSERT_NE(window.CreateAt(RECT{0, 0, 300, 60}, false, WS_POPUP, owner.GetHWND()), nullptr);
    window.CenterWindow();
    const POINT origin = Origin(window.GetHWND());
    // The owner's centre is at work.right - 50, so a width of 300 would reach 100 past the edge;
    // the window moves left until it ends there. Vertically nothing is clamped: the owner's middle
    // is work.top + 150, less half of the height 60.
    EXPECT_EQ(origin.x, work.right - 300);
    EXPECT_EQ(origin.y, work.top + 150 - 30);
  }
}

bool Destroyed(HWND hwnd) {
  return !::IsWindow(hwnd);
}

TEST(WindowClose, WithARootTheCloseArrivesAfterTheFade) {
  TestWindow window;
  const HWND hwnd = window.CreateAt(RECT{0, 0, 100, 100}, false);
  ASSERT_NE(hwnd, nullptr);
  window.SetRootControl(new VBox());
  // Real time is measured here, not the manual animation clock. The unsigned difference stays
  // right even if the tick counter wraps during the test.
  const DWORD start = ::GetTickCount();
  window.Close(7);
  EXPECT_TRUE(window.mCloseResults.empty());
  ASSERT_TRUE(PumpUntil([hwnd] { return Destroyed(hwnd); }));
  EXPECT_GE(::GetTickCount() - start, 250u);
  EXPECT_EQ(window.mCloseResults, std::vector<WPARAM>{7});
  EXPECT_FALSE(window.GetRootControl()->IsVisible());  // faded out
}

TEST(WindowClose, WithoutARootTheCloseIsPostedAtOnce) {
  TestWindow window;
  const HWND hwnd = window.CreateAt(RECT{0, 0, 100, 100}, false);
  ASSERT_NE(hwnd, nullptr);
  window.Close(4);
  MSG msg;
  // PM_NOREMOVE leaves the message in the queue, so the pump below can still deliver it and
  // destroy the window.
  ASSERT_TRUE(::PeekMessageW(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 4u);
  PumpMessages();
  EXPECT_TRUE(Destroyed(hwnd));
  EXPECT_EQ(window.mCloseResults, std::vector<WPARAM>{4});
}

TEST(WindowClose, ADelayedCloseOfAGoneWindowDoesNothing) {
  // The reference window closes normally; the others end before their
  // timers run: one loses its native window, one its object.
  TestWindow reference;
  const HWND referenceHwnd = reference.CreateAt(RECT{0, 0, 50, 50}, false);
  TestWindow unbound;
  const HWND unboundHwnd = unbound.CreateAt(RECT{0, 0, 50, 50}, false);
  auto deleted = std::make_unique<TestWindow>();
  ASSERT_NE(deleted->CreateAt(RECT{0, 0, 50, 50}, false), nullptr);
  // The root is what makes Close wait; without one the close would be posted at once and no timer
  // would be pending when the windows go.
  for (TestWindow* w : {&reference, &unbound, deleted.get()}) w->SetRootControl(new VBox());

  unbound.Close(5);
  deleted->Close(6);
  // Closed last, so once its window is gone the delays started earlier for the other two should
  // have run out as well.
  reference.Close(9);
  ::DestroyWindow(unboundHwnd);
  deleted.reset();
  ASSERT_TRUE(PumpUntil([referenceHwnd] { return Destroyed(referenceHwnd); }));
  EXPECT_EQ(reference.mCloseResults, std::vector<WPARAM>{9});
  EXPECT_TRUE(unbound.mCloseResults.empty());
  EXPECT_EQ(unbound.GetHWND(), nullptr);
}

// A closing window gives its owner the focus it held; one that did not
// hold it (a toast shown without activation) leaves the focus where it is.
TEST(WindowClose, TheFocusGoesToTheOwnerOnlyFromTheWindowThatHeldIt) {
  for (bool closingHeldIt : {true, false}) {
    SCOPED_TRACE(closingHeldIt);
    TestWindow owner;
    const HWND ownerHwnd = owner.CreateAt(RECT{0, 0, 300, 200}, false);
    TestWindow closing;
    const HWND closingHwnd = closing.CreateAt(RECT{10, 10, 110, 110}, false, WS_POPUP, ownerHwnd);
    TestWindow other;  // a menu of the same owner, say
    const HWND otherHwnd = other.CreateAt(RECT{120, 10, 220, 110}, false, WS_POPUP, ownerHwnd);
    ASSERT_TRUE(ownerHwnd && closingHwnd && otherHwnd);
    // Shown without activation, so that the focus is placed only by the explicit calls below.
    for (HWND hwnd : {ownerHwnd, closingHwnd, otherHwnd}) ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    const HWND holder = closingHeldIt ? closingHwnd : otherHwnd;
    ::SetForegroundWindow(holder);
    ::SetFocus(holder);
    ASSERT_EQ(::GetFocus(), holder);
    closing.Close(1);
    ASSERT_TRUE(PumpUntil([closingHwnd] { return Destroyed(closingHwnd); }));
    EXPECT_EQ(::GetFocus(), closingHeldIt ? ownerHwnd : otherHwnd);
  }
}

class WindowModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mOwnerHwnd = mOwner.CreateAt(RECT{0, 0, 300, 200}, false);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a valid
    // owner handle.
    ASSERT_NE(mOwnerHwnd, nullptr);
  }

  TestWindow mOwner;
  HWND mOwnerHwnd = nullptr;
};

TEST_F(WindowModalTest, TheOwnerIsDisabledUntilTheWindowIsGone) {
  TestWindow dialog;
  const HWND hwnd = dialog.CreateAt(RECT{20, 20, 120, 120}, false, WS_POPUP, mOwnerHwnd);
  ASSERT_NE(hwnd, nullptr);
  std::vector<bool> ownerEnabled;
  // The message is posted before the loop starts and is handled only inside it, so the hook sees
  // the owner's state while the dialog is modal. Its WM_CLOSE with code 3 then ends the loop.
  dialog.mMessageHook = [&](UINT message, WPARAM, LPARAM) {
    if (message != kTestMessage) return;
    ownerEnabled.push_back(::IsWindowEnabled(mOwnerHwnd) != FALSE);
    ::PostMessageW(hwnd, WM_CLOSE, 3, 0);
  };
  ::PostMessageW(hwnd, kTestMessage, 0, 0);
  dialog.RunModalLoop(mOwnerHwnd);
  EXPECT_EQ(ownerEnabled, std::vector<bool>{false});
  EXPECT_TRUE(::IsWindowEnabled(mOwnerHwnd));
  EXPECT_TRUE(Destroyed(hwnd));
  EXPECT_EQ(dialog.mCloseResults, std::vector<WPARAM>{3});
  EXPECT_FALSE(dialog.IsModal());
}

TEST_F(WindowModalTest, QuitEndsTheLoopAndIsPostedAgainForTheOuterLoop) {
  TestWindow dialog;
  const HWND hwnd = dialog.CreateAt(RECT{20, 20, 120, 120}, false, WS_POPUP, mOwnerHwnd);
  ASSERT_NE(hwnd, nullptr);
  dialog.mMessageHook = [](UINT message, WPARAM, LPARAM) {
    if (message == kTestMessage) ::PostQuitMessage(3);
  };
  ::PostMessageW(hwnd, kTestMessage, 0, 0);
  dialog.RunModalLoop(mOwnerHwnd);
  // Quitting ends only the loop: the window lives on and still counts as modal, although the owner
  // is enabled again.
  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_TRUE(dialog.IsModal());
  EXPECT_TRUE(::IsWindowEnabled(mOwnerHwnd));
  MSG msg;
  // Takes the WM_QUIT posted again out of the queue, which checks its exit code and keeps it from
  // ending later message loops on this thread.
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);

  // The modal window's own close gives the owner back.
  ::EnableWindow(mOwnerHwnd, FALSE);
  // The owner was disabled by hand to restore the modal state. Close enables it before WM_CLOSE is
  // dispatched, as the checks before the pump show.
  dialog.Close(0);
  EXPECT_TRUE(::IsWindowEnabled(mOwnerHwnd));
  EXPECT_FALSE(dialog.IsModal());
  PumpMessages();
  EXPECT_TRUE(Destroyed(hwnd));
}

// Deletes itself when its native window is destroyed, as a form does.
class SelfDeletingWindow : public TestWindow {
 public:
  explicit SelfDeletingWindow(bool* deleted) : mDeleted(deleted) {}
  ~SelfDeletingWindow() override { *mDeleted = true; }
  void OnWindowDestroyed(HWND hwnd) override {
    // The base has to run first, because no member may be touched after the delete. Instances must
    // come from new for the same reason.
    TestWindow::OnWindowDestroyed(hwnd);
    delete this;
  }

 private:
  // Points to a flag outside the object, so the test can read it after the object has deleted
  // itself.
  bool* mDeleted;
};

TEST_F(WindowModalTest, AFormDestroyedInsideTheLoopIsLeftAlone) {
  bool deleted = false;
  auto* form = new SelfDeletingWindow(&deleted);
  const HWND hwnd = form->CreateAt(RECT{20, 20, 120, 120}, false, WS_POPUP, mOwnerHwnd);
  ASSERT_NE(hwnd, nullptr);
  form->SetRootControl(new VBox());
  ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  // The object is freed while this call is still running, so the loop has to finish and enable the
  // owner without reading its members. The test does not use form afterwards either, only the flag
  // and the handles.
  form->RunModalLoop(mOwnerHwnd);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(Destroyed(hwnd));
  EXPECT_TRUE(::IsWindowEnabled(mOwnerHwnd));
}

}  // namespace
}  // namespace ui::test

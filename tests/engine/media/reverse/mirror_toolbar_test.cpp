// The reverse window's toolbar hosted in a plain window of the test (no SDL),
// driven through its messages; what the buttons send reaches the fake
// receiver over the casting session's connection.
#include "engine/media/mirror_toolbar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/icon_button.h"
#include "engine/net/message_type.h"
#include "tests/engine/media/reverse/reverse_session.h"
#include "tests/support/screen_shot.h"

namespace {

constexpr int kClientWidth = 1440;
constexpr int kClientHeight = 810;
constexpr UINT kRunTask = WM_APP + 1;

// A top-level window without frame on a thread of its own, carrying the
// toolbar; tasks run on that thread.
class ToolbarHost {
 public:
  explicit ToolbarHost(int dpi) : mThread(&ToolbarHost::Loop, this, dpi) {
    std::unique_lock<std::mutex> lock(mLock);
    mReady.wait(lock, [this] { return mStarted; });
  }
  ~ToolbarHost() {
    Run([] { DestroyMirrorToolbar(); });
    PostMessageW(mParent, WM_CLOSE, 0, 0);
    mThread.join();
    SetMirrorToolbarDpi(0);
    SetMirrorToolbarClock(nullptr);
  }

  HWND Parent() const { return mParent; }
  HWND Toolbar() const { return mToolbar; }
  void Run(std::function<void()> task) {
    SendMessageW(mParent, kRunTask, 0, reinterpret_cast<LPARAM>(&task));
  }
  // The toolbar's rectangle in the parent's client coordinates.
  RECT Bar() const {
    RECT r;
    GetWindowRect(mToolbar, &r);
    MapWindowPoints(nullptr, mParent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void Command(int id) {
    IconButton* button = MirrorToolbarButton(id);
    SendMessageW(mToolbar, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button ? button->hwnd() : nullptr));
  }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTask) {
      (*reinterpret_cast<std::function<void()>*>(lParam))();
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  void Loop(int dpi) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ToolbarHost::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VzTestToolbarHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassW(&wc);
    mParent = CreateWindowExW(0, wc.lpszClassName, L"toolbar host", WS_POPUP | WS_VISIBLE, 100,
                              100, kClientWidth, kClientHeight, nullptr, nullptr, wc.hInstance,
                              nullptr);
    SetMirrorToolbarDpi(dpi);
    mToolbar = CreateMirrorToolbar(mParent);
    if (mToolbar) ShowWindow(mToolbar, SW_SHOW);
    {
      std::lock_guard<std::mutex> lock(mLock);
      mStarted = true;
    }
    mReady.notify_all();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  HWND mParent = nullptr;
  HWND mToolbar = nullptr;
  std::mutex mLock;
  std::condition_variable mReady;
  bool mStarted = false;
  std::thread mThread;
};

std::atomic<DWORD> g_now{1000};
DWORD TestClock() { return g_now.load(); }

bool Visible(int id) {
  IconButton* b = MirrorToolbarButton(id);
  return b && b->hwnd() && IsWindowVisible(b->hwnd());
}

TEST(MirrorToolbar, ButtonsSendTheReceiversMessages) {
  test::ReverseSession session(1920, 1080);
  ASSERT_TRUE(session.Connected());
  ToolbarHost host(96);
  ASSERT_NE(nullptr, host.Toolbar());
  EXPECT_EQ(host.Toolbar(), g_mirrorToolbar.load());

  host.Command(kIdButtonHome);
  const auto home = session.WaitFor(TYPE_KEY_EVENT);
  ASSERT_TRUE(home);
  EXPECT_EQ(fake::Bytes({0x00, 0x00, 0xF7, 0x04}), home->payload);

  host.Command(kIdButtonBack);
  const auto back = session.WaitFor(TYPE_KEY_BACK);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->payload.empty());

  host.Command(kIdButtonAnnotateOn);
  const auto on = session.WaitFor(TYPE_ANNOTATION);
  ASSERT_TRUE(on);
  EXPECT_EQ(fake::Bytes({0, 0, 0, 1}), on->payload);
  EXPECT_EQ(1, g_annotationMode.load());

  host.Command(kIdButtonClear);
  const auto clear = session.WaitFor(TYPE_ANNOTATION_CLEAR);
  ASSERT_TRUE(clear);
  EXPECT_TRUE(clear->payload.empty());

  host.Command(kIdButtonAnnotateOff);
  const auto off = session.WaitFor(TYPE_ANNOTATION, 2);
  ASSERT_TRUE(off);
  EXPECT_EQ(fake::Bytes({0, 0, 0, 0}), off->payload);
  EXPECT_EQ(0, g_annotationMode.load());
}

struct LayoutCase {
  int dpi;
  int width, expandedHeight, collapsedHeight, x;
  RECT back;  // the back button, offset 70
};

class ToolbarLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ToolbarLayout, FollowsTheDpiAndTheFoldedState) {
  const LayoutCase& c = GetParam();
  ToolbarHost host(c.dpi);
  ASSERT_NE(nullptr, host.Toolbar());
  // Folded at start: the expand button only.
  EXPECT_FALSE(MirrorToolbarExpanded());
  EXPECT_TRUE(Visible(kIdButtonExpand));
  for (int id : {kIdButtonHome, kIdButtonBack, kIdButtonAnnotateOn, kIdButtonClear,
                 kIdButtonCollapse, kIdButtonAnnotateOff}) {
    EXPECT_FALSE(Visible(id)) << id;
  }
  RECT bar = host.Bar();
  EXPECT_EQ(c.x, bar.left);
  EXPECT_EQ(c.width, bar.right - bar.left);
  EXPECT_EQ(c.collapsedHeight, bar.bottom - bar.top);
  EXPECT_EQ((kClientHeight - c.collapsedHeight) / 2, bar.top);

  host.Command(kIdButtonExpand);
  EXPECT_TRUE(MirrorToolbarExpanded());
  EXPECT_FALSE(Visible(kIdButtonExpand));
  for (int id : {kIdButtonHome, kIdButtonBack, kIdButtonAnnotateOn, kIdButtonClear,
                 kIdButtonCollapse, kIdButtonAnnotateOff}) {
    EXPECT_TRUE(Visible(id)) << id;
  }
  bar = host.Bar();
  EXPECT_EQ(c.x, bar.left);
  EXPECT_EQ(c.expandedHeight, bar.bottom - bar.top);
  EXPECT_EQ((kClientHeight - c.expandedHeight) / 2, bar.top);
  const RECT back = MirrorToolbarButton(kIdButtonBack)->Placement();
  EXPECT_EQ(c.back.top, back.top);
  EXPECT_EQ(c.back.right, back.right);
  EXPECT_EQ(c.back.bottom, back.bottom);

  host.Command(kIdButtonCollapse);
  EXPECT_FALSE(MirrorToolbarExpanded());
  EXPECT_TRUE(Visible(kIdButtonExpand));
  EXPECT_FALSE(Visible(kIdButtonHome));
  EXPECT_EQ(c.collapsedHeight, host.Bar().bottom - host.Bar().top);
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, ToolbarLayout,
    ::testing::Values(
        // 50 x 400 (50 folded), 80 from the right edge.
        LayoutCase{96, 50, 400, 50, kClientWidth - 80, {0, 70, 50, 120}},
        // At 144 DPI: 75 wide, 600 high, 120 from the right edge.
        LayoutCase{144, 75, 600, 75, kClientWidth - 120, {0, 105, 75, 180}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      return "Dpi" + std::to_string(info.param.dpi);
    });

// Puts the pointer at (x, y) and waits until the system reports it there:
// Wine learns the pointer's new place from the X server a moment later.
bool MoveCursorTo(int x, int y) {
  if (!SetCursorPos(x, y)) return false;
  POINT at{};
  for (int i = 0; i < 300; ++i) {
    if (GetCursorPos(&at) && at.x == x && at.y == y) return true;
    Sleep(10);
  }
  return false;
}

TEST(MirrorToolbar, HoldingTheExpandButtonDragsTheFoldedToolbar) {
  ToolbarHost host(96);
  ASSERT_NE(nullptr, host.Toolbar());
  SetMirrorToolbarClock(&TestClock);
  const RECT start = host.Bar();
  RECT frame;
  GetWindowRect(host.Parent(), &frame);
  // The parent has no frame: client y = screen y - frame.top.
  const int target = 200;
  ASSERT_TRUE(MoveCursorTo(frame.left + 700, frame.top + target));

  g_now = 1000;
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_DOWN, kIdButtonExpand, 0);
  g_now = 1400;  // within 500 ms: no drag
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_MOVE, kIdButtonExpand, 0);
  EXPECT_EQ(start.top, host.Bar().top);
  g_now = 1600;
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_MOVE, kIdButtonExpand, 0);
  RECT moved = host.Bar();
  EXPECT_EQ(target - 25, moved.top);
  EXPECT_EQ(start.left, moved.left);
  // The release that ends a drag does not expand the toolbar.
  host.Command(kIdButtonExpand);
  EXPECT_FALSE(MirrorToolbarExpanded());
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_UP, kIdButtonExpand, 0);
  host.Command(kIdButtonExpand);
  EXPECT_TRUE(MirrorToolbarExpanded());

  // Moves of other buttons and moves after the release drag nothing.
  host.Command(kIdButtonCollapse);
  const RECT folded = host.Bar();
  ASSERT_TRUE(MoveCursorTo(frame.left + 700, frame.top + 600));
  g_now = 5000;
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_MOVE, kIdButtonExpand, 0);
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_DOWN, kIdButtonHome, 0);
  g_now = 9000;
  SendMessageW(host.Toolbar(), WM_ICON_BUTTON_MOVE, kIdButtonHome, 0);
  EXPECT_EQ(folded.top, host.Bar().top);
}

TEST(MirrorToolbar, HoverShowsTheHoverImageUntilTheMouseLeaves) {
  ToolbarHost host(96);
  IconButton* expand = MirrorToolbarButton(kIdButtonExpand);
  ASSERT_TRUE(expand && expand->hwnd());
  // The program's pictures in every slot.
  for (int slot = 0; slot < IconButton::kSlotCount; ++slot) {
    EXPECT_TRUE(expand->HasImage(static_cast<IconButton::ImageSlot>(slot)));
  }
  EXPECT_EQ(IconButton::kNormal, expand->ChosenSlot());
  SendMessageW(expand->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(1, expand->hover());
  EXPECT_EQ(IconButton::kHover, expand->ChosenSlot());
  SendMessageW(expand->hwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(0, expand->hover());
  EXPECT_EQ(IconButton::kNormal, expand->ChosenSlot());

  // The collapse button starts in its state image.
  IconButton* collapse = MirrorToolbarButton(kIdButtonCollapse);
  EXPECT_EQ(IconButton::kState, collapse->ChosenSlot());

  // What the button draws: premultiplied pixels, the corners see-through,
  // the hover picture another one than the normal one.
  std::vector<uint32_t> normal;
  std::vector<uint32_t> hover;
  host.Run([&] {
    normal = expand->Compose(IconButton::kNormal);
    hover = expand->Compose(IconButton::kHover);
  });
  ASSERT_EQ(50u * 50u, normal.size());
  EXPECT_EQ(0u, normal[0] >> 24);
  const uint32_t centre = normal[25 * 50 + 10];
  EXPECT_GT(centre >> 24, 150u);
  for (uint32_t p : normal) {
    const uint32_t a = p >> 24;
    ASSERT_LE((p >> 16) & 0xFF, a);
    ASSERT_LE((p >> 8) & 0xFF, a);
    ASSERT_LE(p & 0xFF, a);
  }
  EXPECT_NE(normal, hover);
}

// A click that folds or opens the toolbar hides its own button under the
// pointer, and a hidden button is not sent the leave (Wine sends none when
// the pointer then moves away): shown again, it shows its normal picture.
TEST(MirrorToolbar, AButtonHiddenUnderThePointerComesBackWithoutItsHoverImage) {
  ToolbarHost host(96);
  IconButton* expand = MirrorToolbarButton(kIdButtonExpand);
  IconButton* collapse = MirrorToolbarButton(kIdButtonCollapse);
  ASSERT_TRUE(expand && expand->hwnd() && collapse && collapse->hwnd());
  int hiddenHover = -1;
  IconButton::ImageSlot folded = IconButton::kHover;
  IconButton::ImageSlot opened = IconButton::kHover;
  // One task on the toolbar's thread: no leave can come in between.
  host.Run([&] {
    SendMessageW(expand->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(25, 25));
    host.Command(kIdButtonExpand);
    hiddenHover = expand->hover();
    SendMessageW(collapse->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(25, 25));
    host.Command(kIdButtonCollapse);
    folded = expand->ChosenSlot();
    host.Command(kIdButtonExpand);
    opened = collapse->ChosenSlot();
  });
  EXPECT_EQ(0, hiddenHover);
  EXPECT_EQ(IconButton::kNormal, folded) << "the folded toolbar's button";
  EXPECT_EQ(IconButton::kNormal, opened) << "the open toolbar's fold button";
}

// A press while the button still holds the pointer (a release lost to
// another window) takes the capture again; the click that follows counts.
TEST(MirrorToolbar, ASecondPressWhileHoldingThePointerStillClicks) {
  ToolbarHost host(96);
  IconButton* expand = MirrorToolbarButton(kIdButtonExpand);
  ASSERT_TRUE(expand && expand->hwnd());
  bool held = false;
  host.Run([&] {
    SendMessageW(expand->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 25));
    SendMessageW(expand->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 25));
    held = GetCapture() == expand->hwnd();
    SendMessageW(expand->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(25, 25));
  });
  EXPECT_TRUE(held);
  EXPECT_TRUE(MirrorToolbarExpanded());
}

bool IsLayered(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

// Layered child windows do not exist before Windows 8, and Wine draws them
// black at the screen's corner: the toolbar is plain child windows shaped
// to their pictures, and shows them where it sits.
TEST(MirrorToolbar, ShowsItsPicturesWhereItSitsWithoutLayeredWindows) {
  ToolbarHost host(96);
  ASSERT_NE(nullptr, host.Toolbar());
  EXPECT_FALSE(IsLayered(host.Toolbar()));
  for (int id = kIdButtonCollapse; id <= kIdButtonExpand; ++id) {
    EXPECT_FALSE(IsLayered(MirrorToolbarButton(id)->hwnd())) << id;
  }
  const uint32_t grey = 0x808080;  // the host's background
  std::vector<uint32_t> expand;
  std::vector<uint32_t> home;
  host.Run([&] {
    expand = MirrorToolbarButton(kIdButtonExpand)->Compose(IconButton::kNormal);
    home = MirrorToolbarButton(kIdButtonHome)->Compose(IconButton::kNormal);
  });
  ASSERT_EQ(50u * 50u, expand.size());
  ASSERT_EQ(50u * 50u, home.size());

  RECT bar = host.Bar();
  EXPECT_TRUE(test::ShowsColourAt(host.Parent(), bar.left + 10, bar.top + 25, expand[25 * 50 + 10]))
      << "the folded toolbar's picture";
  EXPECT_TRUE(test::ShowsColourAt(host.Parent(), bar.left + 1, bar.top + 1, grey)) << "no square around it";

  host.Command(kIdButtonExpand);
  bar = host.Bar();
  EXPECT_TRUE(test::ShowsColourAt(host.Parent(), bar.left + 10, bar.top + 25, home[25 * 50 + 10]))
      << "the home button, first of the open toolbar";
  EXPECT_TRUE(test::ShowsColourAt(host.Parent(), bar.left + 25, bar.top + 60, grey)) << "the gap between two buttons";
}

TEST(IconButton, LoadsTheProgramsPicturesAndLeavesAMissingOneEmpty) {
  GdiplusSession gdiplus;
  ASSERT_TRUE(gdiplus.ok());
  IconButton button;
  for (int id = kIdFirstToolbarImage; id <= kIdLastToolbarImage; ++id) {
    EXPECT_TRUE(button.LoadPngResource(IconButton::kNormal, id)) << id;
    EXPECT_TRUE(button.HasImage(IconButton::kNormal));
  }
  for (int id : {kIdFirstToolbarImage - 1, kIdLastToolbarImage + 1}) {
    EXPECT_FALSE(button.LoadPngResource(IconButton::kNormal, id)) << id;
    EXPECT_FALSE(button.HasImage(IconButton::kNormal));
  }
  EXPECT_TRUE(button.Compose(IconButton::kNormal).empty());
  EXPECT_TRUE(button.LoadPngResource(IconButton::kNormal, kIdLastToolbarImage));
  button.Detach();
  EXPECT_FALSE(button.HasImage(IconButton::kNormal));
}

TEST(MirrorToolbar, DestroyingItReleasesTheButtons) {
  {
    ToolbarHost host(96);
    ASSERT_NE(nullptr, host.Toolbar());
    EXPECT_NE(nullptr, MirrorToolbarButton(kIdButtonBack)->hwnd());
  }
  EXPECT_EQ(nullptr, g_mirrorToolbar.load());
  for (int id = kIdButtonCollapse; id <= kIdButtonExpand; ++id) {
    IconButton* b = MirrorToolbarButton(id);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, b->hwnd());
    EXPECT_EQ(nullptr, b->brush());
    EXPECT_FALSE(b->HasImage(IconButton::kNormal));
  }
  EXPECT_EQ(nullptr, MirrorToolbarButton(1044));
}

}  // namespace

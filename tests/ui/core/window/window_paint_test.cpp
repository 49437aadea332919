// The paint cycle of a real window: the deferred layout on WM_PAINT, the
// composed premultiplied buffer that goes to UpdateLayeredWindow (screen
// pixels are not read: the display here does not blend partial alpha), the
// alpha repair of layered windows, the auto-sized window and the fade-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/string_util.h"
#include "base/system_info.h"
#include "tests/ui/core/tree/manual_clock.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "tests/ui/core/window/window_test_support.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/vbox.h"

namespace ui::test {
namespace {

void ExpectPixel(IRenderContext* render, int x, int y, const Pixel& expected) {
  const Pixel actual = PixelAt(render, x, y);
  const std::string where = "at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  EXPECT_LE(std::abs(actual.b - expected.b), 2) << where << " blue " << actual.b;
  EXPECT_LE(std::abs(actual.g - expected.g), 2) << where << " green " << actual.g;
  EXPECT_LE(std::abs(actual.r - expected.r), 2) << where << " red " << actual.r;
  EXPECT_LE(std::abs(actual.a - expected.a), 2) << where << " alpha " << actual.a;
}

constexpr Pixel kOpaqueWhite = {255, 255, 255, 255};
constexpr Pixel kOpaqueRed = {0, 0, 255, 255};
constexpr Pixel kOpaqueBlue = {255, 0, 0, 255};
constexpr Pixel kTransparent = {0, 0, 0, 0};

// Draws its rectangle with plain GDI, which leaves alpha 0 in the buffer.
class GdiRedControl : public Control {
 public:
  void Paint(IRenderContext* render, const RECT& /*paint*/) override {
    HBRUSH brush = ::CreateSolidBrush(RGB(255, 0, 0));
    const RECT rect = GetPos();
    ::FillRect(render->GetDC(), &rect, brush);
    ::DeleteObject(brush);
  }
};

// Counts the paints that reach it.
class CountingControl : public Control {
 public:
  void Paint(IRenderContext* render, const RECT& paint) override {
    ++mPaints;
    Control::Paint(render, paint);
  }
  int mPaints = 0;
};

class WindowPaintTest : public ::testing::Test {
 protected:
  void SetUp() override { TestClock().Reset(); }

  // A shown window: a hidden one collects no dirty areas to repaint.
  HWND Create(const RECT& rect, bool layered, bool shadow) {
    mWindow.GetShadow().SetAttached(shadow);
    mHwnd = mWindow.CreateAt(rect, layered);
    if (mHwnd) ::ShowWindow(mHwnd, SW_SHOWNOACTIVATE);
    return mHwnd;
  }

  // What WM_PAINT does to a window whose whole client area is dirty.
  void PaintAll() {
    ::InvalidateRect(mHwnd, nullptr, FALSE);
    ::SendMessageW(mHwnd, WM_PAINT, 0, 0);
    PumpMessages();
  }

  IRenderContext* Buffer() { return mWindow.GetRenderContext(); }

  // A root of a red band 50 high over a blue band taking the rest.
  Box* SetTwoBands(Control** top, Control** bottom) {
    auto* root = new VBox();
    *top = new Control();
    (*top)->SetFixedHeight(50);
    (*top)->SetBkColor(kRed);
    *bottom = new Control();
    (*bottom)->SetBkColor(kBlue);
    root->Add(*top);
    root->Add(*bottom);
    mWindow.SetRootControl(root);
    return root;
  }

  TestWindow mWindow;
  HWND mHwnd = nullptr;
};

TEST_F(WindowPaintTest, TheFirstPaintLaysOutAndComposesTheTree) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  Control* top = nullptr;
  Control* bottom = nullptr;
  Box* root = SetTwoBands(&top, &bottom);
  const RECT before = top->GetPos();
  EXPECT_TRUE(::IsRectEmpty(&before));  // laid out by the paint, not before

  ::ValidateRect(mHwnd, nullptr);
  ::SendMessageW(mHwnd, WM_PAINT, 0, 0);  // nothing dirty, but the first paint is due
  EXPECT_FALSE(mWindow.IsLayoutPending());
  EXPECT_FALSE(mWindow.IsFirstPaintPending());
  EXPECT_EQ(root->GetPos(), (RECT{0, 0, 200, 150}));
  EXPECT_EQ(top->GetPos(), (RECT{0, 0, 200, 50}));
  EXPECT_EQ(bottom->GetPos(), (RECT{0, 50, 200, 150}));
  ASSERT_EQ(Buffer()->GetWidth(), 200);
  ASSERT_EQ(Buffer()->GetHeight(), 150);
  ExpectPixel(Buffer(), 10, 10, kOpaqueRed);
  ExpectPixel(Buffer(), 199, 49, kOpaqueRed);
  ExpectPixel(Buffer(), 10, 50, kOpaqueBlue);
  ExpectPixel(Buffer(), 199, 149, kOpaqueBlue);
  // The layout dirtied what it moved: the paint that follows clears it.
  PumpMessages();
  RECT dirty;
  EXPECT_FALSE(::GetUpdateRect(mHwnd, &dirty, FALSE));
}

TEST_F(WindowPaintTest, ARepaintRedrawsOnlyTheDirtyPart) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  Control* top = nullptr;
  Control* bottom = nullptr;
  SetTwoBands(&top, &bottom);
  PaintAll();

  // A mark in the lower control's pixels survives a repaint of the upper one.
  static_cast<uint32_t*>(Buffer()->GetBits())[100 * 200 + 100] = 0x12345678;
  top->SetBkColor(kWhite);  // invalidates the control and posts a paint
  PumpMessages();
  ExpectPixel(Buffer(), 10, 10, kOpaqueWhite);
  EXPECT_EQ(static_cast<uint32_t*>(Buffer()->GetBits())[100 * 200 + 100], 0x12345678u);
}

TEST_F(WindowPaintTest, OnlyFlaggedControlsAreLaidOutAgain) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  auto* root = new VBox();
  auto* panel = new Box();  // fixed size: its children do not move the root
  panel->SetFixedWidth(100);
  panel->SetFixedHeight(100);
  auto* child = new Control();
  child->SetFixedWidth(20);
  child->SetFixedHeight(20);
  panel->Add(child);
  root->Add(panel);
  mWindow.SetRootControl(root);
  PaintAll();
  ASSERT_EQ(child->GetPos(), (RECT{0, 0, 20, 20}));

  child->SetFixedHeight(70);
  EXPECT_TRUE(mWindow.IsLayoutPending());
  EXPECT_FALSE(root->IsArrangePending());
  EXPECT_TRUE(panel->IsArrangePending());
  PumpMessages();
  EXPECT_EQ(child->GetPos(), (RECT{0, 0, 20, 70}));
  EXPECT_FALSE(panel->IsArrangePending());
  EXPECT_FALSE(mWindow.IsLayoutPending());
}

TEST_F(WindowPaintTest, TheShadowKeepsItsTranslucencyAndTheContentIsOpaque) {
  // A shadow picture of quarter-opaque black, entered in the image cache.
  const std::wstring path = nbase::NormalizeFilePath(L"C:\\vz_window_test\\shadow.png");
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 30;
  info.bmiHeader.biHeight = -30;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  for (int i = 0; i < 30 * 30; ++i) static_cast<uint32_t*>(bits)[i] = 0x40000000;
  std::shared_ptr<ImageInfo> picture(ImageInfo::LoadImageFromBitmap(bitmap, path).release(),
                                     &GlobalResources::ImageInfoDeleter);
  ::DeleteObject(bitmap);
  ASSERT_NE(picture, nullptr);
  GlobalResources::CacheImage(picture);

  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, true), nullptr);
  mWindow.GetShadow().SetImageAttribute(L"file='" + path + L"' corner='10,10,10,10'");
  auto* content = new VBox();
  content->SetBkColor(kWhite);
  mWindow.SetRootControl(mWindow.GetShadow().Attach(content));
  // Each platform's drawing, whichever this one is: Windows blends the
  // translucent shadow; where the desktop draws translucent pixels opaque
  // (Wine on a plain X server) it is flattened over white into a grey edge.
  const struct {
    bool flattened;
    Pixel shadow;
  } platforms[] = {{false, Pixel{0, 0, 0, 0x40}}, {true, Pixel{191, 191, 191, 255}}};
  for (const auto& platform : platforms) {
    SCOPED_TRACE(platform.flattened ? "flattened" : "blended");
    mWindow.GetShadow().SetFlattened(platform.flattened);
    PaintAll();
    EXPECT_EQ(content->GetPos(), (RECT{6, 6, 194, 144}));
    ExpectPixel(Buffer(), 0, 0, platform.shadow);      // a corner of the picture
    ExpectPixel(Buffer(), 2, 75, platform.shadow);     // the left edge
    ExpectPixel(Buffer(), 100, 147, platform.shadow);  // the bottom edge
    ExpectPixel(Buffer(), 100, 75, kOpaqueWhite);
    ExpectPixel(Buffer(), 6, 75, kOpaqueWhite);
    ExpectPixel(Buffer(), 193, 143, kOpaqueWhite);
  }
  GlobalResources::UncacheImage(path);
}

TEST_F(WindowPaintTest, WithoutAShadowPictureTheShadowIsClear) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, true), nullptr);
  auto* content = new VBox();
  content->SetBkColor(kBlue);
  mWindow.SetRootControl(mWindow.GetShadow().Attach(content));
  PaintAll();
  ExpectPixel(Buffer(), 2, 75, kTransparent);
  ExpectPixel(Buffer(), 100, 75, kOpaqueBlue);
}

TEST_F(WindowPaintTest, AlphaFixCornerDecidesWhatGdiDrawingKeeps) {
  const struct {
    RECT corner;
    int innerAlpha;
    int edgeAlpha;
  } cases[] = {
      {{0, 0, 0, 0}, 0, 0},        // no repair: GDI's alpha 0 stays
      {{2, 2, 2, 2}, 255, 0},      // repaired inside the margins only
  };
  for (const auto& c : cases) {
    TestWindow window;
    window.GetShadow().SetAttached(false);
    const HWND hwnd = window.CreateAt(RECT{100, 100, 200, 180}, true);
    ASSERT_NE(hwnd, nullptr);
    window.SetAlphaFixCorner(c.corner);
    auto* root = new VBox();
    root->Add(new GdiRedControl());
    window.SetRootControl(root);
    ::SendMessageW(hwnd, WM_PAINT, 0, 0);
    IRenderContext* buffer = window.GetRenderContext();
    EXPECT_EQ(PixelAt(buffer, 50, 40).r, 255);
    EXPECT_EQ(PixelAt(buffer, 50, 40).a, c.innerAlpha) << c.corner.left;
    EXPECT_EQ(PixelAt(buffer, 1, 40).a, c.edgeAlpha) << c.corner.left;
    EXPECT_EQ(PixelAt(buffer, 50, 79).a, c.edgeAlpha) << c.corner.left;
  }
}

TEST_F(WindowPaintTest, AnAutoSizedRootSizesTheWindow) {
  ASSERT_NE(Create(RECT{40, 30, 140, 90}, true, false), nullptr);
  auto* root = new VBox();
  root->SetFixedWidth(kSizeAuto);
  root->SetFixedHeight(100);
  root->SetMinWidth(300);
  root->SetMaxHeight(kSizeStretch);  // no limit, not a height of -1
  auto* child = new Control();
  child->SetFixedWidth(200);
  child->SetFixedHeight(50);
  root->Add(child);
  mWindow.SetRootControl(root);
  PaintAll();

  RECT rect;
  ::GetWindowRect(mHwnd, &rect);
  EXPECT_EQ(rect, (RECT{40, 30, 340, 130}));
  EXPECT_EQ(root->GetPos(), (RECT{0, 0, 300, 100}));

  child->SetFixedWidth(500);
  PumpMessages();
  ::GetWindowRect(mHwnd, &rect);
  EXPECT_EQ(rect, (RECT{40, 30, 540, 130}));
  EXPECT_EQ(Buffer()->GetWidth(), 500);
}

TEST_F(WindowPaintTest, TheFirstPaintFadesTheWindowIn) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  auto* root = new VBox();
  root->SetBkColor(kWhite);
  mWindow.SetRootControl(root);
  EXPECT_EQ(mWindow.GetWindowAlpha(), 255);
  PaintAll();
  EXPECT_EQ(mWindow.GetWindowAlpha(), 0);

  TestClock().AdvanceMs(125);
  TestClock().RunTimers();
  const int halfway = mWindow.GetWindowAlpha();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 255);
  PumpMessages();

  TestClock().AdvanceMs(125);
  TestClock().RunTimers();
  EXPECT_EQ(mWindow.GetWindowAlpha(), 255);
  // The buffer's pixels do not carry the window's fade.
  ExpectPixel(Buffer(), 100, 75, kOpaqueWhite);

  // Later paints do not fade again.
  PaintAll();
  EXPECT_EQ(mWindow.GetWindowAlpha(), 255);
}

TEST_F(WindowPaintTest, FadeStepsOverAShownPictureChangeOnlyTheWindowsAlpha) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  auto* root = new VBox();
  auto* counter = new CountingControl();
  counter->SetBkColor(kWhite);
  root->Add(counter);
  mWindow.SetRootControl(root);
  PaintAll();
  PumpMessages();  // the layout's own repaint
  const int paintsBefore = counter->mPaints;
  ASSERT_GT(paintsBefore, 0);

  TestClock().AdvanceMs(100);
  TestClock().RunTimers();
  PumpMessages();
  EXPECT_GT(mWindow.GetWindowAlpha(), 0);
  EXPECT_EQ(counter->mPaints, paintsBefore);

  // A step while part of the window waits to be painted paints it.
  const RECT dirty = {0, 0, 20, 20};
  ::InvalidateRect(mHwnd, &dirty, FALSE);
  TestClock().AdvanceMs(50);
  TestClock().RunTimers();
  PumpMessages();
  EXPECT_EQ(counter->mPaints, paintsBefore + 1);

  // So does a step after the window changed its size.
  ::SetWindowPos(mHwnd, nullptr, 0, 0, 220, 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ValidateRect(mHwnd, nullptr);
  const int paintsResized = counter->mPaints;
  TestClock().AdvanceMs(50);
  TestClock().RunTimers();
  PumpMessages();
  EXPECT_GT(counter->mPaints, paintsResized);
  EXPECT_EQ(Buffer()->GetWidth(), 220);

  TestClock().AdvanceMs(250);
  TestClock().RunTimers();
  PumpMessages();
  EXPECT_EQ(mWindow.GetWindowAlpha(), 255);
}

// Takes the test clock on while it paints, as a slow paint takes time.
class SlowPaintControl : public Control {
 public:
  void Paint(IRenderContext* render, const RECT& paint) override {
    ++mPaints;
    TestClock().AdvanceMs(100);
    Control::Paint(render, paint);
  }
  int mPaints = 0;
};

TEST_F(WindowPaintTest, TheFadesFirstStepComesWithTheFirstPaintNotAfterATimer) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  auto* root = new VBox();
  auto* slow = new SlowPaintControl();
  root->Add(slow);
  mWindow.SetRootControl(root);
  ::InvalidateRect(mHwnd, nullptr, FALSE);
  ::SendMessageW(mHwnd, WM_PAINT, 0, 0);
  // No timer has run: the step reflects the time the paint took.
  EXPECT_GT(mWindow.GetWindowAlpha(), 0);
  EXPECT_LT(mWindow.GetWindowAlpha(), 255);
  // The step showed the picture just painted: the layout's own marks were
  // in it, so no second paint of the whole window follows.
  RECT dirty;
  EXPECT_FALSE(::GetUpdateRect(mHwnd, &dirty, FALSE));
  PumpMessages();
  EXPECT_EQ(slow->mPaints, 1);
}

// Asks for another layout pass the first time it is laid out, as a control
// that measures its content when it gets its place does.
class ArrangesOnceControl : public Control {
 public:
  void SetPos(RECT rect) override {
    Control::SetPos(rect);
    ++mLaidOut;
    if (mLaidOut == 1) ArrangeSelf();
  }
  int mLaidOut = 0;
};

TEST_F(WindowPaintTest, AControlThatArrangesItselfInTheFirstLayoutGetsItsPass) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  auto* root = new VBox();
  auto* control = new ArrangesOnceControl();
  root->Add(control);
  mWindow.SetRootControl(root);
  PaintAll();
  PumpMessages();
  EXPECT_GE(control->mLaidOut, 2);
  EXPECT_FALSE(mWindow.IsLayoutPending());
}

TEST_F(WindowPaintTest, AFadeOutlivingTheNativeWindowTouchesNoOtherWindow) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  mWindow.SetRootControl(new VBox());
  PaintAll();  // starts the fade-in
  PumpMessages();
  ::DestroyWindow(mHwnd);
  TestClock().AdvanceMs(100);
  TestClock().RunTimers();
  EXPECT_LT(mWindow.GetWindowAlpha(), 255);  // the steps no longer reach the window
  // Nothing was posted to the thread for a window that is gone.
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
}

TEST_F(WindowPaintTest, AMinimisedWindowOnlyValidates) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, false, false), nullptr);
  auto* root = new VBox();
  mWindow.SetRootControl(root);
  ::ShowWindow(mHwnd, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(::IsIconic(mHwnd));
  ::InvalidateRect(mHwnd, nullptr, FALSE);
  ::SendMessageW(mHwnd, WM_PAINT, 0, 0);
  RECT dirty;
  EXPECT_FALSE(::GetUpdateRect(mHwnd, &dirty, FALSE));
  EXPECT_TRUE(mWindow.IsLayoutPending());
  EXPECT_TRUE(mWindow.IsFirstPaintPending());
  EXPECT_EQ(Buffer()->GetWidth(), 0);
}

TEST_F(WindowPaintTest, ALayeredWindowPastTheScreenEdgeIsPaintedWhole) {
  ASSERT_NE(Create(RECT{-50, 100, 150, 250}, true, false), nullptr);
  auto* root = new VBox();
  root->SetBkColor(kRed);
  mWindow.SetRootControl(root);
  PaintAll();
  ExpectPixel(Buffer(), 10, 50, kOpaqueRed);
  root->SetBkColor(kWhite);
  PumpMessages();
  ExpectPixel(Buffer(), 10, 50, kOpaqueWhite);  // beyond the left edge
  ExpectPixel(Buffer(), 100, 50, kOpaqueWhite);
}

TEST_F(WindowPaintTest, AWindowThatIsNotLayeredPaintsThroughTheDc) {
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, false, false), nullptr);
  auto* root = new VBox();
  root->SetBkColor(kBlue);
  mWindow.SetRootControl(root);
  ::UpdateWindow(mHwnd);
  PumpMessages();
  EXPECT_FALSE(mWindow.IsFirstPaintPending());
  ExpectPixel(Buffer(), 100, 75, kOpaqueBlue);
  RECT dirty;
  EXPECT_FALSE(::GetUpdateRect(mHwnd, &dirty, FALSE));
}

// Under Wine a layered window's first picture used to make its X window
// (one with per-pixel alpha) and, at once, the picture's drawing context on
// another X connection: when the X server read that one first, the window
// stayed black for good. Wine's own name for the X window tells which one a
// picture goes to.
TEST_F(WindowPaintTest, ALayeredWindowHasItsXWindowBeforeItsFirstPicture) {
  if (!RunsOnWine()) GTEST_SKIP() << "Wine's X11 driver only";
  ASSERT_NE(Create(RECT{100, 100, 300, 250}, true, false), nullptr);
  RECT frame;
  ASSERT_TRUE(::GetWindowRect(mHwnd, &frame));
  EXPECT_EQ(frame, (RECT{100, 100, 300, 250}));  // the size it was made with, not 1x1
  const HANDLE made = ::GetPropW(mHwnd, L"__wine_x11_whole_window");
  ASSERT_NE(made, nullptr);
  Control* top = nullptr;
  Control* bottom = nullptr;
  SetTwoBands(&top, &bottom);
  PaintAll();
  ASSERT_EQ(Buffer()->GetWidth(), 200);
  EXPECT_EQ(::GetPropW(mHwnd, L"__wine_x11_whole_window"), made);
}

}  // namespace
}  // namespace ui::test

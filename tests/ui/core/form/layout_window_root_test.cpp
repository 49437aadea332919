// The "Window" root of a layout applied to the window being built, event
// receivers found through the window, and the tab box inside a form.
#include "ui/core/layout_window_root.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/ui/core/form/form_test_support.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/layout_builder.h"
#include "ui/core/tab_box.h"
#include "ui/core/window.h"

inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
inline std::ostream& operator<<(std::ostream& out, const SIZE& s) {
  return out << "(" << s.cx << "," << s.cy << ")";
}

namespace ui::test {
namespace {

class BareWindow : public Window {
 public:
  std::wstring GetWndClassName() const override { return L"VzLayoutRootTestWindow"; }
};

// A native window (made after the DPI scale is set, since the shadow's
// padding is scaled when the window object is made) and a build of a
// layout text into it.
struct BuiltWindow {
  explicit BuiltWindow(const std::wstring& xml, bool native = true) {
    if (native) {
      EXPECT_NE(window.Create(nullptr, L"", WS_POPUP, 0, false, RECT{0, 0, 10, 10}), nullptr);
    }
    LayoutBuilder builder;
    built.reset(builder.Create(xml, nullptr, &window, nullptr, nullptr));
  }
  ~BuiltWindow() {
    built.reset();
    if (window.GetHWND()) ::DestroyWindow(window.GetHWND());
  }
  SIZE WindowSize() const {
    RECT rect = {0, 0, 0, 0};
    ::GetWindowRect(window.GetHWND(), &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }

  BareWindow window;
  std::unique_ptr<Control> built;
};

const wchar_t kAttributes[] =
    L"<Window size=\"400,300\" sizebox=\"1,2,3,4\" caption=\"0,0,0,40\" roundcorner=\"10,8\" "
    L"mininfo=\"200,150\" maxinfo=\"0,600\" alphafixcorner=\"1,2,3,4\" text=\"ignored\">"
    L"<Control/></Window>";

TEST(LayoutWindowRoot, AttributesSizeAndShapeTheWindow) {
  const struct {
    int scale;
    SIZE initial, roundCorner, minInfo, maxInfo;
    RECT caption, alphaFix;
  } cases[] = {
      {100, {412, 312}, {10, 8}, {212, 162}, {0, 612}, {0, 0, 0, 40}, {1, 2, 3, 4}},
      // 150 %: the shadow is 9 on each side; rectangles keep their scaled size.
      {150, {618, 468}, {15, 12}, {318, 243}, {0, 918}, {0, 0, 0, 60}, {2, 3, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    ScopedDpiScale scale(c.scale);
    BuiltWindow built(kAttributes);
    const Window& window = built.window;
    EXPECT_EQ(window.GetInitialSize(), c.initial);
    EXPECT_EQ(built.WindowSize(), c.initial);  // no root yet: the window took it
    EXPECT_EQ(window.GetSizeBox(), (RECT{1, 2, 3, 4}));  // never scaled
    EXPECT_EQ(window.GetCaptionRect(), c.caption);
    EXPECT_EQ(window.GetRoundCorner(), c.roundCorner);
    EXPECT_EQ(window.GetMinInfo(), c.minInfo);
    EXPECT_EQ(window.GetMaxInfo(), c.maxInfo);
    EXPECT_EQ(window.GetAlphaFixCorner(), c.alphaFix);
  }
}

TEST(LayoutWindowRoot, ShadowAttributesAndTheirOrder) {
  {
    BuiltWindow built(L"<Window size=\"400,300\" shadowattached=\"false\" "
                      L"shadowcorner=\"2,3,4,5\" shadowimage=\"file='s.png'\"><Control/></Window>");
    EXPECT_EQ(built.window.GetInitialSize(), (SIZE{412, 312}));  // read before the switch
    EXPECT_FALSE(built.window.GetShadow().IsAttached());
    EXPECT_FALSE(built.window.GetShadow().IsDefaultImage());
    EXPECT_EQ(built.window.GetShadow().GetImageAttribute(), L"file='s.png'");
    EXPECT_EQ(built.window.GetShadow().GetPadding(), (RECT{2, 3, 4, 5}));
    EXPECT_EQ(built.window.GetShadow().GetSavedPadding(), (RECT{2, 3, 4, 5}));
  }
  {
    BuiltWindow built(L"<Window shadowattached=\"false\" size=\"400,300\" "
                      L"custom_shadow=\"4,4,4,4\"><Control/></Window>");
    EXPECT_EQ(built.window.GetInitialSize(), (SIZE{400, 300}));
    EXPECT_EQ(built.window.GetAlphaFixCorner(), (RECT{4, 4, 4, 4}));
  }
  {
    BuiltWindow built(L"<Window shadowcorner=\"10,10,10,10\" size=\"400,300\" "
                      L"shadowattached=\"yes\"><Control/></Window>");
    EXPECT_EQ(built.window.GetInitialSize(), (SIZE{420, 320}));
    EXPECT_FALSE(built.window.GetShadow().IsAttached());  // only "true" is true
  }
}

TEST(LayoutWindowRoot, ShortAndBrokenNumberListsReadAsZero) {
  BuiltWindow built(L"<Window size=\"960\" mininfo=\"\" maxinfo=\"x,y\" caption=\"5\" "
                    L"roundcorner=\",7\"><Control/></Window>");
  EXPECT_EQ(built.window.GetInitialSize(), (SIZE{972, 12}));
  EXPECT_EQ(built.window.GetMinInfo(), (SIZE{0, 0}));
  EXPECT_EQ(built.window.GetMaxInfo(), (SIZE{0, 0}));
  EXPECT_EQ(built.window.GetCaptionRect(), (RECT{5, 0, 0, 0}));
  EXPECT_EQ(built.window.GetRoundCorner(), (SIZE{0, 7}));
}

TEST(LayoutWindowRoot, HeightPercentTakesAShareOfTheWorkArea) {
  BareWindow probe;
  ASSERT_NE(probe.Create(nullptr, L"", WS_POPUP, 0, false, RECT{0, 0, 10, 10}), nullptr);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(probe.GetHWND(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  ::DestroyWindow(probe.GetHWND());
  const int workHeight = monitor.rcWork.bottom - monitor.rcWork.top;
  {
    BuiltWindow built(L"<Window size=\"400,300\" heightpercent=\"0.5\"><Control/></Window>");
    EXPECT_DOUBLE_EQ(built.window.GetHeightPercent(), 0.5);
    EXPECT_EQ(built.window.GetInitialSize(),
              (SIZE{412, static_cast<int>(workHeight * 0.5) + 12}));
    EXPECT_EQ(built.WindowSize(), built.window.GetInitialSize());
  }
  {
    BuiltWindow built(
        L"<Window size=\"400,300\" maxinfo=\"0,200\" heightpercent=\"0.9\"><Control/></Window>");
    EXPECT_EQ(built.window.GetInitialSize(), (SIZE{412, 212}));
  }
  {
    BuiltWindow built(
        L"<Window size=\"400,300\" mininfo=\"0,5000\" heightpercent=\"0.1\"><Control/></Window>");
    EXPECT_EQ(built.window.GetInitialSize(), (SIZE{412, 5012}));
  }
}

TEST(LayoutWindowRoot, TextIdSetsTheTitleFromTheLanguageTable) {
  const char text[] = "STRID_BUILDER_FORM_TITLE = Form title\n";
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(text) - 1);
  std::memcpy(::GlobalLock(block), text, sizeof(text) - 1);
  ::GlobalUnlock(block);
  ASSERT_TRUE(LangStringTable::Instance().LoadFromMemory(block));
  ::GlobalFree(block);
  BuiltWindow built(L"<Window textid=\"STRID_BUILDER_FORM_TITLE\"><Control/></Window>");
  wchar_t title[64] = {};
  ::GetWindowTextW(built.window.GetHWND(), title, 64);
  EXPECT_STREQ(title, L"Form title");
}

TEST(LayoutWindowRoot, WithoutANativeWindowOnlyTheClassesApply) {
  BuiltWindow built(L"<Window size=\"400,300\" mininfo=\"10,10\">"
                    L"<Class name=\"first\" width=\"5\"/><Class name=\"first\" width=\"6\"/>"
                    L"<Class height=\"1\"/><Control class=\"first\"/></Window>",
                    false);
  EXPECT_EQ(built.window.GetInitialSize(), (SIZE{0, 0}));
  EXPECT_EQ(built.window.GetMinInfo(), (SIZE{0, 0}));
  EXPECT_EQ(built.window.GetClassAttributes(L"first"), L"width=\"6\"");
  ASSERT_NE(built.built, nullptr);
  EXPECT_EQ(built.built->GetFixedWidth(), 6);  // the window's class reached it
  EXPECT_EQ(built.built->GetHost(), &built.window);
}

TEST(TabBoxInAForm, SwitchingTakesTheFocusOffTheLeftPage) {
  bool destroyed = false;
  TestForm* form = CreateTestForm(L"tabs.xml", &destroyed);
  ASSERT_NE(form, nullptr);
  const HWND hwnd = form->GetHWND();
  form->ShowWindow(true, true);
  ::UpdateWindow(hwnd);  // the paint lays the tree out
  ASSERT_TRUE(PumpUntil([form] { return !form->IsLayoutPending(); }));

  // Hiding the left page clears its focus; the page change asks for a
  // layout, so the Tab move only repaints.
  auto* tabs = static_cast<TabBox*>(form->FindControlByName(L"tabs"));
  Control* field0 = form->FindControlByName(L"field0");
  ASSERT_NE(tabs, nullptr);
  form->SetFocusControl(field0);
  ASSERT_EQ(form->GetFocusControl(), field0);
  int selects = 0;
  tabs->AddSelectHandler([&selects](EventArgs* args) {
    ++selects;
    EXPECT_EQ(args->mWParam, 1u);
    EXPECT_EQ(args->mLParam, 0);
    return true;
  });
  ASSERT_TRUE(tabs->SelectItem(1));
  EXPECT_EQ(selects, 1);
  EXPECT_FALSE(field0->IsVisible());
  EXPECT_EQ(form->GetFocusControl(), nullptr);

  // Sliding pages stay visible and need no layout: the focus moves on to
  // the next tab stop, on the new page.
  ::UpdateWindow(hwnd);
  ASSERT_TRUE(PumpUntil([form] { return !form->IsLayoutPending(); }));
  auto* slides = static_cast<TabBox*>(form->FindControlByName(L"slidetabs"));
  Control* field2 = form->FindControlByName(L"field2");
  form->SetFocusControl(field2);
  ASSERT_EQ(form->GetFocusControl(), field2);
  ASSERT_TRUE(slides->SelectItem(1));
  EXPECT_EQ(form->GetFocusControl(), form->FindControlByName(L"field3"));

  ::DestroyWindow(hwnd);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace ui::test

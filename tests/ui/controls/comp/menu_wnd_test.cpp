/*
 * Opens real pop-up menu windows on the test thread, drives them with native key, mouse and focus
 * messages, and checks what they select, fire and leave behind. The fixture tests go through Open,
 * then LayOut where mouse points matter, then the messages, and end by waiting for the close. The
 * menu deletes itself, so the fixture holds a plain pointer beside a weak flag, and the flag tells
 * when the object is gone. Recorder windows act as owner or focus target and write into one shared
 * list of frame activations. The plain tests at the end work without the fixture.
 */
#include "ui/controls/comp/menu_wnd.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/controls/comp/comp_test_support.h"
#include "ui/controls/comp/menu_element.h"
#include "ui/controls/list_box.h"
#include "ui/core/box.h"

namespace roz_comp::test {
namespace {

constexpr wchar_t kMenuFile[] = L"test_menu.xml";
constexpr wchar_t kRecorderClass[] = L"VzMenuTestOwner";

// WM_NCACTIVATE wParams received by recorder windows, in order.
std::vector<WPARAM>& NcActivations() {
  static std::vector<WPARAM> calls;
  return calls;
}

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCACTIVATE) NcActivations().push_back(wParam);
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// A plain native window of this thread (owner or focus target).
class RecorderWindow {
 public:
  // Each window registers the class again; after the first time that fails, which is why the
  // result is not looked at, and creation uses the class already there. A WS_CHILD style needs a
  // parent.
  explicit RecorderWindow(DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &RecorderProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kRecorderClass;
    ::RegisterClassExW(&wc);  // an existing class is fine
    mHwnd = ::CreateWindowExW(0, kRecorderClass, L"owner", style, 10, 10, 200, 150, parent,
                              nullptr, wc.hInstance, nullptr);
  }
  ~RecorderWindow() {
    // Windows destroys child windows together with their parent, so the handle may already be dead
    // here.
    if (::IsWindow(mHwnd)) ::DestroyWindow(mHwnd);
  }
  RecorderWindow(const RecorderWindow&) = delete;
  RecorderWindow& operator=(const RecorderWindow&) = delete;

  HWND hwnd() const { return mHwnd; }

 private:
  HWND mHwnd = nullptr;
};

// Client point at the centre of a control.
LPARAM CentreOf(ui::Control* control) {
  const RECT pos = control->GetPos();
  return MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
}

class MenuWndTest : public ::testing::Test {
 protected:
  // The handle keeps its value after the menu has closed, so IsWindow decides whether anything is
  // left to destroy.
  void TearDown() override {
    // A menu a failed test left open goes now.
    if (mHwnd && ::IsWindow(mHwnd)) ::DestroyWindow(mHwnd);
  }

  // Opens the fixture menu; the test fails when it cannot.
  void Open(HWND parent, int x, int y) {
    mMenu = new CMenuWnd(parent);
    // Taken before Init, because an Init that fails deletes the menu and the pointer could not be
    // asked afterwards.
    mAlive = mMenu->ObtainWeakFlag();
    mHwnd = mMenu->Init(kMenuFile, x, y);
    ASSERT_NE(mHwnd, nullptr);
  }

  // Gives the rows their places as the first paint would.
  void LayOut() {
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(mHwnd, &client);
    // Placing the root places the rows below it; without this the mouse messages would have no row
    // rectangles to hit.
    mMenu->GetRootControl()->SetPos(client);
  }

  bool WaitClosed() {
    // Waits for both ends, the window handle and the C++ object, since one can go before the
    // other. Posted messages are handled only while the pump runs.
    return PumpUntil([this] { return !::IsWindow(mHwnd) && mAlive.expired(); });
  }

  CMenuWnd* mMenu = nullptr;  // deletes itself
  HWND mHwnd = nullptr;
  std::weak_ptr<nbase::WeakFlag> mAlive;
};

TEST_F(MenuWndTest, OpensAsATopMostToolPopUpAtThePoint) {
  Open(nullptr, 120, 80);

  wchar_t text[64] = {};
  ::GetClassNameW(mHwnd, text, 64);
  EXPECT_STREQ(text, L"MenuWnd");
  ::GetWindowTextW(mHwnd, text, 64);
  EXPECT_STREQ(text, kMenuWindowName);
  const LONG_PTR style = ::GetWindowLongPtrW(mHwnd, GWL_STYLE);
  const LONG_PTR exStyle = ::GetWindowLongPtrW(mHwnd, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // Masks out the three bits and compares them with the full set, so a single missing bit fails; a
  // plain truth test would pass with one of them.
  EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED),
            WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED);
  EXPECT_TRUE(::IsWindowVisible(mHwnd));
  RECT rect = {};
  ::GetWindowRect(mHwnd, &rect);
  EXPECT_EQ(rect.left, 120);
  EXPECT_EQ(rect.top, 80);
  EXPECT_GE(rect.right - rect.left, 200);  // the layout's size (and any shadow)
  EXPECT_EQ(mMenu->GetPosition().x, 120);
  EXPECT_EQ(mMenu->GetSkinType(), L"xml");
  EXPECT_EQ(mMenu->GetLayoutFile(), kMenuFile);

  // The rows are menu elements that keep the mouse from their children.
  for (const wchar_t* name : {L"item_first", L"item_second", L"item_third"}) {
    // The cast gives null for a missing row as well as for one of another class, so the next check
    // covers both.
    auto* row = dynamic_cast<CMenuElementUI*>(mMenu->FindControlByName(name));
    ASSERT_NE(row, nullptr) << name;
    EXPECT_FALSE(row->IsMouseChildEnabled());
  }
  ::PostMessageW(mHwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitClosed());
}

TEST_F(MenuWndTest, EscClosesAndDeletesTheMenu) {
  Open(nullptr, 0, 0);
  ::PostMessageW(mHwnd, WM_KEYDOWN, 'A', 0);  // other keys leave it open
  // The condition never holds, so the pump runs to its limit and the posted key is handled before
  // the window is checked.
  PumpUntil([] { return false; }, 400);
  EXPECT_TRUE(::IsWindow(mHwnd));

  ::PostMessageW(mHwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitClosed());
}

TEST_F(MenuWndTest, LosingTheFocusClosesTheMenu) {
  RecorderWindow other;
  ASSERT_NE(other.hwnd(), nullptr);
  ::ShowWindow(other.hwnd(), SW_SHOWNOACTIVATE);
  Open(nullptr, 50, 50);
  ::SetFocus(mHwnd);
  // The menu must really own the focus first, or moving it to the other window would take nothing
  // away from the menu.
  ASSERT_EQ(::GetFocus(), mHwnd);

  ::SetFocus(other.hwnd());  // as a click elsewhere would
  EXPECT_TRUE(WaitClosed());
}

TEST_F(MenuWndTest, ClickingARowFiresItsClickWhileTheMenuLivesEvenWhenTheHandlerClosesIt) {
  Open(nullptr, 0, 0);
  LayOut();
  ui::Control* second = mMenu->FindControlByName(L"item_second");
  ui::Control* label = mMenu->FindControlByName(L"label_second");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(label, nullptr);
  int clicks = 0;
  bool aliveInHandler = false;
  CMenuWnd* menu = mMenu;
  const HWND hwnd = mHwnd;
  // The handler closes the menu from inside the menu's own click. It captures copies of the
  // pointer and handle, and refers to the two locals, which live until the test has seen the menu
  // go.
  second->AddClickHandler([&clicks, &aliveInHandler, menu, hwnd](ui::EventArgs* args) {
    ++clicks;
    // Looked at before Close is called, and the sender has to be the row although the press landed
    // on its label.
    aliveInHandler = ::IsWindow(hwnd) && args->mSender->GetName() == L"item_second";
    menu->Close(1);
    return true;
  });

  // Pressed on the row's label: the row itself takes the mouse.
  const LPARAM point = CentreOf(label);
  ::SendMessageW(mHwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
  ::SendMessageW(mHwnd, WM_LBUTTONUP, 0, point);

  // A message sent within one thread runs the window procedure before SendMessage returns, so the
  // click is counted without pumping.
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(aliveInHandler);
  EXPECT_TRUE(WaitClosed());
  // Counted again after the close, to show that tearing the menu down fires no second click.
  EXPECT_EQ(clicks, 1);
}

TEST_F(MenuWndTest, ARowSelectedByClickBecomesTheListSelection) {
  Open(nullptr, 0, 0);
  LayOut();
  auto* list = dynamic_cast<ui::ListBox*>(mMenu->FindControlByName(L"menu_list"));
  ui::Control* third = mMenu->FindControlByName(L"item_third");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(third, nullptr);

  ::SendMessageW(mHwnd, WM_LBUTTONDOWN, MK_LBUTTON, CentreOf(third));
  ::SendMessageW(mHwnd, WM_LBUTTONUP, 0, CentreOf(third));

  // Rows count from 0, so the third one is 2.
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_TRUE(::IsWindow(mHwnd));  // a click alone does not close the menu
  ::PostMessageW(mHwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitClosed());
}

TEST_F(MenuWndTest, ReleasingOutsideThePressedRowActivatesNothing) {
  Open(nullptr, 0, 0);
  LayOut();
  int clicks = 0;
  for (const wchar_t* name : {L"item_first", L"item_second", L"item_third"}) {
    // All three rows count into the same variable, so a click on the pressed row, the released one
    // or the one between would show.
    mMenu->FindControlByName(name)->AddClickHandler([&clicks](ui::EventArgs*) {
      ++clicks;
      return true;
    });
  }
  auto* list = dynamic_cast<ui::ListBox*>(mMenu->FindControlByName(L"menu_list"));
  ASSERT_NE(list, nullptr);

  ::SendMessageW(mHwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 CentreOf(mMenu->FindControlByName(L"item_first")));
  ::SendMessageW(mHwnd, WM_LBUTTONUP, 0, CentreOf(mMenu->FindControlByName(L"item_third")));

  EXPECT_EQ(clicks, 0);
  // -1 means no selection: neither the press on the first row nor the release on the third has
  // selected anything.
  EXPECT_EQ(list->GetCurSel(), -1);
  ::PostMessageW(mHwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitClosed());
}

TEST_F(MenuWndTest, TheOwnersTopMostAncestorKeepsAnActiveFrame) {
  RecorderWindow owner;
  // The menu is given this child, while the frame that has to look active belongs to the window
  // above it.
  RecorderWindow child(WS_CHILD | WS_VISIBLE, owner.hwnd());
  ASSERT_NE(child.hwnd(), nullptr);
  ::ShowWindow(owner.hwnd(), SW_SHOW);
  // Lets the messages of showing the owner arrive, so that after the clear the list holds only
  // what opening the menu causes.
  PumpUntil([] { return false; }, 100);
  NcActivations().clear();

  Open(child.hwnd(), 30, 30);

  // Whatever the activation did to the owner, the menu's own message came
  // last and says "active".
  ASSERT_FALSE(NcActivations().empty());
  EXPECT_EQ(NcActivations().back(), static_cast<WPARAM>(TRUE));
  // The menu keeps the window it was given, not the ancestor it finds from it.
  EXPECT_EQ(mMenu->GetParentWindow(), child.hwnd());
  ::PostMessageW(mHwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitClosed());
}

// Three windows deep, so the walk has to go on past the first parent: from grandChild over child
// to owner.
TEST(MenuAncestor, FollowsTheParentChainToItsTop) {
  RecorderWindow owner;
  RecorderWindow child(WS_CHILD, owner.hwnd());
  RecorderWindow grandChild(WS_CHILD, child.hwnd());
  EXPECT_EQ(TopMostAncestor(grandChild.hwnd()), owner.hwnd());
  EXPECT_EQ(TopMostAncestor(child.hwnd()), owner.hwnd());
  // Without a parent the window is its own top: a menu without a parent
  // keeps its own frame active.
  EXPECT_EQ(TopMostAncestor(owner.hwnd()), owner.hwnd());
}

TEST(MenuWnd, MakesMenuElementsForExactlyTheirElementName) {
  // Init is not called, so no window's end deletes this menu and the test owns it.
  auto menu = std::make_unique<CMenuWnd>(nullptr);  // never shown
  EXPECT_EQ(menu->GetWndClassName(), L"MenuWnd");
  EXPECT_EQ(menu->GetLayoutFolder(), L"menu");
  EXPECT_EQ(menu->GetLayoutFile(), L"");

  std::unique_ptr<ui::Control> element(menu->CreateCustomControl(L"MenuElement"));
  EXPECT_NE(dynamic_cast<CMenuElementUI*>(element.get()), nullptr);
  // Another case, a longer name, a built-in control's name and an empty one: each gives null, so
  // the comparison is exact.
  for (const wchar_t* name : {L"menuelement", L"MenuElementUI", L"Label", L""}) {
    std::unique_ptr<ui::Control> other(menu->CreateCustomControl(name));
    EXPECT_EQ(other, nullptr) << name;
  }
}

TEST(MenuWnd, AMissingSkinFileEndsTheMenuWithTheLayoutError) {
  std::vector<std::wstring> errors;
  // The presenter is set on the class, not on one menu, so it is in place before the menu exists.
  ui::WindowImplBase::SetLayoutErrorPresenter(
      [&errors](const std::wstring& text, const std::wstring&) { errors.push_back(text); });
  // Not owned by the test: the failing Init deletes the menu, and from then on only the weak flag
  // may be asked.
  auto* menu = new CMenuWnd(nullptr);
  const std::weak_ptr<nbase::WeakFlag> alive = menu->ObtainWeakFlag();

  EXPECT_EQ(menu->Init(L"no_such_menu.xml", 0, 0), nullptr);

  EXPECT_TRUE(alive.expired());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(L"no_such_menu.xml"), std::wstring::npos);
  ui::WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
}

}  // namespace
}  // namespace roz_comp::test

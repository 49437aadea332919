#include "ui/controls/comp/menu_wnd.h"

#include "ui/controls/comp/menu_element.h"

namespace roz_comp {

namespace {

constexpr wchar_t kMenuClassName[] = L"MenuWnd";
constexpr wchar_t kMenuLayoutFolder[] = L"menu";
constexpr wchar_t kMenuElementName[] = L"MenuElement";
constexpr wchar_t kSkinTypeXml[] = L"xml";
constexpr UINT kCloseResult = 1;

}  // namespace

HWND TopMostAncestor(HWND hwnd) {
  HWND top = hwnd;
  // A parent chain cannot loop, but a bound keeps a broken one from hanging.
  for (int depth = 0; depth < 1024; ++depth) {
    const HWND parent = ::GetParent(top);
    if (!parent) break;
    top = parent;
  }
  return top;
}

CMenuWnd::CMenuWnd(HWND parent) : mParent(parent) {}

HWND CMenuWnd::Init(const std::wstring& skinFile, int x, int y) {
  mPosition = POINT{x, y};
  mSkinFile = skinFile;
  mSkinType = kSkinTypeXml;
  const HWND hwnd = Create(mParent, kMenuWindowName, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                           true, RECT{0, 0, 0, 0});
  if (!hwnd) return nullptr;  // the form has deleted itself

  const HWND topMost = TopMostAncestor(hwnd);
  ::ShowWindow(hwnd, SW_SHOW);
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE);
  // The menu takes the focus; its owner's frame is to stay drawn active.
  ::SendMessageW(topMost, WM_NCACTIVATE, TRUE, 0);
  return hwnd;
}

std::wstring CMenuWnd::GetWndClassName() const {
  return kMenuClassName;
}

LRESULT CMenuWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS) {
    Close(kCloseResult);
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) Close(kCloseResult);
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

ui::Control* CMenuWnd::CreateCustomControl(const std::wstring& className) {
  if (className == kMenuElementName) return new CMenuElementUI();
  return nullptr;
}

std::wstring CMenuWnd::GetLayoutFolder() {
  return kMenuLayoutFolder;
}

std::wstring CMenuWnd::GetLayoutFile() {
  return mSkinFile;
}

}  // namespace roz_comp

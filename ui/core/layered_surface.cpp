#include "ui/core/layered_surface.h"

namespace ui {
namespace {

bool RunsOnWine() {
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
}

}  // namespace

void PrepareLayeredSurface(HWND hwnd) {
  if (!RunsOnWine() || !hwnd || ::IsWindowVisible(hwnd)) return;
  RECT rect;
  if (!::GetWindowRect(hwnd, &rect)) return;
  SIZE tiny = {1, 1};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!::UpdateLayeredWindow(hwnd, nullptr, nullptr, &tiny, nullptr, nullptr, 0, &blend, ULW_ALPHA)) {
    return;
  }
  ::SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ui

#include "ui/core/layered_surface.h"

#include "base/system_info.h"

namespace ui {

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

/*
 * Keeps one scale percentage for the whole process and applies it to integers and rectangles. The
 * percentage comes from the primary screen's width or is set directly, and scaling has no effect
 * until the adapt flag is set and the percentage differs from 100. The flag must be set before
 * UpdateScale, which otherwise leaves the scale alone. The monitor's DPI is a separate query that
 * does not change the scale.
 */
#include "ui/core/dpi_scaler.h"

namespace ui {

namespace {

constexpr int kFullScaleWidth = 960;  // screens at least this wide get 100 %

}  // namespace

DpiScaler* DpiScaler::Instance() {
  static DpiScaler instance;
  return &instance;
}

int DpiScaler::ScaleInt(int& value) const {
  // MulDiv rounds to the nearest: at 95 percent, 50 becomes 48. The caller's variable is changed
  // too.
  if (mAdapt && mScale != 100) value = MulDiv(value, mScale, 100);
  return value;
}

void DpiScaler::ScaleRect(RECT& rect) const {
  if (!mAdapt || mScale == 100) return;
  // At 95 percent, left 10 and right 20 keep a width of 10; scaling the right edge by itself would
  // give 19 and a width of 9.
  const int width = MulDiv(rect.right - rect.left, mScale, 100);
  const int height = MulDiv(rect.bottom - rect.top, mScale, 100);
  rect.left = MulDiv(rect.left, mScale, 100);
  rect.top = MulDiv(rect.top, mScale, 100);
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
}

void DpiScaler::UpdateScale() {
  UpdateScaleForScreenWidth(GetSystemMetrics(SM_CXSCREEN));
}

void DpiScaler::UpdateScaleForScreenWidth(int screenWidth) {
  if (!mAdapt) return;
  // The scale jumps at the limit: 960 gives 100, not 96.
  if (screenWidth >= kFullScaleWidth) {
    mScale = 100;
  } else {
    // Truncated toward zero: a 959-pixel screen gives 95.
    mScale = static_cast<int>(screenWidth / 1000.0 * 100);
  }
}

void DpiScaler::SetScale(int percent) {
  if (percent >= 1) mScale = percent;
}

int DpiScaler::GetMonitorDpi() const {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 2;
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  const bool windows8OrLater =
      VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;

  if (windows8OrLater) {
    // Effective DPI (MDT_EFFECTIVE_DPI = 0) through user32's internal export.
    using GetDpiForMonitorFn = BOOL(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const GetDpiForMonitorFn getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                               "GetDpiForMonitorInternal")));
    if (!getDpiForMonitor) return 96;
    const POINT origin = {1, 1};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (!getDpiForMonitor(monitor, 0, &dpiX, &dpiY)) return 96;
    return static_cast<int>(dpiX);
  }

  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace ui

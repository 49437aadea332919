// Shared helpers of the control-tree tests.
#pragma once

#include <windows.h>

#include <ostream>

#include "ui/core/dpi_scaler.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace ui::test {

// Sets the process DPI scale for one test and restores 100 % without
// adaptation afterwards.
class ScopedDpiScale {
 public:
  explicit ScopedDpiScale(int percent) {
    DpiScaler::Instance()->SetAdaptDpi(true);
    DpiScaler::Instance()->SetScale(percent);
  }
  ~ScopedDpiScale() {
    DpiScaler::Instance()->SetScale(100);
    DpiScaler::Instance()->SetAdaptDpi(false);
  }
  ScopedDpiScale(const ScopedDpiScale&) = delete;
  ScopedDpiScale& operator=(const ScopedDpiScale&) = delete;
};

}  // namespace ui::test

// Process-wide DPI scale of the UI library.
//
// Sizes in layout files and code are written for a 100 % display. The scale
// follows the primary screen's width (100 on screens at least 960 pixels
// wide, proportionally less on narrower ones), not the monitor's DPI, and it
// applies only while the adapt flag is set (the process was made DPI aware).
// UI thread only; no lock.
#pragma once

#include <windows.h>

namespace ui {

class DpiScaler {
 public:
  static DpiScaler* Instance();

  // value scaled by MulDiv(value, scale, 100) when adapting and the scale is
  // not 100; otherwise unchanged. Negative values are scaled too: callers
  // with negative sentinels skip them themselves.
  int ScaleInt(int& value) const;
  int ScaleInt(const int& value) const {
    int copy = value;
    return ScaleInt(copy);
  }
  // Size scaled separately from the origin, so a rectangle keeps its scaled
  // size wherever it lies.
  void ScaleRect(RECT& rect) const;

  // Sets the scale from GetSystemMetrics(SM_CXSCREEN); nothing when the
  // adapt flag is clear.
  void UpdateScale();
  // The same rule for a given primary screen width.
  void UpdateScaleForScreenWidth(int screenWidth);

  void SetAdaptDpi(bool adapt) { mAdapt = adapt; }
  bool IsAdaptDpi() const { return mAdapt; }
  int GetScale() const { return mScale; }
  // Sets the percentage directly (tests and callers that know the scale);
  // values below 1 are ignored.
  void SetScale(int percent);

  // Effective horizontal DPI of the monitor nearest (1, 1); 96 when the
  // system cannot tell. The scale does not depend on it.
  int GetMonitorDpi() const;

 private:
  DpiScaler() = default;

  int mScale = 100;
  bool mAdapt = false;
};

}  // namespace ui

#ifndef ENGINE_MEDIA_GDI_HANDLES_H_
#define ENGINE_MEDIA_GDI_HANDLES_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

// Owners for the GDI objects of the capture and the cursor watcher. Each
// pairs the acquire with its own release, so a DC from GetDC can never be
// freed with DeleteDC or released against another window.

// A DC from GetDC(wnd); wnd null = the screen.
class ScopedWindowDC {
 public:
  ScopedWindowDC() = default;
  ScopedWindowDC(HWND wnd, HDC dc) : mWnd(wnd), mDc(dc) {}
  ~ScopedWindowDC() { reset(nullptr, nullptr); }
  ScopedWindowDC(const ScopedWindowDC&) = delete;
  ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;

  void reset(HWND wnd, HDC dc) {
    if (mDc) ReleaseDC(mWnd, mDc);
    mWnd = wnd;
    mDc = dc;
  }
  HDC get() const { return mDc; }

 private:
  HWND mWnd = nullptr;
  HDC mDc = nullptr;
};

// A DC from CreateDC or CreateCompatibleDC.
class ScopedCreatedDC {
 public:
  ScopedCreatedDC() = default;
  explicit ScopedCreatedDC(HDC dc) : mDc(dc) {}
  ~ScopedCreatedDC() { reset(nullptr); }
  ScopedCreatedDC(const ScopedCreatedDC&) = delete;
  ScopedCreatedDC& operator=(const ScopedCreatedDC&) = delete;

  void reset(HDC dc) {
    if (mDc) DeleteDC(mDc);
    mDc = dc;
  }
  HDC get() const { return mDc; }

 private:
  HDC mDc = nullptr;
};

// Any GDI object freed with DeleteObject (bitmaps, brushes).
template <typename T>
class ScopedGdiObject {
 public:
  ScopedGdiObject() = default;
  explicit ScopedGdiObject(T object) : mObject(object) {}
  ~ScopedGdiObject() { reset(nullptr); }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  void reset(T object) {
    if (mObject) DeleteObject(mObject);
    mObject = object;
  }
  T get() const { return mObject; }
  T release() {
    T object = mObject;
    mObject = nullptr;
    return object;
  }

 private:
  T mObject = nullptr;
};
using ScopedBitmap = ScopedGdiObject<HBITMAP>;

// Selects an object into a DC and puts the previous one back.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object)
      : mDc(dc), mOld(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~ScopedSelectObject() {
    if (mOld) SelectObject(mDc, mOld);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC mDc;
  HGDIOBJ mOld;
};

// A 32-bit top-down DIB section of width x height; *bits points at its
// pixels (rows of width * 4 bytes). Null on failure.
inline HBITMAP CreateDib32(int width, int height, void** bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

#endif  // ENGINE_MEDIA_GDI_HANDLES_H_

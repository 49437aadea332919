#ifndef ENGINE_MEDIA_ICON_BUTTON_H_
#define ENGINE_MEDIA_ICON_BUTTON_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

// A 32-bit image with alpha for a toolbar button (a GDI+ bitmap and the
// bytes it was decoded from, which GDI+ may read for the bitmap's whole
// life).
class ButtonImage;

// Messages a button posts to its dialog: wParam the control id, lParam the
// mouse position.
constexpr UINT WM_ICON_BUTTON_DOWN = 1055;
constexpr UINT WM_ICON_BUTTON_UP = 1056;
constexpr UINT WM_ICON_BUTTON_MOVE = 1057;

// A dialog button shown as an image with per-pixel alpha: the control is
// subclassed and paints the image chosen by the button's state and hover
// flags, at the button's (DPI-scaled) size, over black; its window region
// is the image's opaque part, so the round picture shows no square around
// it. No layered child window is needed (Windows 7 has none, and Wine
// neither keys nor places them). A click never takes the focus.
//
// Threading: the thread of the dialog that owns the control.
class IconButton {
 public:
  enum ImageSlot { kNormal = 0, kHover = 1, kState = 2, kStateHover = 3, kSlotCount = 4 };
  static constexpr int kBaseSide = 50;
  static constexpr COLORREF kKeyColour = RGB(3, 3, 3);

  IconButton();
  ~IconButton();
  IconButton(const IconButton&) = delete;
  IconButton& operator=(const IconButton&) = delete;

  // Places the control at (0, offset), 50 x 50, and subclasses it (once).
  void Attach(HWND control, int offset);
  // Undoes Attach and frees the brush and the images (WM_DESTROY).
  void Detach();
  void ResetBrush();
  void ScaleForDpi(int dpi);
  void Paint();
  // The slot Paint uses for the current state and hover flags.
  ImageSlot ChosenSlot() const;

  // Fills a slot from the program's PNG resource; false (slot empty) when
  // the module has no such resource.
  bool LoadPngResource(ImageSlot slot, int id);
  bool HasImage(ImageSlot slot) const { return mImages[slot] != nullptr; }
  // The premultiplied BGRA pixels (top row first) of a slot at the button's
  // current size; empty without an image. Premultiplied pixels are the
  // image over black, as the button shows it.
  std::vector<uint32_t> Compose(ImageSlot slot) const;
  // The part of the button a slot's image covers (alpha of half or more),
  // in the button's coordinates; null without an image. The caller owns it.
  HRGN ShapeOf(ImageSlot slot) const;

  HWND hwnd() const { return mHwnd; }
  int state() const { return mState; }
  void set_state(int state) { mState = state; }
  int hover() const { return mHover; }
  RECT Placement() const { return {mX, mY, mX + mWidth, mY + mHeight}; }
  HBRUSH brush() const { return mBrush; }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();

  HWND mHwnd = nullptr;
  int mX = 0;
  int mY = 0;
  int mWidth = kBaseSide;
  int mHeight = kBaseSide;
  HBRUSH mBrush = nullptr;
  int mState = 0;
  WNDPROC mPrevious = nullptr;
  int mHover = 0;
  bool mPressed = false;  // pressed on the button, not released yet
  std::unique_ptr<ButtonImage> mImages[kSlotCount];
  int mBaseDpi = 96;
  int mOffset = 0;
  int mShapeSlot = -1;  // the slot whose shape the window has
};

// Draws premultiplied pixels of width x height (Compose) into dc at (0, 0);
// false when GDI refused.
bool DrawComposed(HDC dc, const std::vector<uint32_t>& pixels, int width, int height);

// Starts GDI+ for the toolbar's images while alive (GDI+ counts nested
// starts, so a program that runs it already is not disturbed).
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return mToken != 0; }

 private:
  ULONG_PTR mToken = 0;
};

#endif  // ENGINE_MEDIA_ICON_BUTTON_H_

/*
 * Turns an existing child control into a picture button by replacing its window procedure. PNG
 * resources are decoded with GDI+ into one image per slot, and ChosenSlot picks the slot from the
 * state and the hover flag. Paint applies position and window shape and then invalidates; the
 * drawing itself happens when WM_PAINT reaches OnPaint. Compose renders the scaled image for both
 * shape and drawing, so the two match. WndProc tracks hover and press and reports moves, presses
 * and clicks to the parent window.
 */
#include "engine/media/icon_button.h"

#include <windowsx.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "base/log.h"

// One decoded PNG together with the stream behind it. Copying is disabled because two copies would
// release the same stream twice.
class ButtonImage {
 public:
  ButtonImage() = default;
  ~ButtonImage() {
    bitmap.reset();  // before the stream it may still read from
    if (stream) stream->Release();
  }
  ButtonImage(const ButtonImage&) = delete;
  ButtonImage& operator=(const ButtonImage&) = delete;

  std::unique_ptr<Gdiplus::Bitmap> bitmap;
  IStream* stream = nullptr;  // owns the PNG bytes (deleted on release)
};

// Must outlive every ButtonImage, since GDI+ objects have to be gone before GdiplusShutdown. A
// failed start leaves the token 0, and the destructor then skips the shutdown.
GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&mToken, &input, nullptr) != Gdiplus::Ok) {
    LogPrintf("func:%s,line:%d,GdiplusStartup failed\n", __FUNCTION__, __LINE__);
    mToken = 0;
  }
}

GdiplusSession::~GdiplusSession() {
  if (mToken) Gdiplus::GdiplusShutdown(mToken);
}

IconButton::IconButton() = default;

// Detaching puts the old window procedure back, so a control that outlives this object no longer
// calls into it.
IconButton::~IconButton() { Detach(); }

// On a button already attached this only resets the stored position, which the next Paint applies;
// the window is not subclassed twice, as mPrevious would then be WndProc itself and the calls
// would never end.
void IconButton::Attach(HWND control, int offset) {
  mX = 0;
  mY = offset;
  if (mHwnd || !control) return;
  mHwnd = control;
  mWidth = kBaseSide;
  mHeight = kBaseSide;
  mOffset = offset;
  SetWindowPos(control, nullptr, 0, offset, kBaseSide, kBaseSide,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Stored before the procedure is replaced, because WndProc finds its object here. The control's
  // user data must not be used for anything else while attached.
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  mPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&IconButton::WndProc)));
}

void IconButton::Detach() {
  if (mHwnd) {
    // The procedure goes back before the user data is cleared; the other way round, WndProc would
    // find no object and bypass the control's own procedure.
    if (mPrevious) SetWindowLongPtrW(mHwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mPrevious));
    SetWindowLongPtrW(mHwnd, GWLP_USERDATA, 0);
  }
  mHwnd = nullptr;
  mPrevious = nullptr;
  mHover = 0;
  mShapeSlot = -1;
  if (mBrush) {
    DeleteObject(mBrush);
    mBrush = nullptr;
  }
  // The pictures go as well, so a later Attach needs LoadPngResource again.
  for (auto& image : mImages) image.reset();
}

void IconButton::ResetBrush() {
  if (mBrush) DeleteObject(mBrush);
  mBrush = CreateSolidBrush(kKeyColour);
}

// The casts cut off fractions: with a factor of 1.5, a side of 25 becomes 37. The window is
// resized here, but its region is rebuilt only by the next Paint.
void IconButton::ScaleForDpi(int dpi) {
  const float factor = static_cast<float>(dpi) / static_cast<float>(mBaseDpi);
  mX = static_cast<int>(mX * factor);
  mY = static_cast<int>(mY * factor);
  mWidth = static_cast<int>(mWidth * factor);
  mHeight = static_cast<int>(mHeight * factor);
  mShapeSlot = -1;  // the shape is the image's at the new size
  if (mHwnd) {
    SetWindowPos(mHwnd, nullptr, mX, mY, mWidth, mHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LogPrintfW(L"HIconButton   %d %d %d %d \n", mX, mY, mWidth, mHeight);
}

IconButton::ImageSlot IconButton::ChosenSlot() const {
  if (mState) return mHover ? kStateHover : kState;
  return mHover ? kHover : kNormal;
}

void IconButton::Paint() {
  if (!mHwnd) return;
  MoveWindow(mHwnd, mX, mY, mWidth, mHeight, FALSE);
  const ImageSlot slot = ChosenSlot();
  // The region is rebuilt only when the slot or the size has changed, as ShapeOf renders the
  // picture and scans every pixel. A slot without an image gives a null region, which makes the
  // whole rectangle visible.
  if (slot != mShapeSlot) {
    // The window takes the region and frees it.
    HRGN shape = ShapeOf(slot);
    if (SetWindowRgn(mHwnd, shape, FALSE)) {
      mShapeSlot = slot;
    } else if (shape) {
      // Ownership passes to the window only on success, so a refused region is still ours to
      // delete.
      DeleteObject(shape);
    }
  }
  InvalidateRect(mHwnd, nullptr, FALSE);
}

void IconButton::OnPaint() {
  // BeginPaint and EndPaint validate the window; without them Windows would keep sending WM_PAINT.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(mHwnd, &ps);
  if (dc) {
    const std::vector<uint32_t> pixels = Compose(ChosenSlot());
    if (pixels.empty()) {
      RECT all{0, 0, mWidth, mHeight};
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else {
      DrawComposed(dc, pixels, mWidth, mHeight);
    }
  }
  EndPaint(mHwnd, &ps);
}

bool IconButton::LoadPngResource(ImageSlot slot, int id) {
  // The old image goes first, so after any failure below the slot is empty and OnPaint fills the
  // button black.
  mImages[slot].reset();
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return false;
  // The bytes are copied because CreateStreamOnHGlobal needs a movable global block, which
  // resource memory is not.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  auto image = std::make_unique<ButtonImage>();
  // The stream frees the memory when released, after the bitmap is gone.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &image->stream))) {
    // The stream never took the block over, so it is freed here. After success that would be a
    // double free.
    GlobalFree(memory);
    return false;
  }
  image->bitmap.reset(Gdiplus::Bitmap::FromStream(image->stream));
  // On this path image goes out of scope and releases the bitmap, the stream and the block
  // together.
  if (!image->bitmap || image->bitmap->GetLastStatus() != Gdiplus::Ok) {
    LogPrintf("func:%s,line:%d,PNG %d does not decode\n", __FUNCTION__, __LINE__, id);
    return false;
  }
  mImages[slot] = std::move(image);
  return true;
}

// Renders the slot's picture at the current button size, one 32-bit value per pixel with alpha in
// the top byte and colours premultiplied. Returns an empty vector when the slot has no image or
// the size is not positive; callers take that as "no picture".
std::vector<uint32_t> IconButton::Compose(ImageSlot slot) const {
  const ButtonImage* image = mImages[slot].get();
  if (!image || !image->bitmap || mWidth <= 0 || mHeight <= 0) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(mWidth) * mHeight, 0);
  // The bitmap draws straight into the vector, with rows of mWidth * 4 bytes, so the vector must
  // not be resized while it is in use.
  Gdiplus::Bitmap target(mWidth, mHeight, mWidth * 4, PixelFormat32bppPARGB,
                         reinterpret_cast<BYTE*>(pixels.data()));
  Gdiplus::Graphics g(&target);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  g.DrawImage(image->bitmap.get(), 0, 0, mWidth, mHeight);
  return pixels;
}

// Builds the region row by row from runs of pixels with alpha of at least 128. A row with alphas
// 0, 200, 255, 100, 128 gives the runs 1 to 3 and 4 to 5, the end being exclusive as in
// CreateRectRgn. The caller owns the result.
HRGN IconButton::ShapeOf(ImageSlot slot) const {
  const std::vector<uint32_t> pixels = Compose(slot);
  if (pixels.empty()) return nullptr;
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  if (!shape) return nullptr;
  for (int y = 0; y < mHeight; ++y) {
    int x = 0;
    while (x < mWidth) {
      while (x < mWidth && (pixels[static_cast<size_t>(y) * mWidth + x] >> 24) < 128) ++x;
      const int start = x;
      while (x < mWidth && (pixels[static_cast<size_t>(y) * mWidth + x] >> 24) >= 128) ++x;
      // False when the row ends in transparent pixels: the second scan then found nothing.
      if (x > start) {
        HRGN run = CreateRectRgn(start, y, x, y + 1);
        if (run) {
          CombineRgn(shape, shape, run, RGN_OR);
          DeleteObject(run);
        }
      }
    }
  }
  return shape;
}

bool DrawComposed(HDC dc, const std::vector<uint32_t>& pixels, int width, int height) {
  // The size check matters because GDI reads width * height pixels from the raw pointer.
  if (!dc || width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a row needs no padding, so the vector's layout is already that of the DIB.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Premultiplied colour is the picture over black: the alpha is dropped.
  return SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info,
                           DIB_RGB_COLORS) != 0;
}

LRESULT CALLBACK IconButton::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<IconButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || !self->mPrevious) return DefWindowProcW(hwnd, message, wParam, lParam);
  // A local copy, so the final call still has the procedure if handling the message detaches the
  // button.
  const WNDPROC previous = self->mPrevious;
  const HWND parent = GetParent(hwnd);
  const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(hwnd));
  switch (message) {
    case WM_PAINT:
      self->OnPaint();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased; OnPaint covers the whole button, and erasing first would
      // flicker.
      return 1;
    case WM_COMMAND:
      LogPrintf("on WM_COMMAND .....wParam=%d, lParam=%d\n", static_cast<int>(wParam),
                static_cast<int>(lParam));
      break;
    case WM_MOUSEMOVE:
      // Tracking is requested once per entry: WM_MOUSELEAVE ends it, and the next move after that
      // asks again.
      if (self->mHover == 0) {
        self->mHover = 1;
        // Ask for WM_MOUSELEAVE, which brings the normal image back.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        self->Paint();
      }
      PostMessageW(parent, WM_ICON_BUTTON_MOVE, id, lParam);
      break;
    // The press and the click are the button's own: the button class would
    // take the focus, and with it the activation from the reverse window,
    // whose keys go to the receiver.
    case WM_LBUTTONDOWN:
    // A quick second press arrives as a double-click message instead of WM_LBUTTONDOWN; treated
    // alike, it still gives a second click.
    case WM_LBUTTONDBLCLK:
      PostMessageW(parent, WM_ICON_BUTTON_DOWN, id, lParam);
      // Capture first: taking it again sends this button WM_CAPTURECHANGED,
      // which must not undo the press.
      SetCapture(hwnd);
      self->mPressed = true;
      return 0;
    case WM_LBUTTONUP: {
      PostMessageW(parent, WM_ICON_BUTTON_UP, id, lParam);
      // Saved first, because the flag is reset before the click is decided. ReleaseCapture also
      // sends WM_CAPTURECHANGED, whose case clears it.
      const bool pressed = self->mPressed;
      self->mPressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT client;
      GetClientRect(hwnd, &client);
      // Under capture the pointer can be left of or above the button. These macros keep the sign,
      // where LOWORD would turn -5 into 65531.
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Sent, as the button class sends it: the dialog sees the click before
      // the release posted above.
      if (pressed && PtInRect(&client, at)) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the pointer: its release will not come here.
      if (reinterpret_cast<HWND>(lParam) != hwnd) self->mPressed = false;
      break;
    case WM_MOUSELEAVE:
      if (self->mHover == 1) {
        self->mHover = 0;
        self->Paint();
      }
      break;
    case WM_SHOWWINDOW:
      // A button hidden under the pointer (its own click folds or opens
      // the toolbar) gets no leave: it would come back in its hover picture.
      if (!wParam && self->mHover) {
        self->mHover = 0;
        // Cancels the pending leave request; with mHover at 0, the next move over the button
        // starts tracking anew.
        TRACKMOUSEEVENT cancel{sizeof(cancel), TME_LEAVE | TME_CANCEL, hwnd, 0};
        TrackMouseEvent(&cancel);
      }
      self->Paint();
      break;
    default:
      break;
  }
  // Cases that break still reach the control's original procedure; those that return above keep
  // the message from it.
  return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

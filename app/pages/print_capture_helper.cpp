#include "app/pages/print_capture_helper.h"

#include <cstdint>

#include "base/system_info.h"

#ifndef PW_RENDERFULLCONTENT
#define PW_RENDERFULLCONTENT 0x00000002
#endif

PrintCaptureHelper::~PrintCaptureHelper() { Release(); }

PrintCaptureHelper& PrintCaptureHelper::Instance() {
  static PrintCaptureHelper instance;
  return instance;
}

bool PrintCaptureHelper::Init(HWND hwnd) {
  Release();
  mHwnd = hwnd;
  if (!::GetWindowRect(hwnd, &mWindowRect) || !::GetClientRect(hwnd, &mClientRect)) return false;
  const int width = GetWidth();
  const int height = GetHeight();
  if (width <= 0 || height <= 0) return false;
  mWindowDc = ::GetDC(hwnd);
  if (!mWindowDc) return false;
  mMemoryDc = ::CreateCompatibleDC(mWindowDc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  mBitmap = mMemoryDc ? ::CreateDIBSection(mWindowDc, &info, DIB_RGB_COLORS, &mBits, nullptr, 0)
                      : nullptr;
  if (!mBitmap) {
    if (mMemoryDc) ::DeleteDC(mMemoryDc);
    ::ReleaseDC(hwnd, mWindowDc);
    mMemoryDc = nullptr;
    mWindowDc = nullptr;
    mBits = nullptr;
    return false;
  }
  mPreviousObject = ::SelectObject(mMemoryDc, mBitmap);
  mBitsSize = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  return true;
}

bool PrintCaptureHelper::Capture() {
  if (!mBitmap || !mMemoryDc || !mWindowDc) return false;
  bool captured;
  if (GetWindowsVersion() >= 0x0603) {
    captured = ::PrintWindow(mHwnd, mMemoryDc, PW_CLIENTONLY | PW_RENDERFULLCONTENT) != FALSE;
  } else {
    captured =
        ::BitBlt(mMemoryDc, 0, 0, GetWidth(), GetHeight(), mWindowDc, 0, 0, SRCCOPY) != FALSE;
  }
  MakeOpaque(mBits, mBitsSize);
  return captured;
}

std::wstring PrintCaptureHelper::ThumbnailImageText(const std::wstring& imageName) {
  return L"file='" + imageName + L"' dest='10,9,150,90'";
}

void PrintCaptureHelper::MakeOpaque(void* bits, size_t size) {
  // GDI leaves the alpha byte at 0, and the UI images are premultiplied ARGB:
  // without this a thumbnail would be fully transparent.
  ::GdiFlush();
  auto* pixel = static_cast<uint32_t*>(bits);
  for (size_t i = 0; pixel && i < size / 4; ++i) pixel[i] |= 0xFF000000u;
}

void PrintCaptureHelper::Release() {
  if (mBitmap) {
    ::SelectObject(mMemoryDc, mPreviousObject);
    ::DeleteObject(mBitmap);
    ::DeleteDC(mMemoryDc);
    ::ReleaseDC(mHwnd, mWindowDc);
  }
  mBitmap = nullptr;
  mMemoryDc = nullptr;
  mWindowDc = nullptr;
  mPreviousObject = nullptr;
  mBits = nullptr;
  mBitsSize = 0;
}

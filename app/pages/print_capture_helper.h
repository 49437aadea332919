// Captures a window's client area into a 32-bit DIB for its thumbnail.
// One static instance serves every tile; UI thread only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <string>

class PrintCaptureHelper {
 public:
  PrintCaptureHelper() = default;
  virtual ~PrintCaptureHelper();
  PrintCaptureHelper(const PrintCaptureHelper&) = delete;
  PrintCaptureHelper& operator=(const PrintCaptureHelper&) = delete;

  static PrintCaptureHelper& Instance();

  // Reads the window's rectangles and makes a bottom-up DIB of the client
  // size on a memory DC; false (nothing held) on failure.
  bool Init(HWND hwnd);
  // PrintWindow (client only, full content) from Windows 8.1 on, else a
  // BitBlt of the client area. False without a bitmap.
  bool Capture();
  void Release();
  // Sets the alpha of captured 32-bit pixels (GDI leaves it at 0).
  static void MakeOpaque(void* bits, size_t size);
  // The image attribute that shows a cached thumbnail in a tile's frame.
  static std::wstring ThumbnailImageText(const std::wstring& imageName);

  HBITMAP GetBitmap() const { return mBitmap; }
  const void* GetBits() const { return mBits; }
  int GetWidth() const { return mClientRect.right - mClientRect.left; }
  int GetHeight() const { return mClientRect.bottom - mClientRect.top; }
  size_t GetBitsSize() const { return mBitsSize; }

 private:
  HWND mHwnd = nullptr;
  HDC mWindowDc = nullptr;
  HDC mMemoryDc = nullptr;
  HBITMAP mBitmap = nullptr;
  HGDIOBJ mPreviousObject = nullptr;
  void* mBits = nullptr;
  RECT mWindowRect = {};
  RECT mClientRect = {};
  size_t mBitsSize = 0;
};

// A topmost window over the whole desktop (every monitor) that shows a known
// picture and a chosen cursor, on a thread of its own: the screen a
// duplication test reads.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace dxgi_road {

// The colour (0x00RRGGBB) of the pattern at screen point (x, y) for a
// pattern number: it changes with x, y and the number, so a shifted, turned
// or stale picture shows.
uint32_t PatternPixel(int n, int x, int y);

class PatternScreen {
 public:
  explicit PatternScreen(int n, HCURSOR cursor = nullptr);
  ~PatternScreen();
  PatternScreen(const PatternScreen&) = delete;
  PatternScreen& operator=(const PatternScreen&) = delete;

  // Shows pattern n and waits until the screen does (false after 5 s).
  bool Show(int n);
  // Puts the pointer at a point of the window and waits until it shows the
  // window's cursor there (false after 5 s): a duplication reports a change
  // of the pointer's shape as a frame, which a test of a still desktop must
  // not get.
  bool SettlePointer(POINT at);
  void SetCursorShape(HCURSOR cursor);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Loop();
  void Paint(HDC dc);

  std::atomic<int> mPattern;
  std::atomic<HCURSOR> mCursor;
  std::atomic<HWND> mWnd{nullptr};
  std::atomic<bool> mReady{false};
  std::thread mThread;
};

// The screen's pixels in a rectangle as GDI reads them (0x00RRGGBB).
std::vector<uint32_t> ReadScreen(const RECT& rect);

}  // namespace dxgi_road

#include "tests/engine/media/dxgi_road/pattern_screen.h"

namespace dxgi_road {

uint32_t PatternPixel(int n, int x, int y) {
  const uint32_t r = (x * 3 + n * 40) & 0xFF;
  const uint32_t g = (y * 5 + n * 70) & 0xFF;
  const uint32_t b = ((x / 16 + y / 16) & 1) ? 0xE0 : 0x20;
  return r << 16 | g << 8 | b;
}

std::vector<uint32_t> ReadScreen(const RECT& rect) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

PatternScreen::PatternScreen(int n, HCURSOR cursor) : mPattern(n), mCursor(cursor) {
  mThread = std::thread([this] { Loop(); });
  while (!mReady.load()) Sleep(1);
  Show(n);
}

PatternScreen::~PatternScreen() {
  if (HWND wnd = mWnd.load()) PostMessageW(wnd, WM_CLOSE, 0, 0);
  mThread.join();
}

bool PatternScreen::Show(int n) {
  mPattern = n;
  InvalidateRect(mWnd.load(), nullptr, FALSE);
  // The first and the last corner of the desktop: the picture is painted
  // top to bottom, and a test that reads it half painted sees it change.
  const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int bottom = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const RECT probes[] = {{0, 0, 64, 64}, {right - 64, bottom - 64, right, bottom}};
  for (int i = 0; i < 500; ++i) {
    bool shown = true;
    for (const RECT& probe : probes) {
      const std::vector<uint32_t> seen = ReadScreen(probe);
      shown = shown && seen[0] == PatternPixel(n, probe.left, probe.top) &&
              seen[63 * 64 + 63] == PatternPixel(n, probe.left + 63, probe.top + 63);
    }
    if (shown) return true;
    Sleep(10);
  }
  return false;
}

bool PatternScreen::SettlePointer(POINT at) {
  SetCursorPos(at.x, at.y);
  const HCURSOR wanted = mCursor.load() ? mCursor.load() : LoadCursor(nullptr, IDC_ARROW);
  for (int i = 0; i < 500; ++i) {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) && info.hCursor == wanted &&
        info.ptScreenPos.x == at.x && info.ptScreenPos.y == at.y) {
      return true;
    }
    Sleep(10);
  }
  return false;
}

void PatternScreen::SetCursorShape(HCURSOR cursor) {
  mCursor = cursor;
  PostMessageW(mWnd.load(), WM_TIMER, 0, 0);
}

void PatternScreen::Paint(HDC dc) {
  // Every monitor's part of the desktop shows the pattern of its points.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  const int n = mPattern.load();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = PatternPixel(n, left + x, top + y);
  }
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
}

LRESULT CALLBACK PatternScreen::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PatternScreen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      self->Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETCURSOR:
    case WM_TIMER:
      if (self && self->mCursor.load()) {
        SetCursor(self->mCursor.load());
        return TRUE;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PatternScreen::Loop() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = L"VzTestPatternScreen";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"pattern", WS_POPUP | WS_VISIBLE,
                             GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr,
                             nullptr, wc.hInstance, this);
  mWnd = wnd;
  SetForegroundWindow(wnd);
  SetTimer(wnd, 1, 30, nullptr);
  mReady = true;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

}  // namespace dxgi_road

// A plain Windows window of four flat colour bars (red, green, blue,
// yellow), for the journeys that cast a picked window: started in the
// program's own Wine prefix, it is one of the windows the program lists.
//   vz_pattern_window <title> <x> <y> <width> <height>
// It closes by itself after ten minutes, so a forgotten one never lingers.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 10 * 60 * 1000;
constexpr COLORREF kBars[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

void PaintBars(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  const int count = static_cast<int>(sizeof(kBars) / sizeof(kBars[0]));
  for (int i = 0; i < count; ++i) {
    RECT bar = {client.right * i / count, 0, client.right * (i + 1) / count, client.bottom};
    HBRUSH brush = CreateSolidBrush(kBars[i]);
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintBars(hwnd);
      return 0;
    case WM_TIMER:
      if (wParam == kLifetimeTimer) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string title8 = argv[1];
  const std::wstring title(title8.begin(), title8.end());
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VzPatternWindow";
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  if (!RegisterClassW(&wc)) return 1;
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, x, y,
                              width, height, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 1;
  SetTimer(hwnd, kLifetimeTimer, kLifetimeMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// Built as "powerpnt.exe": a stand-in presentation program that shows one
// full-screen window until it is closed (WM_CLOSE) or its parent ends it.
#include <windows.h>

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // BeginPaint also validates the update region; if it were skipped, Windows would keep
      // sending WM_PAINT.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    // WM_CLOSE has no case here: DefWindowProcW answers it by destroying the window, which brings
    // WM_DESTROY. The WM_QUIT posted now is what ends the loop in main.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VzTestSlideShow";
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Slide Show", WS_POPUP | WS_VISIBLE,
                             0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                             nullptr, nullptr, wc.hInstance, nullptr);
  if (!wnd) return 1;
  SetForegroundWindow(wnd);
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 on an error, so testing for more than 0 leaves the loop
  // in both cases.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

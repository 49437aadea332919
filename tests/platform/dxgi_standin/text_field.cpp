#include "tests/platform/dxgi_standin/text_field.h"

#include <mutex>

namespace standin {
namespace {

std::mutex g_fieldLock;
HANDLE g_fieldThread = nullptr;
DWORD g_fieldThreadId = 0;
RECT g_fieldRect{};

DWORD WINAPI RunTextField(void*) {
  RECT r;
  {
    std::lock_guard<std::mutex> lock(g_fieldLock);
    r = g_fieldRect;
  }
  // A multi-line edit of the system's class: its cursor is the I-beam.
  HWND field = CreateWindowExW(WS_EX_TOPMOST, L"EDIT", kTextFieldTitle,
                               WS_POPUP | WS_VISIBLE | WS_BORDER | ES_MULTILINE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (field) DestroyWindow(field);
  return 0;
}

}  // namespace

void ShowTextField(const RECT* rect) {
  std::lock_guard<std::mutex> lock(g_fieldLock);
  if (rect && !g_fieldThread) {
    g_fieldRect = *rect;
    g_fieldThread = CreateThread(nullptr, 0, RunTextField, nullptr, 0, &g_fieldThreadId);
  } else if (!rect && g_fieldThread) {
    // Its queue exists once it made its window; until then the message
    // would be lost, so it is posted until taken.
    for (int i = 0; i < 100 && !PostThreadMessageW(g_fieldThreadId, WM_QUIT, 0, 0); ++i) Sleep(10);
    CloseHandle(g_fieldThread);
    g_fieldThread = nullptr;
  }
}

}  // namespace standin

// The top-level windows that can be cast: one enumeration with the filter of
// shareable windows, merged into a list kept sorted by handle, and the
// full-screen slideshow window noticed on its first appearance.
//
// Threads: each instance is used under its own mutex; the shared instance is
// driven by the window-list thread and the UI thread's refresh button.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

// One shareable window; texts are zero-terminated and cut to fit.
struct WindowInfo {
  HWND hwnd = nullptr;
  int32_t winWidth = 0;
  int32_t winHeight = 0;
  bool present = false;
  wchar_t className[100] = {};
  wchar_t winText[256] = {};
  wchar_t szExeName[260] = {};  // ASCII letters lower-cased; empty when unreadable
};

class WindowEnumerator {
 public:
  // DwmGetWindowAttribute as the filter calls it (replaceable for tests).
  using DwmAttributeFn = HRESULT (*)(HWND hwnd, DWORD attribute, void* value, DWORD size);

  WindowEnumerator() = default;
  WindowEnumerator(const WindowEnumerator&) = delete;
  WindowEnumerator& operator=(const WindowEnumerator&) = delete;

  // The three instances: the share-start reset, the share-stop reset, and
  // the one shared by the window-list thread and the refresh button.
  static WindowEnumerator& ForShareStart();
  static WindowEnumerator& ForShareStop();
  static WindowEnumerator& Shared();

  // Enumerates and merges into the list; true when a window came or went.
  bool Refresh();
  // The list as it stands (a copy taken under the mutex).
  std::list<WindowInfo> List() const;

  // The filter for one window: fills info and returns true when it is listed.
  static bool IsShareable(HWND hwnd, WindowInfo* info);
  static void SetDwmAttributeFn(DwmAttributeFn fn);

 private:
  static BOOL CALLBACK EnumProc(HWND hwnd, LPARAM param);

  mutable std::mutex mLock;
  std::vector<WindowInfo> mScratch;
  std::list<WindowInfo> winList;
};

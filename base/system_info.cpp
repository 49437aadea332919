/*
 * Probes the system for display DPI, Windows version and Wine, and keeps the answers in
 * function-local statics. The DPI and version caches use 0 for "not known yet", so a failed probe
 * is tried again on the next call, while the Wine test runs once.
 */
#include "base/system_info.h"

#include <windows.h>

#include <atomic>

int QueryScreenDpi() {
  HDC dc = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
  ::DeleteDC(dc);
  return dpi;
}

int GetScreenDpi() {
  static std::atomic<int> cached{0};
  // Relaxed order is enough because the number stands alone; threads racing here at worst probe
  // twice.
  int dpi = cached.load(std::memory_order_relaxed);
  if (dpi > 0) return dpi;
  dpi = QueryScreenDpi();
  if (dpi > 0) cached.store(dpi, std::memory_order_relaxed);
  return dpi;
}

unsigned GetWindowsVersion() {
  static std::atomic<unsigned> cached{0};
  unsigned version = cached.load(std::memory_order_relaxed);
  if (version != 0) return version;
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) ntdll = ::LoadLibraryW(L"ntdll.dll");
  if (!ntdll) return 0;
  using GetVersionNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  auto getNumbers = reinterpret_cast<GetVersionNumbers>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
  if (!getNumbers) return 0;
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  getNumbers(&major, &minor, &build);
  // One byte for each part: major 6 and minor 3 give 0x0603, so versions compare as plain numbers.
  version = ((major & 0xFF) << 8) | (minor & 0xFF);
  if (version != 0) cached.store(version, std::memory_order_relaxed);
  return version;
}

bool RunsOnWine() {
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
}

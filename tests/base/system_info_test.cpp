#include "base/system_info.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(GetWindowsVersion, MatchesTheSystemsOwnReport) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(nullptr, rtlGetVersion);
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_EQ(0, rtlGetVersion(&info));
  unsigned expected = ((info.dwMajorVersion & 0xFF) << 8) | (info.dwMinorVersion & 0xFF);
  EXPECT_EQ(expected, GetWindowsVersion());
  EXPECT_EQ(expected, GetWindowsVersion());  // from the cache
  EXPECT_GE(expected >> 8, 5u);
}

TEST(GetScreenDpi, MatchesTheScreenDeviceContext) {
  HDC screen = ::GetDC(nullptr);
  ASSERT_NE(nullptr, screen);
  int expected = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  EXPECT_GT(expected, 0);
  EXPECT_EQ(expected, QueryScreenDpi());
  EXPECT_EQ(expected, GetScreenDpi());
  EXPECT_EQ(expected, GetScreenDpi());
}

}  // namespace

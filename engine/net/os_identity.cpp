#include "engine/net/os_identity.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/string_util.h"

bool OsVersionText(std::string* text) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
#pragma GCC diagnostic pop
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%d.%d.%d.%d", static_cast<int>(info.dwMajorVersion),
           static_cast<int>(info.dwMinorVersion), static_cast<int>(info.dwBuildNumber),
           static_cast<int>(info.dwPlatformId));
  *text = buffer;
  return true;
}

std::string OsProductNameUtf8() {
  wchar_t value[256] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                   L"ProductName", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  value[255] = 0;
  return nbase::WideToUtf8(std::wstring(value));
}

std::string UserNameUtf8() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size)) return std::string();
  return nbase::WideToUtf8(std::wstring(name));
}

// Entry point of the casting tests. The capture takes its Windows 8+ roads
// (desktop duplication first, PrintWindow for one window) only when the
// system says it is Windows 8 or later; Wine reports an older version unless
// told otherwise. So, under Wine, the executable asks for Windows 10 in its
// per-application Wine settings and, the first time, starts itself again so
// the setting applies. On Windows nothing of this happens.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// True when the setting had to be written now.
bool AskForWindows10() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring exe(path);
  exe = exe.substr(exe.find_last_of(L"\\/") + 1);
  const std::wstring key = L"Software\\Wine\\AppDefaults\\" + exe;
  wchar_t value[32] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", RRF_RT_REG_SZ, nullptr, value,
                   &size) == ERROR_SUCCESS &&
      std::wstring(value) == L"win10") {
    return false;
  }
  HKEY hkey;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const wchar_t win10[] = L"win10";
  RegSetValueExW(hkey, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(win10), sizeof(win10));
  RegCloseKey(hkey);
  return true;
}

int RunAgain() {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring command = GetCommandLineW();
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (UnderWine() && AskForWindows10()) return RunAgain();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

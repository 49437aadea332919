// The real program, started in this test's network namespace and prefix,
// comes up with its window and ends with 0 when the window is closed.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/app/shell/windows/shell_window_harness.h"

namespace {

std::wstring ProgramPath() {
  // The staged skin is <build>/skin/; the program is <build>/app/Vantalo.exe.
  std::wstring path = L"" VZ_SKIN_DIR;
  path.resize(path.size() - wcslen(L"skin/"));
  return path + L"app\\Vantalo.exe";
}

TEST(Program, StartsAndEndsOnClose) {
  std::wstring exe = ProgramPath();
  if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "program not built";
  }
  std::wstring commandLine = L"\"" + exe + L"\" --soft";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  HWND window = nullptr;
  bool shown = shell_test::WaitFor(
      [&] {
        window = FindWindowW(L"Vazedu", L"Vazedu");
        return window && IsWindowVisible(window);
      },
      60000);
  if (shown) PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  DWORD exitCode = 1;
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 2);
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_TRUE(shown);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waited);
  EXPECT_EQ(0u, exitCode);
}

}  // namespace

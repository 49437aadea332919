#include "app/shell/app_entry.h"

#include <cwctype>

#include "app/shell/app_globals.h"

const wchar_t kUpdateCheckUrl[] =
    L"https://update.vazedu.com:8502/zedizora/getversion?app_id=zuvezezar&apptype=windows";

std::wstring LanguageFolderFor(int32_t languageId) {
  switch (languageId) {
    case 1038: return L"lang\\Hungarian_Hungary";
    case 1041: return L"lang\\Japanese_Japan";
    case 1042: return L"lang\\Korean_Korea";
    case 2052: return L"lang\\zh_CN";
    default: return L"lang\\en_US";
  }
}

bool ChooseDongleMode(const wchar_t* commandLine, const std::wstring& modulePath,
                      const std::function<bool()>& dongleFound) {
  if (commandLine && wcsstr(commandLine, L"--service")) return true;
  if (commandLine && wcsstr(commandLine, L"--soft")) return false;
  size_t slash = modulePath.rfind(L'\\');
  if (slash != std::wstring::npos) {
    std::wstring file = modulePath.substr(slash + 1);
    for (wchar_t& c : file) c = static_cast<wchar_t>(std::towupper(c));
    if (file.find(L"SOFT") != std::wstring::npos) return false;
  }
  return dongleFound ? dongleFound() : false;
}

bool AnotherInstanceRunning(HANDLE* guard) {
  *guard = nullptr;
  HWND first = FindWindowW(nullptr, kMainWindowTitle);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kSingleInstanceEventName);
  if (!event) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // A null window (the first instance is still starting) makes both
    // calls fail quietly.
    ShowWindow(first, SW_SHOWNORMAL);
    SetForegroundWindow(first);
    CloseHandle(event);
    return true;
  }
  *guard = event;
  return false;
}

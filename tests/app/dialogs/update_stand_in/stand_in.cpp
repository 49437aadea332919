// Built as "update_stand_in.exe": stands in for the running program and for
// the new one in the update tests. It writes its process id to
// "<its own path>.started", then runs while a file "hold" lies in its
// folder (at most a minute) and ends.
#include <windows.h>

#include <string>

int main() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring path(self);
  const std::wstring marker = path + L".started";
  const HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const std::string pid = std::to_string(::GetCurrentProcessId());
    DWORD written = 0;
    ::WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    ::CloseHandle(file);
  }
  const std::wstring hold = path.substr(0, path.find_last_of(L'\\') + 1) + L"hold";
  for (int i = 0; i < 1200 && ::GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    ::Sleep(50);
  }
  return 0;
}

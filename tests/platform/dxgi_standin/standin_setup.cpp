#include "tests/platform/dxgi_standin/standin_setup.h"

#include <windows.h>

#include "tests/platform/dxgi_standin/standin_control.h"

namespace dxgi_standin {

bool Install(std::string* error) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    *error = "no system folder";
    return false;
  }
  // The build's folder, seen from Wine through its Z: drive.
  const std::string from = std::string("Z:") + VZ_DXGI_STANDIN_DIR;
  for (const wchar_t* name : {L"dxgi.dll", L"d3d11.dll"}) {
    const std::wstring source = std::wstring(from.begin(), from.end()) + L"/" + name;
    const std::wstring target = std::wstring(system, length) + L"\\" + name;
    // A test prefix is a copy of the template whose files are hard links to
    // the template's: a copy over the link would write the stand-in into the
    // template and every prefix made from it. A fresh file replaces the link.
    if (!DeleteFileW(target.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      *error = "removing " + std::string(target.begin(), target.end()) + " failed: " +
               std::to_string(GetLastError());
      return false;
    }
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
      *error = "copying " + std::string(source.begin(), source.end()) + " failed: " +
               std::to_string(GetLastError());
      return false;
    }
  }
  return true;
}

bool Loaded() {
  HMODULE dxgi = GetModuleHandleW(L"dxgi.dll");
  // Only the stand-in's dxgi.dll has Direct3D's entry point.
  return dxgi && GetProcAddress(dxgi, "D3D11CreateDevice");
}

standin::Status OwnStatus() {
  HANDLE file = CreateFileW(standin::StatusPath(standin::OwnProgramName()).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text(512, '\0');
  DWORD got = 0;
  if (!ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
  CloseHandle(file);
  text.resize(got);
  return standin::ParseStatus(text);
}

ControlFile::ControlFile(const std::string& text) { Set(text); }

ControlFile::~ControlFile() { DeleteFileW(standin::kControlPath); }

void ControlFile::Set(const std::string& text) {
  // Written whole under another name, then put in place: a reader sees the
  // old text or the new, never half of it.
  const std::wstring temporary = std::wstring(standin::kControlPath) + L".new";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(temporary.c_str(), standin::kControlPath, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace dxgi_standin

#include "tests/engine/net/codec/host_command.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace hostcmd {

namespace {

using UnixNameFn = char*(CDECL*)(const wchar_t*);
using DosNameFn = wchar_t*(CDECL*)(const char*);

template <typename Fn>
Fn WineExport(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

std::wstring DosPath(const std::string& unixPath) {
  auto toDos = WineExport<DosNameFn>("wine_get_dos_file_name");
  if (!toDos) return L"";
  wchar_t* dos = toDos(unixPath.c_str());
  if (!dos) return L"";
  std::wstring result(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return result;
}

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(dir + name + L"\\");
      } else {
        DeleteFileW((dir + name).c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

std::atomic<int> g_scratchCounter{0};

}  // namespace

std::string ToHostPath(const std::wstring& windowsPath) {
  auto toUnix = WineExport<UnixNameFn>("wine_get_unix_file_name");
  if (!toUnix) return "";
  std::wstring path = windowsPath;
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  char* unixName = toUnix(path.c_str());
  if (!unixName) return "";
  std::string result(unixName);
  HeapFree(GetProcessHeap(), 0, unixName);
  return result;
}

std::string ScratchDir::WideToNarrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

ScratchDir::ScratchDir() {
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n == 0 || n >= MAX_PATH) return;
  wchar_t name[64];
  swprintf(name, 64, L"vz-test-%lu-%lu-%d\\", GetCurrentProcessId(), GetTickCount(), ++g_scratchCounter);
  std::wstring path = std::wstring(temp) + name;
  if (CreateDirectoryW(path.c_str(), nullptr)) mPath = path;
}

ScratchDir::~ScratchDir() {
  if (!mPath.empty()) RemoveTree(mPath);
}

HostResult RunHostCommand(const std::string& command, int timeoutMs) {
  HostResult result;
  ScratchDir dir;
  if (!dir.Valid()) return result;
  std::string hostDir = ToHostPath(dir.Path());
  std::wstring shell = DosPath("/bin/sh");
  if (hostDir.empty() || shell.empty()) return result;

  std::string script = "(" + command + ") >'" + hostDir + "/out' 2>&1\n" + "echo $? >'" + hostDir +
                       "/status.tmp'\n" + "mv '" + hostDir + "/status.tmp' '" + hostDir + "/status'\n";
  if (!WriteBinaryFile(dir.File(L"run.sh"), script.data(), script.size())) return result;

  // Wine splits this line by Windows rules: double quotes, not single ones.
  std::string commandLine = "/bin/sh \"" + hostDir + "/run.sh\"";
  std::wstring wideLine(commandLine.begin(), commandLine.end());
  std::vector<wchar_t> line(wideLine.begin(), wideLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return result;
  }
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);

  std::string status;
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (ReadBinaryFile(dir.File(L"status"), &status)) break;
    Sleep(20);
  }
  if (status.empty()) return result;
  result.ran = true;
  result.exitCode = std::atoi(status.c_str());
  ReadBinaryFile(dir.File(L"out"), &result.output);
  return result;
}

bool WriteBinaryFile(const std::wstring& path, const void* data, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return ok && written == size;
}

bool ReadBinaryFile(const std::wstring& path, std::string* data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  data->clear();
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) data->append(buffer, read);
  CloseHandle(file);
  return true;
}

}  // namespace hostcmd

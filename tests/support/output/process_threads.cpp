#include "tests/support/output/process_threads.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>

namespace test {

namespace {

// The start address the system recorded for the thread; null when unknown.
void* StartAddressOf(DWORD threadId) {
  using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  constexpr int kThreadQuerySetWin32StartAddress = 9;
  static const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  if (!query) return nullptr;
  const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (!thread) return nullptr;
  void* start = nullptr;
  if (query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof(start), nullptr) != 0) {
    start = nullptr;
  }
  CloseHandle(thread);
  return start;
}

// "module+offset" of an address, "?+address" outside every module.
std::string DescribeAddress(const void* address) {
  HMODULE module = nullptr;
  char path[MAX_PATH] = "?";
  if (address && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    static_cast<const char*>(address), &module)) {
    GetModuleFileNameA(module, path, MAX_PATH);
  }
  const char* name = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '\\' || *c == '/') name = c + 1;
  }
  char line[MAX_PATH + 32];
  std::snprintf(line, sizeof(line), "%s+0x%llx", name,
                static_cast<unsigned long long>(static_cast<const char*>(address) -
                                                reinterpret_cast<const char*>(module)));
  return line;
}

// The values on a stopped thread's stack that point into this program's own
// image, nearest first: return addresses among them say what the thread runs
// even when it was started through the C runtime's thread wrapper.
std::string DescribeStackOf(HANDLE thread) {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return "";
  const bool got = GetThreadContext(thread, &context) != 0;
  ResumeThread(thread);
  if (!got) return "";
#ifdef _WIN64
  uintptr_t sp = context.Rsp;
#else
  uintptr_t sp = context.Esp;
#endif
  const auto* image = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(image);
  const uintptr_t end = begin + nt->OptionalHeader.SizeOfImage;
  std::string text;
  int found = 0;
  constexpr int kMostValues = 12;
  constexpr size_t kMostBytes = 64 * 1024;
  for (size_t read = 0; read < kMostBytes && found < kMostValues; read += sizeof(uintptr_t)) {
    uintptr_t value = 0;
    SIZE_T bytesRead = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(sp + read), &value,
                           sizeof(value), &bytesRead)) {
      break;
    }
    if (value < begin || value >= end) continue;
    text += " " + DescribeAddress(reinterpret_cast<const void*>(value));
    ++found;
  }
  return text;
}

// False when the system cannot list the threads.
bool ListThreads(std::vector<DWORD>* ids) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ids->push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return true;
}

}  // namespace

std::vector<DWORD> ProcessThreadIds() {
  std::vector<DWORD> ids;
  ListThreads(&ids);
  return ids;
}

int CountProcessThreads() {
  std::vector<DWORD> ids;
  return ListThreads(&ids) ? static_cast<int>(ids.size()) : -1;
}

std::string DescribeThreadsBesides(const std::vector<DWORD>& known) {
  std::string text;
  for (DWORD id : ProcessThreadIds()) {
    if (std::find(known.begin(), known.end(), id) != known.end()) continue;
    char head[48];
    std::snprintf(head, sizeof(head), "thread %lu started at ", static_cast<unsigned long>(id));
    text += head + DescribeAddress(StartAddressOf(id));
    const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id);
    if (thread) {
      text += ", stack:" + DescribeStackOf(thread);
      CloseHandle(thread);
    }
    text += "\n";
  }
  return text;
}

}  // namespace test

#include "tests/support/output/process_threads.h"

#include <tlhelp32.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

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

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Functions of this program's own image by their relative address, from the
// symbol table the build leaves in the file: sorted, empty when it has none.
using FunctionTable = std::vector<std::pair<uint32_t, std::string>>;
FunctionTable ReadFunctionTable() {
  FunctionTable table;
  wchar_t path[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return table;
  std::unique_ptr<FILE, FileCloser> file(_wfopen(path, L"rb"));
  if (!file) return table;
  auto read = [&](long at, void* to, size_t size) {
    return std::fseek(file.get(), at, SEEK_SET) == 0 && std::fread(to, 1, size, file.get()) == size;
  };
  const auto* image = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const IMAGE_FILE_HEADER& header = nt->FileHeader;
  if (header.PointerToSymbolTable == 0 || header.NumberOfSymbols == 0) return table;
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  constexpr size_t kSymbolSize = 18;  // IMAGE_SYMBOL, packed
  std::vector<unsigned char> symbols(static_cast<size_t>(header.NumberOfSymbols) * kSymbolSize);
  uint32_t stringsSize = 0;
  const long symbolsAt = static_cast<long>(header.PointerToSymbolTable);
  if (!read(symbolsAt, symbols.data(), symbols.size()) ||
      !read(symbolsAt + static_cast<long>(symbols.size()), &stringsSize, 4) || stringsSize < 4) {
    return table;
  }
  std::vector<char> strings(stringsSize + 1, '\0');
  if (!read(symbolsAt + static_cast<long>(symbols.size()), strings.data(), stringsSize)) return table;
  for (size_t i = 0; i < header.NumberOfSymbols; ++i) {
    const unsigned char* symbol = &symbols[i * kSymbolSize];
    uint32_t value;
    int16_t section;
    uint16_t type;
    std::memcpy(&value, symbol + 8, 4);
    std::memcpy(&section, symbol + 12, 2);
    std::memcpy(&type, symbol + 14, 2);
    const unsigned char auxiliary = symbol[17];
    const bool function = (type & 0x30) == 0x20;  // IMAGE_SYM_DTYPE_FUNCTION
    if (function && section > 0 && section <= header.NumberOfSections) {
      std::string name;
      uint32_t nameAt;
      std::memcpy(&nameAt, symbol, 4);
      if (nameAt == 0) {
        std::memcpy(&nameAt, symbol + 4, 4);
        if (nameAt < stringsSize) name = &strings[nameAt];
      } else {
        name.assign(reinterpret_cast<const char*>(symbol), strnlen(reinterpret_cast<const char*>(symbol), 8));
      }
      table.emplace_back(sections[section - 1].VirtualAddress + value, name);
    }
    i += auxiliary;
  }
  std::sort(table.begin(), table.end());
  return table;
}

// The function of this program's image that holds a relative address and
// the address's offset in it; null when the symbol table does not say.
const FunctionTable::value_type* FunctionAt(uintptr_t relative, uintptr_t* offset) {
  static const FunctionTable table = ReadFunctionTable();
  auto after = std::upper_bound(table.begin(), table.end(), relative,
                                [](uintptr_t at, const FunctionTable::value_type& f) { return at < f.first; });
  if (after == table.begin()) return nullptr;
  *offset = relative - (after - 1)->first;
  return &*(after - 1);
}

// "function+0xoffset" of a relative address of this program's image, the
// C++ name readable; empty when the symbol table does not say.
std::string DescribeFunctionAt(uintptr_t relative) {
  uintptr_t offset = 0;
  const FunctionTable::value_type* found = FunctionAt(relative, &offset);
  if (!found) return "";
  const char* mangled = found->second.c_str();
  if (std::strncmp(mangled, "__Z", 3) == 0) ++mangled;  // the 32-bit underscore
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  char text[32];
  std::snprintf(text, sizeof(text), "+0x%llx", static_cast<unsigned long long>(offset));
  return std::string(status == 0 && readable ? readable.get() : mangled) + text;
}

// "module+offset" of an address, "?+address" outside every module; in this
// program's own image also the function ("module+offset (function+offset)").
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
  const uintptr_t relative = static_cast<uintptr_t>(static_cast<const char*>(address) -
                                                   reinterpret_cast<const char*>(module));
  std::snprintf(line, sizeof(line), "%s+0x%llx", name, static_cast<unsigned long long>(relative));
  std::string text = line;
  if (module && module == GetModuleHandleW(nullptr)) {
    const std::string function = DescribeFunctionAt(relative);
    if (!function.empty()) text += " (" + function + ")";
  }
  return text;
}

// True when an address lies in an executable section of a loaded module
// (*module then holds it) and, in this program's own image, not where a
// function begins (a pointer to a function kept on the stack).
bool InModuleCode(uintptr_t address, HMODULE* module) {
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<const char*>(address), module) ||
      !*module) {
    return false;
  }
  const auto* base = reinterpret_cast<const char*>(*module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const uintptr_t relative = address - reinterpret_cast<uintptr_t>(base);
  if (*module == GetModuleHandleW(nullptr)) {
    uintptr_t offset = 1;
    FunctionAt(relative, &offset);
    if (offset == 0) return false;
  }
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (relative >= section->VirtualAddress &&
        relative < section->VirtualAddress + section->Misc.VirtualSize) {
      return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
    }
  }
  return false;
}

// Where a stopped thread stands and the values on its stack that point into
// code, nearest first: return addresses among them say what the thread runs
// even when it was started through the C runtime's thread wrapper. Those of
// the system's modules are kept too: a thread held inside a system call
// shows which, where only this program's values would show a stale frame
// of an earlier call.
std::string DescribeStackOf(HANDLE thread) {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return "";
  const bool got = GetThreadContext(thread, &context) != 0;
  ResumeThread(thread);
  if (!got) return "";
#ifdef _WIN64
  const uintptr_t sp = context.Rsp;
  const uintptr_t ip = context.Rip;
#else
  const uintptr_t sp = context.Esp;
  const uintptr_t ip = context.Eip;
#endif
  std::string text = "\n    at " + DescribeAddress(reinterpret_cast<const void*>(ip));
  const HMODULE self = GetModuleHandleW(nullptr);
  int ours = 0;
  int theirs = 0;
  constexpr int kMostOurs = 12;
  constexpr int kMostTheirs = 12;
  constexpr size_t kMostBytes = 64 * 1024;
  for (size_t read = 0; read < kMostBytes && ours < kMostOurs; read += sizeof(uintptr_t)) {
    uintptr_t value = 0;
    SIZE_T bytesRead = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(sp + read), &value,
                           sizeof(value), &bytesRead)) {
      break;
    }
    HMODULE module = nullptr;
    if (!InModuleCode(value, &module)) continue;
    if (module == self) {
      ++ours;
    } else if (++theirs > kMostTheirs) {
      continue;
    }
    text += "\n    " + DescribeAddress(reinterpret_cast<const void*>(value));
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

void DescribeThreadsBesides(const std::vector<DWORD>& known,
                            const std::function<void(const std::string&)>& part) {
  for (DWORD id : ProcessThreadIds()) {
    if (std::find(known.begin(), known.end(), id) != known.end()) continue;
    char head[48];
    std::snprintf(head, sizeof(head), "thread %lu started at ", static_cast<unsigned long>(id));
    part(head + DescribeAddress(StartAddressOf(id)));
    const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id);
    if (thread) {
      part(", stack:" + DescribeStackOf(thread));
      CloseHandle(thread);
    }
    part("\n");
  }
}

std::string DescribeThreadsBesides(const std::vector<DWORD>& known) {
  std::string text;
  DescribeThreadsBesides(known, [&](const std::string& part) { text += part; });
  return text;
}

}  // namespace test

#include "tests/ui/core/render/gdiplus_import.h"

#include <windows.h>

#include <cstring>

namespace ui {
namespace test {
namespace {

// The import table slot of |function| of gdiplus.dll in the executable, or
// null.
void** ImportSlot(const char* function) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return nullptr;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "gdiplus.dll") != 0) continue;
    if (import->OriginalFirstThunk == 0) return nullptr;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

}  // namespace

void* SwapGdiplusImport(const char* function, void* replacement) {
  void** slot = ImportSlot(function);
  if (!slot) return nullptr;
  DWORD protection = 0;
  if (!::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection)) return nullptr;
  void* previous = *slot;
  *slot = replacement;
  ::VirtualProtect(slot, sizeof(void*), protection, &protection);
  return previous;
}

}  // namespace test
}  // namespace ui

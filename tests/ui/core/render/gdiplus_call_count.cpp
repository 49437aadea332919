#include "tests/ui/core/render/gdiplus_call_count.h"

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include <cstring>
#include <type_traits>

namespace ui {
namespace test {
namespace {

using MeasureString = decltype(&Gdiplus::DllExports::GdipMeasureString);
using CloneStringFormat = decltype(&Gdiplus::DllExports::GdipCloneStringFormat);

MeasureString g_measure = nullptr;
CloneStringFormat g_clone = nullptr;
int g_measures = 0;
int g_copies = 0;

Gdiplus::GpStatus WINGDIPAPI CountedMeasure(Gdiplus::GpGraphics* graphics, const WCHAR* string, INT length,
                                            const Gdiplus::GpFont* font, const Gdiplus::RectF* layout,
                                            const Gdiplus::GpStringFormat* format, Gdiplus::RectF* bounds,
                                            INT* fitted, INT* lines) {
  ++g_measures;
  return g_measure(graphics, string, length, font, layout, format, bounds, fitted, lines);
}

Gdiplus::GpStatus WINGDIPAPI CountedClone(const Gdiplus::GpStringFormat* format, Gdiplus::GpStringFormat** copy) {
  ++g_copies;
  return g_clone(format, copy);
}

static_assert(std::is_same_v<decltype(&CountedMeasure), MeasureString>);
static_assert(std::is_same_v<decltype(&CountedClone), CloneStringFormat>);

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

// Puts |value| in |slot| and gives what was there.
void* Swap(void** slot, void* value) {
  DWORD protection = 0;
  if (!::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection)) return nullptr;
  void* previous = *slot;
  *slot = value;
  ::VirtualProtect(slot, sizeof(void*), protection, &protection);
  return previous;
}

}  // namespace

GdiplusCallCount::GdiplusCallCount() {
  void** measure = ImportSlot("GdipMeasureString");
  void** clone = ImportSlot("GdipCloneStringFormat");
  if (!measure || !clone || g_measure) return;
  g_measure = reinterpret_cast<MeasureString>(Swap(measure, reinterpret_cast<void*>(&CountedMeasure)));
  g_clone = reinterpret_cast<CloneStringFormat>(Swap(clone, reinterpret_cast<void*>(&CountedClone)));
  mHooked = g_measure && g_clone;
  Restart();
}

GdiplusCallCount::~GdiplusCallCount() {
  if (!mHooked) return;
  Swap(ImportSlot("GdipMeasureString"), reinterpret_cast<void*>(g_measure));
  Swap(ImportSlot("GdipCloneStringFormat"), reinterpret_cast<void*>(g_clone));
  g_measure = nullptr;
  g_clone = nullptr;
}

int GdiplusCallCount::Measures() const { return g_measures; }
int GdiplusCallCount::FormatCopies() const { return g_copies; }

void GdiplusCallCount::Restart() {
  g_measures = 0;
  g_copies = 0;
}

}  // namespace test
}  // namespace ui

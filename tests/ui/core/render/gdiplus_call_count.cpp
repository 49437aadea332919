#include "tests/ui/core/render/gdiplus_call_count.h"

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include <type_traits>

#include "tests/ui/core/render/gdiplus_import.h"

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

}  // namespace

GdiplusCallCount::GdiplusCallCount() {
  if (g_measure) return;
  g_measure = reinterpret_cast<MeasureString>(
      SwapGdiplusImport("GdipMeasureString", reinterpret_cast<void*>(&CountedMeasure)));
  g_clone = reinterpret_cast<CloneStringFormat>(
      SwapGdiplusImport("GdipCloneStringFormat", reinterpret_cast<void*>(&CountedClone)));
  mHooked = g_measure && g_clone;
  if (!mHooked) {
    if (g_measure) SwapGdiplusImport("GdipMeasureString", reinterpret_cast<void*>(g_measure));
    if (g_clone) SwapGdiplusImport("GdipCloneStringFormat", reinterpret_cast<void*>(g_clone));
    g_measure = nullptr;
    g_clone = nullptr;
  }
  Restart();
}

GdiplusCallCount::~GdiplusCallCount() {
  if (!mHooked) return;
  SwapGdiplusImport("GdipMeasureString", reinterpret_cast<void*>(g_measure));
  SwapGdiplusImport("GdipCloneStringFormat", reinterpret_cast<void*>(g_clone));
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

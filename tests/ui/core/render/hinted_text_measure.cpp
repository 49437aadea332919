#include "tests/ui/core/render/hinted_text_measure.h"

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include <type_traits>

#include "tests/ui/core/render/gdiplus_import.h"

namespace ui {
namespace test {
namespace {

using MeasureStringFunction = decltype(&Gdiplus::DllExports::GdipMeasureString);

MeasureStringFunction g_unhintedMeasure = nullptr;

bool IsGridFitted(Gdiplus::GpGraphics* graphics) {
  Gdiplus::TextRenderingHint hint = Gdiplus::TextRenderingHintSystemDefault;
  Gdiplus::DllExports::GdipGetTextRenderingHint(graphics, &hint);
  return hint != Gdiplus::TextRenderingHintAntiAlias && hint != Gdiplus::TextRenderingHintSingleBitPerPixel;
}

Gdiplus::GpStatus WINGDIPAPI MeasureAsWindows(Gdiplus::GpGraphics* graphics, const WCHAR* string, INT length,
                                              const Gdiplus::GpFont* font, const Gdiplus::RectF* layout,
                                              const Gdiplus::GpStringFormat* format, Gdiplus::RectF* bounds,
                                              INT* fitted, INT* lines) {
  if (!IsGridFitted(graphics)) return g_unhintedMeasure(graphics, string, length, font, layout, format, bounds, fitted, lines);
  // The text in a layout box narrower by the widening, its bounds widened
  // back: lines break where the wider glyphs would break them.
  Gdiplus::RectF narrower = *layout;
  if (narrower.Width > 0) narrower.Width /= HintedTextMeasure::kGridFitWidening;
  const Gdiplus::GpStatus status = g_unhintedMeasure(graphics, string, length, font, &narrower, format, bounds, fitted, lines);
  if (status == Gdiplus::Ok) bounds->Width *= HintedTextMeasure::kGridFitWidening;
  return status;
}

static_assert(std::is_same_v<decltype(&MeasureAsWindows), MeasureStringFunction>);

}  // namespace

HintedTextMeasure::HintedTextMeasure() {
  if (g_unhintedMeasure) return;
  g_unhintedMeasure = reinterpret_cast<MeasureStringFunction>(
      SwapGdiplusImport("GdipMeasureString", reinterpret_cast<void*>(&MeasureAsWindows)));
  mHooked = g_unhintedMeasure != nullptr;
}

HintedTextMeasure::~HintedTextMeasure() {
  if (!mHooked) return;
  SwapGdiplusImport("GdipMeasureString", reinterpret_cast<void*>(g_unhintedMeasure));
  g_unhintedMeasure = nullptr;
}

}  // namespace test
}  // namespace ui

// Text drawing and measuring of the render context.
#include "ui/core/gdiplus_api.h"
#include "ui/core/gdiplus_font.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context_gdiplus.h"

namespace ui {
namespace {

// A copy of the shared generic typographic format (never changed itself).
void CopyGenericTypographic(ScopedStringFormat* format) {
  Gdiplus::GpStringFormat* generic = nullptr;
  if (gdip::GdipStringFormatGetGenericTypographic(&generic) == Gdiplus::Ok && generic)
    gdip::GdipCloneStringFormat(generic, format->out());
}

const wchar_t kShiftedFace[] = L"\u65B0\u5B8B\u4F53";  // a face drawn 1 pixel high
const wchar_t kSingleLineProbe[] = L"\u6D4B\u8BD5";     // two CJK characters

}  // namespace

void RenderContext_GdiPlus::DrawText(const RECT& rect, const std::wstring& text, uint32_t argb,
                                     const std::wstring& fontId, UINT style, uint8_t fade,
                                     bool lineLimit) {
  if (text.empty()) return;
  ScopedGraphics graphics;
  CreateGraphics(mDC, &graphics);
  if (!graphics) return;
  FontInfo* info = nullptr;
  GdiplusFontPtr font = CreateGdiplusFont(fontId, mDC, &info);
  if (!font) return;
  Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rect.left),
                        static_cast<Gdiplus::REAL>(rect.top),
                        static_cast<Gdiplus::REAL>(rect.right - rect.left),
                        static_cast<Gdiplus::REAL>(rect.bottom - rect.top));

  uint32_t alpha = static_cast<uint32_t>((argb >> 24) / 255.0 * fade) & 0xFF;
  if (alpha == 255) alpha = 254;
  ScopedSolidBrush brush;
  gdip::GdipCreateSolidFill((alpha << 24) | (argb & 0x00FFFFFF), brush.out());
  ScopedStringFormat format;
  CopyGenericTypographic(&format);
  if (!brush.get() || !format.get()) return;

  int flags = 0;
  if (style & DT_NOCLIP) flags |= Gdiplus::StringFormatFlagsNoClip;
  if (style & DT_SINGLELINE) flags |= Gdiplus::StringFormatFlagsNoWrap;
  if (lineLimit) flags |= Gdiplus::StringFormatFlagsLineLimit;
  gdip::GdipSetStringFormatFlags(format.get(), flags);
  if (style & DT_END_ELLIPSIS)
    gdip::GdipSetStringFormatTrimming(format.get(), Gdiplus::StringTrimmingEllipsisCharacter);

  Gdiplus::StringAlignment horizontal = Gdiplus::StringAlignmentNear;
  if (style & DT_CENTER) {
    horizontal = Gdiplus::StringAlignmentCenter;
  } else if (style & DT_RIGHT) {
    horizontal = Gdiplus::StringAlignmentFar;
  }
  gdip::GdipSetStringFormatAlign(format.get(), horizontal);

  Gdiplus::StringAlignment vertical = Gdiplus::StringAlignmentNear;
  if (style & DT_VCENTER) {
    vertical = Gdiplus::StringAlignmentCenter;
    if (info && info->faceName == kShiftedFace && layout.Height >= info->size + 2)
      layout.Y += 1;
  } else if (style & DT_BOTTOM) {
    vertical = Gdiplus::StringAlignmentFar;
  }
  gdip::GdipSetStringFormatLineAlign(format.get(), vertical);

  gdip::GdipSetTextRenderingHint(graphics.get(), Gdiplus::TextRenderingHintAntiAlias);
  gdip::GdipDrawString(graphics.get(), text.c_str(), static_cast<INT>(text.size()), font.get(),
                       &layout, format.get(), brush.get());
}

RECT RenderContext_GdiPlus::MeasureText(const std::wstring& text, const std::wstring& fontId,
                                        UINT style, int width) {
  RECT result = {0, 0, 0, 0};
  ScopedGraphics graphics;
  CreateGraphics(mDC, &graphics);
  if (!graphics) return result;
  GdiplusFontPtr font = CreateGdiplusFont(fontId, mDC);
  ScopedStringFormat format;
  CopyGenericTypographic(&format);
  if (!font || !format.get()) return result;
  gdip::GdipSetStringFormatFlags(format.get(),
                                 (style & DT_SINGLELINE) ? Gdiplus::StringFormatFlagsNoWrap : 0);

  auto measure = [&](const wchar_t* string, INT length, const Gdiplus::RectF& layout) {
    Gdiplus::RectF bounds(0, 0, 0, 0);
    gdip::GdipMeasureString(graphics.get(), string, length, font.get(), &layout, format.get(),
                            &bounds, nullptr, nullptr);
    return bounds;
  };

  Gdiplus::RectF layout(0, 0, 0, 0);
  if (width != -1) {
    Gdiplus::REAL height = 0;
    if (style & DT_SINGLELINE) height = measure(kSingleLineProbe, 2, Gdiplus::RectF(0, 0, 0, 0)).Height;
    layout = Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), height);
  }
  const Gdiplus::RectF box = measure(text.c_str(), static_cast<INT>(text.size()), layout);
  result.left = static_cast<LONG>(box.X);
  result.top = static_cast<LONG>(box.Y);
  result.right = static_cast<LONG>(box.X + box.Width + 1);
  result.bottom = static_cast<LONG>(box.Y + box.Height + 1);
  return result;
}

}  // namespace ui

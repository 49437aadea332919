#include "ui/core/gdiplus_font.h"

#include "ui/core/gdiplus_api.h"
#include "ui/core/global_resources.h"

namespace ui {
namespace {

Gdiplus::GpFont* FromMemoryFamily(Gdiplus::GpFontFamily* family, const LOGFONTW& lf,
                                  const FontInfo& info) {
  int style = 0;
  if (info.bold) style |= Gdiplus::FontStyleBold;
  if (info.italic) style |= Gdiplus::FontStyleItalic;
  if (info.underline) style |= Gdiplus::FontStyleUnderline;
  if (lf.lfStrikeOut) style |= Gdiplus::FontStyleStrikeout;
  Gdiplus::GpFont* font = nullptr;
  const Gdiplus::REAL size = static_cast<Gdiplus::REAL>(-lf.lfHeight);
  if (gdip::GdipCreateFont(family, size, style, Gdiplus::UnitPixel, &font) != Gdiplus::Ok)
    return nullptr;
  return font;
}

// The family of the last memory font whose name equals face exactly.
Gdiplus::GpFontFamily* FindMemoryFamily(const wchar_t* face) {
  Gdiplus::GpFontFamily* found = nullptr;
  for (const MemoryFont& memoryFont : GlobalResources::GetMemoryFonts()) {
    if (memoryFont.family && memoryFont.familyName == face) found = memoryFont.family;
  }
  return found;
}

void FillTextMetrics(FontInfo* info, HDC dc) {
  if (info->tm.tmHeight != 0 || !dc) return;
  HGDIOBJ previous = ::SelectObject(dc, info->hFont);
  ::GetTextMetricsW(dc, &info->tm);
  ::SelectObject(dc, previous);
}

}  // namespace

void GdiplusFontDeleter::operator()(Gdiplus::GpFont* font) const {
  if (font) gdip::GdipDeleteFont(font);
}

GdiplusFontPtr CreateGdiplusFont(const std::wstring& fontId, HDC dc, FontInfo** usedInfo) {
  FontInfo* info = GlobalResources::GetFontInfo(fontId);
  // An id the table does not know draws in the default font rather than in
  // whatever the DC happens to hold.
  if (!info && !fontId.empty()) info = GlobalResources::GetFontInfo(std::wstring());
  if (usedInfo) *usedInfo = info;

  LOGFONTW lf = {};
  const bool haveLogFont =
      info && info->hFont && ::GetObjectW(info->hFont, sizeof(lf), &lf) == sizeof(lf);

  if (g_privateFontMode == 1 && haveLogFont) {
    FillTextMetrics(info, dc);
    if (Gdiplus::GpFontFamily* family = FindMemoryFamily(lf.lfFaceName)) {
      if (Gdiplus::GpFont* font = FromMemoryFamily(family, lf, *info)) return GdiplusFontPtr(font);
    }
    // No memory font of that face (the skin font failed to load, or the
    // layout names another face): use the GDI font instead of drawing nothing.
  }

  Gdiplus::GpFont* font = nullptr;
  if (info && info->hFont) {
    LOGFONTA lfa = {};
    if (::GetObjectA(info->hFont, sizeof(lfa), &lfa) == sizeof(lfa) &&
        gdip::GdipCreateFontFromLogfontA(dc, &lfa, &font) == Gdiplus::Ok) {
      return GdiplusFontPtr(font);
    }
  }
  font = nullptr;
  if (dc && gdip::GdipCreateFontFromDC(dc, &font) == Gdiplus::Ok) return GdiplusFontPtr(font);

  // Last resort: the face is unknown to GDI+ (a system face this machine
  // lacks) but a memory font exists.
  const std::vector<MemoryFont>& memoryFonts = GlobalResources::GetMemoryFonts();
  if (!memoryFonts.empty() && memoryFonts.back().family) {
    LOGFONTW fallback = lf;
    if (!haveLogFont) fallback.lfHeight = info ? -info->size : -12;
    FontInfo plain;
    if (info) {
      plain.bold = info->bold;
      plain.italic = info->italic;
      plain.underline = info->underline;
    }
    font = FromMemoryFamily(memoryFonts.back().family, fallback, plain);
    if (font) return GdiplusFontPtr(font);
  }
  return GdiplusFontPtr();
}

}  // namespace ui

// GDI+ fonts for the render context's text, made from the global font table.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace Gdiplus {
class GpFont;
}

namespace ui {

struct FontInfo;

struct GdiplusFontDeleter {
  void operator()(Gdiplus::GpFont* font) const;
};
using GdiplusFontPtr = std::unique_ptr<Gdiplus::GpFont, GdiplusFontDeleter>;

// The GDI+ font of a font id (empty: the default font; an unknown id also
// falls back to the default font). In private-font mode it is made from the
// memory font whose family equals the face; when none does, or outside that
// mode, from the GDI font; then from the DC's font; and at last from the most
// recent memory font, so that text never silently disappears while any font
// can be made. usedInfo (optional) receives the font record used, or null.
GdiplusFontPtr CreateGdiplusFont(const std::wstring& fontId, HDC dc, FontInfo** usedInfo = nullptr);

}  // namespace ui

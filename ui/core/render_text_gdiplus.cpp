// Text drawing and measuring of the render context.
//
// Characters the text's font lacks are drawn with a system face that has
// them (font fallback, font_fallback.h): a single line is laid out run by
// run on one baseline; a text of several lines, which GDI+ wraps itself, is
// drawn whole in a system face that has all of its characters.
#include <algorithm>
#include <vector>

#include "ui/core/font_fallback.h"
#include "ui/core/gdiplus_api.h"
#include "ui/core/gdiplus_font.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context_gdiplus.h"

namespace ui {
namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A copy of the shared generic typographic format (never changed itself).
void CopyGenericTypographic(ScopedStringFormat* format) {
  Gdiplus::GpStringFormat* generic = nullptr;
  if (gdip::GdipStringFormatGetGenericTypographic(&generic) == Gdiplus::Ok && generic)
    gdip::GdipCloneStringFormat(generic, format->out());
}

const wchar_t kShiftedFace[] = L"\u65B0\u5B8B\u4F53";  // a face drawn 1 pixel high
const wchar_t kSingleLineProbe[] = L"\u6D4B\u8BD5";     // two CJK characters
const wchar_t kEllipsis[] = L"\u2026";

using ScopedFontFamily =
    ScopedGdiplus<Gdiplus::GpFontFamily, Gdiplus::GpFontFamily, gdip::GdipDeleteFontFamily>;

// A font of system face |face| with the size, style and unit of |like|;
// null when the face cannot be made.
GdiplusFontPtr FontLike(Gdiplus::GpFont* like, const std::wstring& face) {
  ScopedFontFamily family;
  if (gdip::GdipCreateFontFamilyFromName(face.c_str(), nullptr, family.out()) != Gdiplus::Ok || !family)
    return GdiplusFontPtr();
  Gdiplus::REAL size = 0;
  INT style = 0;
  Gdiplus::Unit unit = Gdiplus::UnitPixel;
  gdip::GdipGetFontSize(like, &size);
  gdip::GdipGetFontStyle(like, &style);
  gdip::GdipGetFontUnit(like, &unit);
  Gdiplus::GpFont* font = nullptr;
  if (gdip::GdipCreateFont(family.get(), size, style, unit, &font) != Gdiplus::Ok) return GdiplusFontPtr();
  return GdiplusFontPtr(font);
}

// Ascent and descent of a font in its size's units (pixels here).
void LineMetrics(Gdiplus::GpFont* font, Gdiplus::REAL* ascent, Gdiplus::REAL* descent) {
  *ascent = 0;
  *descent = 0;
  ScopedFontFamily family;
  Gdiplus::REAL size = 0;
  INT style = 0;
  UINT16 em = 0, up = 0, down = 0;
  if (gdip::GdipGetFamily(font, family.out()) != Gdiplus::Ok || !family) return;
  gdip::GdipGetFontSize(font, &size);
  gdip::GdipGetFontStyle(font, &style);
  gdip::GdipGetEmHeight(family.get(), style, &em);
  gdip::GdipGetCellAscent(family.get(), style, &up);
  gdip::GdipGetCellDescent(family.get(), style, &down);
  if (em == 0) return;
  *ascent = size * up / em;
  *descent = size * down / em;
}

bool HasSurrogate(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return IsHighSurrogate(c); });
}

// Glyphs by index, their advances the font's own.
constexpr INT kGlyphIndices = Gdiplus::DriverStringOptionsRealizedAdvance;

// One run of a single line, with its own font.
struct LineRun {
  GdiplusFontPtr ownFont;            // null: the text's font
  Gdiplus::GpFont* font = nullptr;   // the font it is drawn with
  std::wstring text;
  // Non-empty: the run is drawn by these glyphs, one per code point (a
  // renderer that looks characters up unit by unit would draw a surrogate
  // pair as two missing glyphs).
  std::vector<UINT16> glyphs;
  std::wstring face;  // of a run drawn by glyphs
  Gdiplus::REAL width = 0;
  Gdiplus::REAL ascent = 0;
  Gdiplus::REAL descent = 0;
};

// A single line cut into runs by the faces that have its characters.
class RunLine {
 public:
  // |ellipsisFace|: the face the ellipsis is drawn with ("" for the text's).
  RunLine(HDC dc, Gdiplus::GpGraphics* graphics, Gdiplus::GpFont* font, const std::wstring& text,
          const std::vector<FontRun>& runs, const std::wstring& ellipsisFace)
      : mDC(dc), mGraphics(graphics) {
    CopyGenericTypographic(&mFormat);
    if (mFormat.get()) {
      gdip::GdipSetStringFormatFlags(mFormat.get(), Gdiplus::StringFormatFlagsNoWrap |
                                                        Gdiplus::StringFormatFlagsNoClip |
                                                        Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    }
    for (const FontRun& piece : runs) {
      LineRun run;
      if (!piece.face.empty()) run.ownFont = FontLike(font, piece.face);
      run.font = run.ownFont ? run.ownFont.get() : font;
      run.text = text.substr(piece.start, piece.length);
      if (run.ownFont && HasSurrogate(run.text)) {
        run.face = piece.face;
        run.glyphs = FontFallback::GlyphsOf(dc, run.face, run.text);
      }
      Measure(&run);
      mRuns.push_back(std::move(run));
    }
    if (!ellipsisFace.empty()) mEllipsisFont = FontLike(font, ellipsisFace);
    mEllipsis.font = mEllipsisFont ? mEllipsisFont.get() : font;
    mEllipsis.text = kEllipsis;
    Measure(&mEllipsis);
  }

  bool ok() const { return mFormat.get() != nullptr; }

  Gdiplus::REAL Width() const {
    Gdiplus::REAL width = 0;
    for (const LineRun& run : mRuns) width += run.width;
    return width;
  }
  Gdiplus::REAL Ascent() const {
    Gdiplus::REAL ascent = 0;
    for (const LineRun& run : mRuns) ascent = std::max(ascent, run.ascent);
    return ascent;
  }
  Gdiplus::REAL Height() const {
    Gdiplus::REAL descent = 0;
    for (const LineRun& run : mRuns) descent = std::max(descent, run.descent);
    return Ascent() + descent;
  }

  // Drops characters from the end until the line and an ellipsis fit; a
  // surrogate pair goes as one character, and the spaces before the
  // ellipsis go with it.
  void TrimTo(Gdiplus::REAL width) {
    if (Width() <= width) return;
    auto dropLast = [this] {
      LineRun& last = mRuns.back();
      size_t cut = last.text.size() - 1;
      if (cut > 0 && IsLowSurrogate(last.text[cut]) && IsHighSurrogate(last.text[cut - 1])) --cut;
      if (cut == 0) {
        mRuns.pop_back();
        return;
      }
      last.text.erase(cut);
      if (!last.glyphs.empty()) last.glyphs = FontFallback::GlyphsOf(mDC, last.face, last.text);
      Measure(&last);
    };
    while (!mRuns.empty() && Width() + mEllipsis.width > width) dropLast();
    while (!mRuns.empty() && !mRuns.back().text.empty() && mRuns.back().text.back() == L' ') dropLast();
    LineRun ellipsis;
    ellipsis.font = mEllipsis.font;
    ellipsis.text = mEllipsis.text;
    ellipsis.width = mEllipsis.width;
    ellipsis.ascent = mEllipsis.ascent;
    ellipsis.descent = mEllipsis.descent;
    mRuns.push_back(std::move(ellipsis));
  }

  void Draw(Gdiplus::REAL x, Gdiplus::REAL top, Gdiplus::GpBrush* brush) {
    const Gdiplus::REAL baseline = top + Ascent();
    for (const LineRun& run : mRuns) {
      if (!run.glyphs.empty()) {
        const Gdiplus::PointF origin(x, baseline);
        gdip::GdipDrawDriverString(mGraphics, run.glyphs.data(), static_cast<INT>(run.glyphs.size()), run.font,
                                   brush, &origin, kGlyphIndices, nullptr);
      } else {
        Gdiplus::RectF where(x, baseline - run.ascent, run.width + run.ascent, run.ascent + run.descent);
        gdip::GdipDrawString(mGraphics, run.text.c_str(), static_cast<INT>(run.text.size()), run.font, &where,
                             mFormat.get(), brush);
      }
      x += run.width;
    }
  }

 private:
  void Measure(LineRun* run) {
    LineMetrics(run->font, &run->ascent, &run->descent);
    Gdiplus::RectF layout(0, 0, 0, 0);
    Gdiplus::RectF bounds(0, 0, 0, 0);
    run->width = 0;
    if (!run->glyphs.empty()) {
      run->width = GlyphsWidth(*run);
      return;
    }
    if (!run->text.empty() && mFormat.get() &&
        gdip::GdipMeasureString(mGraphics, run->text.c_str(), static_cast<INT>(run->text.size()), run->font,
                                &layout, mFormat.get(), &bounds, nullptr, nullptr) == Gdiplus::Ok) {
      run->width = bounds.Width;
    }
  }

  // The glyphs' advances by GDI, in the face and size GDI+ draws them with:
  // Wine's GDI+ measures a glyph run narrower than it draws it (the next
  // letter then lands on an emoji).
  Gdiplus::REAL GlyphsWidth(const LineRun& run) const {
    LOGFONTW lf = {};
    if (gdip::GdipGetLogFontW(run.font, mGraphics, &lf) != Gdiplus::Ok) return 0;
    HFONT font = ::CreateFontIndirectW(&lf);
    if (!font) return 0;
    const HGDIOBJ previous = ::SelectObject(mDC, font);
    SIZE size = {};
    std::vector<WORD> indices(run.glyphs.begin(), run.glyphs.end());
    const BOOL ok = ::GetTextExtentPointI(mDC, indices.data(), static_cast<int>(indices.size()), &size);
    ::SelectObject(mDC, previous);
    ::DeleteObject(font);
    return ok ? static_cast<Gdiplus::REAL>(size.cx) : 0;
  }

  HDC mDC;
  Gdiplus::GpGraphics* mGraphics;
  ScopedStringFormat mFormat;
  std::vector<LineRun> mRuns;
  GdiplusFontPtr mEllipsisFont;  // null: the text's font has the ellipsis
  LineRun mEllipsis;
};

// The runs of a text in the font of |info| (one run of face "" when the
// font has every character).
std::vector<FontRun> RunsOf(HDC dc, const FontInfo* info, const std::wstring& text) {
  return FontFallback::SplitByCoverage(dc, info ? info->hFont : nullptr, text);
}

bool HasFallback(const std::vector<FontRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const FontRun& r) { return !r.face.empty(); });
}

// The face a cut line's ellipsis is drawn with.
std::wstring EllipsisFace(HDC dc, const FontInfo* info) {
  const std::vector<FontRun> runs = RunsOf(dc, info, kEllipsis);
  return runs.empty() ? std::wstring() : runs[0].face;
}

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
  gdip::GdipSetTextRenderingHint(graphics.get(), Gdiplus::TextRenderingHintAntiAlias);

  const std::vector<FontRun> runs = RunsOf(mDC, info, text);
  GdiplusFontPtr covering;
  // A single line is laid out run by run when it has several faces, and
  // when it must end with an ellipsis: not every GDI+ draws one.
  const bool singleLine = (style & DT_SINGLELINE) != 0;
  if (singleLine && (HasFallback(runs) || (style & DT_END_ELLIPSIS))) {
    RunLine line(mDC, graphics.get(), font.get(), text, runs, EllipsisFace(mDC, info));
    const bool needed = HasFallback(runs) || line.Width() > layout.Width + 0.5f;
    if (line.ok() && needed) {
      if (style & DT_END_ELLIPSIS) line.TrimTo(layout.Width);
      Gdiplus::REAL x = layout.X;
      if (style & DT_CENTER) {
        x += (layout.Width - line.Width()) / 2;
      } else if (style & DT_RIGHT) {
        x += layout.Width - line.Width();
      }
      Gdiplus::REAL top = layout.Y;
      if (style & DT_VCENTER) {
        top += (layout.Height - line.Height()) / 2;
      } else if (style & DT_BOTTOM) {
        top += layout.Height - line.Height();
      }
      if (!(style & DT_NOCLIP)) gdip::GdipSetClipRect(graphics.get(), layout.X, layout.Y, layout.Width,
                                                      layout.Height, Gdiplus::CombineModeReplace);
      line.Draw(x, top, brush.get());
      return;
    }
  } else if (!singleLine && HasFallback(runs)) {
    // GDI+ wraps the lines: the whole text in one face that has it all.
    const std::wstring face = FontFallback::FaceCoveringAll(mDC, text);
    if (!face.empty()) covering = FontLike(font.get(), face);
  }
  Gdiplus::GpFont* drawFont = covering ? covering.get() : font.get();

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

  gdip::GdipDrawString(graphics.get(), text.c_str(), static_cast<INT>(text.size()), drawFont,
                       &layout, format.get(), brush.get());
}

RECT RenderContext_GdiPlus::MeasureText(const std::wstring& text, const std::wstring& fontId,
                                        UINT style, int width) {
  RECT result = {0, 0, 0, 0};
  ScopedGraphics graphics;
  CreateGraphics(mDC, &graphics);
  if (!graphics) return result;
  FontInfo* info = nullptr;
  GdiplusFontPtr font = CreateGdiplusFont(fontId, mDC, &info);
  ScopedStringFormat format;
  CopyGenericTypographic(&format);
  if (!font || !format.get()) return result;
  gdip::GdipSetStringFormatFlags(format.get(),
                                 (style & DT_SINGLELINE) ? Gdiplus::StringFormatFlagsNoWrap : 0);

  auto measure = [&](const wchar_t* string, INT length, const Gdiplus::RectF& layout,
                     Gdiplus::GpFont* with) {
    Gdiplus::RectF bounds(0, 0, 0, 0);
    gdip::GdipMeasureString(graphics.get(), string, length, with, &layout, format.get(), &bounds,
                            nullptr, nullptr);
    return bounds;
  };

  const std::vector<FontRun> runs = RunsOf(mDC, info, text);
  GdiplusFontPtr covering;
  Gdiplus::REAL runsWidth = -1;
  Gdiplus::REAL runsHeight = 0;
  if (HasFallback(runs)) {
    if (style & DT_SINGLELINE) {
      RunLine line(mDC, graphics.get(), font.get(), text, runs, std::wstring());
      if (line.ok()) {
        runsWidth = line.Width();
        runsHeight = line.Height();
      }
    } else {
      const std::wstring face = FontFallback::FaceCoveringAll(mDC, text);
      if (!face.empty()) covering = FontLike(font.get(), face);
    }
  }
  Gdiplus::GpFont* measureFont = covering ? covering.get() : font.get();

  Gdiplus::RectF layout(0, 0, 0, 0);
  if (width != -1) {
    Gdiplus::REAL height = 0;
    if (style & DT_SINGLELINE)
      height = measure(kSingleLineProbe, 2, Gdiplus::RectF(0, 0, 0, 0), font.get()).Height;
    layout = Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), height);
  }
  Gdiplus::RectF box = measure(text.c_str(), static_cast<INT>(text.size()), layout, measureFont);
  if (runsWidth >= 0) {
    // A line of several faces: as wide as its runs (within the width given,
    // as GDI+ measures a line) and as high.
    box.Width = width > 0 ? std::min<Gdiplus::REAL>(runsWidth, static_cast<Gdiplus::REAL>(width)) : runsWidth;
    box.Height = std::max(box.Height, runsHeight);
  }
  result.left = static_cast<LONG>(box.X);
  result.top = static_cast<LONG>(box.Y);
  result.right = static_cast<LONG>(box.X + box.Width + 1);
  result.bottom = static_cast<LONG>(box.Y + box.Height + 1);
  return result;
}

}  // namespace ui

// Text drawing and measuring of the render context.
//
// Characters the text's font lacks are drawn with a system face that has
// them (font fallback, font_fallback.h): such a text is laid out run by run,
// each run in its own face on the line's baseline, and a text of several
// lines is wrapped here (GDI+ wraps a string in one font only); every other
// character keeps the text's own font.
#include <algorithm>
#include <memory>
#include <utility>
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

// The fonts of one text: its own and, made at their first use, those of
// the system faces its runs are drawn with, at its size and style.
class FaceFonts {
 public:
  explicit FaceFonts(Gdiplus::GpFont* font) : mFont(font) {}
  FaceFonts(const FaceFonts&) = delete;
  FaceFonts& operator=(const FaceFonts&) = delete;

  Gdiplus::GpFont* Base() const { return mFont; }
  // The font of |face| ("": the text's); the text's when the face cannot
  // be made.
  Gdiplus::GpFont* For(const std::wstring& face) {
    if (face.empty()) return mFont;
    for (const auto& made : mFonts) {
      if (made.first == face) return made.second ? made.second.get() : mFont;
    }
    mFonts.emplace_back(face, FontLike(mFont, face));
    return mFonts.back().second ? mFonts.back().second.get() : mFont;
  }

 private:
  Gdiplus::GpFont* mFont;
  std::vector<std::pair<std::wstring, GdiplusFontPtr>> mFonts;
};

// One run of a line, with its own font.
struct LineRun {
  Gdiplus::GpFont* font = nullptr;   // the font it is drawn with (owned by the FaceFonts)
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

// Where a text may be cut after a code point: the offsets that end one.
std::vector<size_t> CodePointEnds(const std::wstring& text) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) ++i;
    ends.push_back(i + 1);
  }
  return ends;
}

// A line cut into runs by the faces that have its characters.
class RunLine {
 public:
  // |runs| are those of |text| (offsets into it).
  RunLine(HDC dc, Gdiplus::GpGraphics* graphics, FaceFonts* fonts, const std::wstring& text,
          const std::vector<FontRun>& runs)
      : mDC(dc), mGraphics(graphics), mFonts(fonts) {
    CopyGenericTypographic(&mFormat);
    if (mFormat.get()) {
      gdip::GdipSetStringFormatFlags(mFormat.get(), Gdiplus::StringFormatFlagsNoWrap |
                                                        Gdiplus::StringFormatFlagsNoClip |
                                                        Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    }
    for (const FontRun& piece : runs) {
      LineRun run;
      run.font = fonts->For(piece.face);
      if (run.font != fonts->Base()) run.face = piece.face;
      SetText(&run, text.substr(piece.start, piece.length));
      mRuns.push_back(std::move(run));
    }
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

  // Cuts the line where it and an ellipsis fit |width| and ends it with the
  // ellipsis (drawn in |ellipsisFace|, "" for the text's font); a surrogate
  // pair goes as one character, and the spaces before the ellipsis go with
  // it. The cut is found by halving: a few measures, whatever the length.
  void TrimTo(Gdiplus::REAL width, const std::wstring& ellipsisFace) {
    if (Width() <= width) return;
    LineRun ellipsis;
    ellipsis.font = mFonts->For(ellipsisFace);
    ellipsis.text = kEllipsis;
    Measure(&ellipsis);
    const Gdiplus::REAL room = width - ellipsis.width;
    size_t whole = 0;
    Gdiplus::REAL used = 0;
    while (whole < mRuns.size() && used + mRuns[whole].width <= room) used += mRuns[whole++].width;
    if (whole < mRuns.size()) {
      LineRun& cut = mRuns[whole];
      const std::vector<size_t> ends = CodePointEnds(cut.text);
      // ends[kept - 1] is the longest start known to fit (kept == 0: none).
      size_t kept = 0;
      size_t tooLong = ends.size();  // the whole run does not fit
      while (tooLong - kept > 1) {
        const size_t middle = kept + (tooLong - kept) / 2;
        if (used + WidthOf(cut, cut.text.substr(0, ends[middle - 1])) <= room) {
          kept = middle;
        } else {
          tooLong = middle;
        }
      }
      if (kept > 0) {
        SetText(&cut, cut.text.substr(0, ends[kept - 1]));
        mRuns.resize(whole + 1);
      } else {
        mRuns.resize(whole);
      }
    }
    while (!mRuns.empty()) {
      LineRun& last = mRuns.back();
      size_t end = last.text.size();
      while (end > 0 && last.text[end - 1] == L' ') --end;
      if (end == 0) {
        mRuns.pop_back();
        continue;
      }
      if (end < last.text.size()) SetText(&last, last.text.substr(0, end));
      break;
    }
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
  // Gives a run its text: its glyphs when it is drawn by glyph, its measures.
  void SetText(LineRun* run, std::wstring text) {
    run->text = std::move(text);
    run->glyphs.clear();
    if (!run->face.empty() && HasSurrogate(run->text))
      run->glyphs = FontFallback::GlyphsOf(mDC, run->face, run->text);
    Measure(run);
  }

  // The width |text| would have as |like|'s text.
  Gdiplus::REAL WidthOf(const LineRun& like, const std::wstring& text) {
    LineRun probe;
    probe.font = like.font;
    probe.face = like.face;
    SetText(&probe, text);
    return probe.width;
  }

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
    return static_cast<Gdiplus::REAL>(
        FontFallback::GlyphsWidth(mDC, run.face, lf.lfHeight, lf.lfWeight, lf.lfItalic, run.glyphs));
  }

  HDC mDC;
  Gdiplus::GpGraphics* mGraphics;
  FaceFonts* mFonts;
  ScopedStringFormat mFormat;
  std::vector<LineRun> mRuns;
};

// The runs of |runs| (of a whole text) that cover [start, end), with
// offsets from start.
std::vector<FontRun> SliceRuns(const std::vector<FontRun>& runs, size_t start, size_t end) {
  std::vector<FontRun> slice;
  for (const FontRun& run : runs) {
    const size_t from = std::max(run.start, start);
    const size_t to = std::min(run.start + run.length, end);
    if (from < to) slice.push_back(FontRun{from - start, to - from, run.face});
  }
  return slice;
}

// Chinese, Japanese and Korean text breaks between any two characters.
bool BreaksAround(wchar_t c) { return c >= 0x2E80 && !IsHighSurrogate(c) && !IsLowSurrogate(c); }

// A text of several faces wrapped into lines of at most |width| (none for
// width <= 0): lines break after spaces, around CJK characters and at line
// feeds, and inside a word only where the word alone is wider than a line.
// Each piece between two breaks is measured once.
class WrappedRuns {
 public:
  WrappedRuns(HDC dc, Gdiplus::GpGraphics* graphics, FaceFonts* fonts, const std::wstring& text,
              const std::vector<FontRun>& runs, Gdiplus::REAL width)
      : mDC(dc), mGraphics(graphics), mFonts(fonts), mText(text), mRuns(runs) {
    Gdiplus::GpFont* font = fonts->Base();
    Gdiplus::REAL ascent = 0;
    Gdiplus::REAL descent = 0;
    LineMetrics(font, &ascent, &descent);
    mLineSpacing = ascent + descent;
    ScopedFontFamily family;
    Gdiplus::REAL size = 0;
    INT style = 0;
    UINT16 em = 0;
    UINT16 spacing = 0;
    if (gdip::GdipGetFamily(font, family.out()) == Gdiplus::Ok && family) {
      gdip::GdipGetFontSize(font, &size);
      gdip::GdipGetFontStyle(font, &style);
      gdip::GdipGetEmHeight(family.get(), style, &em);
      gdip::GdipGetLineSpacing(family.get(), style, &spacing);
      if (em > 0) mLineSpacing = std::max(mLineSpacing, size * spacing / em);
    }
    Wrap(width);
  }

  size_t LineCount() const { return mLines.size(); }
  // Line i, its trailing spaces and line feed left out.
  std::unique_ptr<RunLine> Line(size_t i) const { return LineOf(mLines[i].first, mLines[i].second); }
  // The text from line i's start to the end, on one line (for a last
  // shown line that ends with an ellipsis).
  std::unique_ptr<RunLine> Rest(size_t i) const { return LineOf(mLines[i].first, mText.size()); }
  Gdiplus::REAL LineHeight(const RunLine& line) const { return std::max(mLineSpacing, line.Height()); }

 private:
  // [start, end) as one line; with |bare| its trailing spaces and line
  // breaks left out, line feeds inside drawn as spaces.
  std::unique_ptr<RunLine> LineOf(size_t start, size_t end, bool bare = true) const {
    while (bare && end > start && (mText[end - 1] == L' ' || mText[end - 1] == L'\n' || mText[end - 1] == L'\r'))
      --end;
    std::wstring text = mText.substr(start, end - start);
    std::replace(text.begin(), text.end(), L'\n', L' ');
    std::replace(text.begin(), text.end(), L'\r', L' ');
    return std::make_unique<RunLine>(mDC, mGraphics, mFonts, text, SliceRuns(mRuns, start, end));
  }

  // Greedy: each line takes the pieces that fit.
  void Wrap(Gdiplus::REAL width) {
    const std::vector<size_t> ends = CodePointEnds(mText);
    size_t lineStart = 0;
    size_t lineEnd = 0;          // the end of the last piece on the line
    Gdiplus::REAL used = 0;      // the width of the pieces on the line, spaces included
    size_t at = 0;               // index into ends: the next code point
    auto endLine = [&](size_t next) {
      mLines.emplace_back(lineStart, lineEnd);
      lineStart = lineEnd = next;
      used = 0;
    };
    while (at < ends.size()) {
      // The next piece: a word with the spaces after it, one CJK character
      // with them, or a line feed.
      const size_t pieceStart = at == 0 ? 0 : ends[at - 1];
      const wchar_t first = mText[pieceStart];
      if (first == L'\n') {
        lineEnd = ends[at++];
        endLine(lineEnd);
        continue;
      }
      size_t next = at + 1;
      while (next < ends.size()) {
        const wchar_t c = mText[ends[next - 1]];
        const wchar_t before = mText[ends[next - 1] - 1];
        if (c == L'\n' || (c != L' ' && (before == L' ' || BreaksAround(c) || BreaksAround(first)))) break;
        ++next;
      }
      const size_t pieceEnd = ends[next - 1];
      const Gdiplus::REAL bare = LineOf(pieceStart, pieceEnd)->Width();
      if (width <= 0 || used + bare <= width) {
        used += LineOf(pieceStart, pieceEnd, false)->Width();
        lineEnd = pieceEnd;
        at = next;
        continue;
      }
      if (lineEnd > lineStart) {
        endLine(pieceStart);
        continue;
      }
      // A word wider than a line: as many of its characters as fit, one at
      // the least (found by halving).
      size_t kept = at + 1;
      size_t tooMany = next;
      while (tooMany - kept > 1) {
        const size_t middle = kept + (tooMany - kept) / 2;
        if (LineOf(pieceStart, ends[middle - 1])->Width() <= width) {
          kept = middle;
        } else {
          tooMany = middle;
        }
      }
      lineEnd = ends[kept - 1];
      at = kept;
      endLine(lineEnd);
    }
    if (lineEnd > lineStart || mLines.empty()) mLines.emplace_back(lineStart, lineEnd);
  }

  HDC mDC;
  Gdiplus::GpGraphics* mGraphics;
  FaceFonts* mFonts;
  const std::wstring& mText;
  const std::vector<FontRun>& mRuns;
  Gdiplus::REAL mLineSpacing = 0;
  std::vector<std::pair<size_t, size_t>> mLines;  // [start, end) of each line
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
  FaceFonts fonts(font.get());
  const bool singleLine = (style & DT_SINGLELINE) != 0;
  auto alignedX = [&](const RunLine& line) {
    if (style & DT_CENTER) return layout.X + (layout.Width - line.Width()) / 2;
    if (style & DT_RIGHT) return layout.X + layout.Width - line.Width();
    return layout.X;
  };
  auto alignedTop = [&](Gdiplus::REAL height) {
    if (style & DT_VCENTER) return layout.Y + (layout.Height - height) / 2;
    if (style & DT_BOTTOM) return layout.Y + layout.Height - height;
    return layout.Y;
  };
  auto clip = [&] {
    if (!(style & DT_NOCLIP))
      gdip::GdipSetClipRect(graphics.get(), layout.X, layout.Y, layout.Width, layout.Height,
                            Gdiplus::CombineModeReplace);
  };
  // A single line is laid out run by run when it has several faces, and
  // when it must end with an ellipsis: not every GDI+ draws one.
  if (singleLine && (HasFallback(runs) || (style & DT_END_ELLIPSIS))) {
    RunLine line(mDC, graphics.get(), &fonts, text, runs);
    const bool needed = HasFallback(runs) || line.Width() > layout.Width + 0.5f;
    if (line.ok() && needed) {
      if (style & DT_END_ELLIPSIS) line.TrimTo(layout.Width, EllipsisFace(mDC, info));
      clip();
      line.Draw(alignedX(line), alignedTop(line.Height()), brush.get());
      return;
    }
  } else if (!singleLine && HasFallback(runs)) {
    // Wrapped here, each run in its face: the lines that fit (whole lines
    // only with the line limit), the last shown one ending in an ellipsis
    // when text is left over and the style asks for one.
    WrappedRuns wrapped(mDC, graphics.get(), &fonts, text, runs, layout.Width);
    std::vector<std::unique_ptr<RunLine>> lines;
    Gdiplus::REAL height = 0;
    for (size_t i = 0; i < wrapped.LineCount(); ++i) {
      std::unique_ptr<RunLine> line = wrapped.Line(i);
      const Gdiplus::REAL lineHeight = wrapped.LineHeight(*line);
      const bool fits = height + lineHeight <= layout.Height + 0.5f;
      if (!fits && (lineLimit || (style & DT_END_ELLIPSIS))) {
        if ((style & DT_END_ELLIPSIS) && !lines.empty()) {
          lines.back() = wrapped.Rest(i - 1);
          lines.back()->TrimTo(layout.Width, EllipsisFace(mDC, info));
        }
        break;
      }
      height += lineHeight;
      lines.push_back(std::move(line));
    }
    clip();
    Gdiplus::REAL top = alignedTop(height);
    for (const auto& line : lines) {
      if (!line->ok()) continue;
      line->Draw(alignedX(*line), top, brush.get());
      top += wrapped.LineHeight(*line);
    }
    return;
  }
  Gdiplus::GpFont* drawFont = font.get();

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
  FaceFonts fonts(font.get());
  Gdiplus::REAL runsWidth = -1;
  Gdiplus::REAL runsHeight = 0;
  if (HasFallback(runs)) {
    if (style & DT_SINGLELINE) {
      RunLine line(mDC, graphics.get(), &fonts, text, runs);
      if (line.ok()) {
        runsWidth = line.Width();
        runsHeight = line.Height();
      }
    } else {
      // As DrawText wraps it.
      WrappedRuns wrapped(mDC, graphics.get(), &fonts, text, runs, static_cast<Gdiplus::REAL>(width));
      Gdiplus::REAL widest = 0;
      Gdiplus::REAL height = 0;
      for (size_t i = 0; i < wrapped.LineCount(); ++i) {
        const std::unique_ptr<RunLine> line = wrapped.Line(i);
        widest = std::max(widest, line->Width());
        height += wrapped.LineHeight(*line);
      }
      result.right = static_cast<LONG>(widest + 1);
      result.bottom = static_cast<LONG>(height + 1);
      return result;
    }
  }
  Gdiplus::GpFont* measureFont = font.get();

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

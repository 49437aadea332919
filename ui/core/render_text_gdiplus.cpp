// Text drawing and measuring of the render context.
//
// Characters the text's font lacks are drawn with a system face that has
// them (font fallback, font_fallback.h): such a text is laid out run by run,
// each run in its own face on the line's baseline, and a text of several
// lines is wrapped here (GDI+ wraps a string in one font only); every other
// character keeps the text's own font. What is laid out and measured here
// is kept for the next paint and measure of the same text, font and width
// (text_layout_cache.h).
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ui/core/font_fallback.h"
#include "ui/core/gdiplus_api.h"
#include "ui/core/gdiplus_font.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context_gdiplus.h"
#include "ui/core/text_layout_cache.h"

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

// A Graphics for text on |dc| (none for a null DC or when GDI+ refuses),
// with the one rendering hint every measure and every drawing of text uses:
// GDI+ measures a grid-fitted (hinted) text wider or narrower than an
// unhinted one, and the line breaks found measuring are the ones drawn.
void CreateTextGraphics(HDC dc, ScopedGraphics* graphics) {
  CreateGraphics(dc, graphics);
  if (*graphics) gdip::GdipSetTextRenderingHint(graphics->get(), Gdiplus::TextRenderingHintAntiAlias);
}

const wchar_t kShiftedFace[] = L"\u65B0\u5B8B\u4F53";  // a face drawn 1 pixel high
const wchar_t kSingleLineProbe[] = L"\u6D4B\u8BD5";     // two CJK characters
const wchar_t kEllipsis[] = L"\u2026";

using ScopedFontFamily =
    ScopedGdiplus<Gdiplus::GpFontFamily, Gdiplus::GpFontFamily, gdip::GdipDeleteFontFamily>;

// The size, style and unit of a font.
struct FontShape {
  Gdiplus::REAL size = 0;
  INT style = 0;
  Gdiplus::Unit unit = Gdiplus::UnitPixel;
};

FontShape ShapeOf(Gdiplus::GpFont* font) {
  FontShape shape;
  gdip::GdipGetFontSize(font, &shape.size);
  gdip::GdipGetFontStyle(font, &shape.style);
  gdip::GdipGetFontUnit(font, &shape.unit);
  return shape;
}

// A font of system face |face| with the size, style and unit of |like|;
// null when the face cannot be made.
GdiplusFontPtr FontLike(Gdiplus::GpFont* like, const std::wstring& face) {
  ScopedFontFamily family;
  if (gdip::GdipCreateFontFamilyFromName(face.c_str(), nullptr, family.out()) != Gdiplus::Ok || !family)
    return GdiplusFontPtr();
  const FontShape shape = ShapeOf(like);
  Gdiplus::GpFont* font = nullptr;
  if (gdip::GdipCreateFont(family.get(), shape.size, shape.style, shape.unit, &font) != Gdiplus::Ok)
    return GdiplusFontPtr();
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

// Where a text may be cut after a code point: the offsets that end one.
std::vector<size_t> CodePointEnds(const std::wstring& text) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) ++i;
    ends.push_back(i + 1);
  }
  return ends;
}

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

// The face of the run that holds offset |at|.
std::wstring FaceAt(const std::vector<FontRun>& runs, size_t at) {
  for (const FontRun& run : runs) {
    if (at >= run.start && at < run.start + run.length) return run.face;
  }
  return std::wstring();
}

bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r'; }

// A line's text as drawn: line feeds inside it are spaces.
std::wstring DrawnText(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\n', L' ');
  std::replace(text.begin(), text.end(), L'\r', L' ');
  return text;
}

// Chinese, Japanese and Korean text breaks between any two characters.
bool BreaksAround(wchar_t c) { return c >= 0x2E80 && !IsHighSurrogate(c) && !IsLowSurrogate(c); }

// Lays text out in the faces of its runs and draws what was laid out, for
// one paint or one measure pass: it holds the GDI+ objects the kept layouts
// do not. One string format serves every run (no wrapping, no clipping,
// trailing spaces measured).
class RunLayout {
 public:
  RunLayout(HDC dc, Gdiplus::GpGraphics* graphics, FaceFonts* fonts, Gdiplus::GpStringFormat* format)
      : mDC(dc), mGraphics(graphics), mFonts(fonts), mFormat(format) {
    gdip::GdipSetStringFormatFlags(mFormat, Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip |
                                                Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
  }

  // |text| in |face| ("" the text's font): glyphs when it is drawn by
  // glyph, its measures.
  LaidRun Run(const std::wstring& face, std::wstring text) {
    LaidRun run;
    run.face = face;
    run.text = std::move(text);
    Gdiplus::GpFont* font = mFonts->For(face);
    if (font != mFonts->Base() && HasSurrogate(run.text)) {
      const std::vector<uint16_t> glyphs = FontFallback::GlyphsOf(mDC, face, run.text);
      run.glyphs.assign(glyphs.begin(), glyphs.end());
    }
    Metrics(face, &run.ascent, &run.descent);
    run.width = run.glyphs.empty() ? Measure(font, run.text) : GlyphsWidth(font, face, run.glyphs);
    return run;
  }

  // [start, end) of |text| on one line, a run per face, each measured once.
  LaidLine Line(const std::wstring& text, const std::vector<FontRun>& runs, size_t start, size_t end) {
    LaidLine line;
    const std::wstring drawn = DrawnText(text.substr(start, end - start));
    for (const FontRun& piece : SliceRuns(runs, start, end))
      line.runs.push_back(Run(piece.face, drawn.substr(piece.start, piece.length)));
    return line;
  }

  // The width of a space in |face|, measured once per layout.
  float SpaceWidth(const std::wstring& face) {
    for (const auto& known : mSpaces) {
      if (known.first == face) return known.second;
    }
    mSpaces.emplace_back(face, Measure(mFonts->For(face), L" "));
    return mSpaces.back().second;
  }

  // Cuts |line| where it and an ellipsis fit |width| and ends it with the
  // ellipsis (drawn in |ellipsisFace|, "" for the text's font); a surrogate
  // pair goes as one character, and the spaces before the ellipsis go with
  // it. The cut is found by halving: a few measures, whatever the length.
  void TrimTo(LaidLine* line, float width, const std::wstring& ellipsisFace) {
    std::vector<LaidRun>& runs = line->runs;
    if (line->Width() <= width) return;
    LaidRun ellipsis = Run(ellipsisFace, kEllipsis);
    const float room = width - ellipsis.width;
    size_t whole = 0;
    float used = 0;
    while (whole < runs.size() && used + runs[whole].width <= room) used += runs[whole++].width;
    if (whole < runs.size()) {
      const LaidRun cut = runs[whole];
      const std::vector<size_t> ends = CodePointEnds(cut.text);
      // ends[kept - 1] is the longest start known to fit (kept == 0: none).
      size_t kept = 0;
      size_t tooLong = ends.size();  // the whole run does not fit
      LaidRun fitting;
      while (tooLong - kept > 1) {
        const size_t middle = kept + (tooLong - kept) / 2;
        LaidRun probe = Run(cut.face, cut.text.substr(0, ends[middle - 1]));
        if (used + probe.width <= room) {
          kept = middle;
          fitting = std::move(probe);
        } else {
          tooLong = middle;
        }
      }
      runs.resize(whole);
      if (kept > 0) runs.push_back(std::move(fitting));
    }
    while (!runs.empty()) {
      LaidRun& last = runs.back();
      size_t end = last.text.size();
      while (end > 0 && last.text[end - 1] == L' ') --end;
      if (end == 0) {
        runs.pop_back();
        continue;
      }
      if (end < last.text.size()) last = Run(last.face, last.text.substr(0, end));
      break;
    }
    runs.push_back(std::move(ellipsis));
  }

  void Draw(const LaidLine& line, float x, float top, Gdiplus::GpBrush* brush) {
    const float baseline = top + line.Ascent();
    for (const LaidRun& run : line.runs) {
      Gdiplus::GpFont* font = mFonts->For(run.face);
      if (!run.glyphs.empty()) {
        const Gdiplus::PointF origin(x, baseline);
        gdip::GdipDrawDriverString(mGraphics, run.glyphs.data(), static_cast<INT>(run.glyphs.size()), font, brush,
                                   &origin, kGlyphIndices, nullptr);
      } else {
        Gdiplus::RectF where(x, baseline - run.ascent, run.width + run.ascent, run.ascent + run.descent);
        gdip::GdipDrawString(mGraphics, run.text.c_str(), static_cast<INT>(run.text.size()), font, &where, mFormat,
                             brush);
      }
      x += run.width;
    }
  }

 private:
  float Measure(Gdiplus::GpFont* font, const std::wstring& text) {
    if (text.empty()) return 0;
    Gdiplus::RectF layout(0, 0, 0, 0);
    Gdiplus::RectF bounds(0, 0, 0, 0);
    if (gdip::GdipMeasureString(mGraphics, text.c_str(), static_cast<INT>(text.size()), font, &layout, mFormat,
                                &bounds, nullptr, nullptr) != Gdiplus::Ok) {
      return 0;
    }
    return bounds.Width;
  }

  // The glyphs' advances by GDI, in the face and size GDI+ draws them with:
  // Wine's GDI+ measures a glyph run narrower than it draws it (the next
  // letter then lands on an emoji).
  float GlyphsWidth(Gdiplus::GpFont* font, const std::wstring& face, const std::vector<uint16_t>& glyphs) const {
    LOGFONTW lf = {};
    if (gdip::GdipGetLogFontW(font, mGraphics, &lf) != Gdiplus::Ok) return 0;
    return static_cast<float>(FontFallback::GlyphsWidth(mDC, face, lf.lfHeight, lf.lfWeight, lf.lfItalic, glyphs));
  }

  // Ascent and descent of a face's font, read once per layout.
  void Metrics(const std::wstring& face, float* ascent, float* descent) {
    for (const FaceMetrics& known : mMetrics) {
      if (known.face == face) {
        *ascent = known.ascent;
        *descent = known.descent;
        return;
      }
    }
    Gdiplus::REAL up = 0;
    Gdiplus::REAL down = 0;
    LineMetrics(mFonts->For(face), &up, &down);
    mMetrics.push_back(FaceMetrics{face, up, down});
    *ascent = up;
    *descent = down;
  }

  struct FaceMetrics {
    std::wstring face;
    float ascent;
    float descent;
  };

  HDC mDC;
  Gdiplus::GpGraphics* mGraphics;
  FaceFonts* mFonts;
  Gdiplus::GpStringFormat* mFormat;
  std::vector<std::pair<std::wstring, float>> mSpaces;
  std::vector<FaceMetrics> mMetrics;
};

// The line spacing of a font: the larger of its cell height and its
// family's line spacing.
float LineSpacingOf(Gdiplus::GpFont* font) {
  Gdiplus::REAL ascent = 0;
  Gdiplus::REAL descent = 0;
  LineMetrics(font, &ascent, &descent);
  float spacing = ascent + descent;
  ScopedFontFamily family;
  Gdiplus::REAL size = 0;
  INT style = 0;
  UINT16 em = 0;
  UINT16 lineSpacing = 0;
  if (gdip::GdipGetFamily(font, family.out()) == Gdiplus::Ok && family) {
    gdip::GdipGetFontSize(font, &size);
    gdip::GdipGetFontStyle(font, &style);
    gdip::GdipGetEmHeight(family.get(), style, &em);
    gdip::GdipGetLineSpacing(family.get(), style, &lineSpacing);
    if (em > 0) spacing = std::max(spacing, size * lineSpacing / em);
  }
  return spacing;
}

// A text of several faces wrapped into lines of at most |width| (none for
// width <= 0): lines break after spaces, around CJK characters and at line
// feeds, and inside a word only where the word alone is wider than a line.
// Each piece between two breaks is measured once, without the spaces after
// it; spaces are as wide as a space of their face.
class Wrapper {
 public:
  Wrapper(RunLayout* layout, const std::wstring& text, const std::vector<FontRun>& runs)
      : mLayout(layout), mText(text), mRuns(runs), mEnds(CodePointEnds(text)) {}

  TextLayoutEntry::Wrapped Wrap(float width) {
    size_t at = 0;  // index into mEnds: the next code point
    Piece pending;
    bool havePending = false;
    while (at < mEnds.size() || havePending) {
      const size_t pieceStart = at == 0 ? 0 : mEnds[at - 1];
      if (!havePending && mText[pieceStart] == L'\n') {
        mLineEnd = mEnds[at++];
        EndLine(mLineEnd);
        continue;
      }
      if (!havePending) {
        pending = MeasurePiece(at);
        havePending = true;
      }
      if (width <= 0 || mUsed + pending.bareWidth <= width) {
        mUsed += pending.bareWidth + pending.spacesWidth;
        mLineEnd = pending.end;
        at = pending.nextIndex;
        mPieces.push_back(std::move(pending));
        havePending = false;
        continue;
      }
      if (!mPieces.empty()) {
        EndLine(pieceStart);  // the piece starts the next line, measured already
        continue;
      }
      // A word wider than a line: as many of its characters as fit, one at
      // the least (found by halving).
      havePending = false;
      size_t kept = at + 1;
      size_t tooMany = pending.nextIndex;
      LaidLine fitting;
      bool haveFitting = false;
      while (tooMany - kept > 1) {
        const size_t middle = kept + (tooMany - kept) / 2;
        LaidLine probe = mLayout->Line(mText, mRuns, pieceStart, mEnds[middle - 1]);
        if (probe.Width() <= width) {
          kept = middle;
          fitting = std::move(probe);
          haveFitting = true;
        } else {
          tooMany = middle;
        }
      }
      if (!haveFitting) fitting = mLayout->Line(mText, mRuns, pieceStart, mEnds[kept - 1]);
      mLineEnd = mEnds[kept - 1];
      at = kept;
      mResult.spans.emplace_back(mLineStart, mLineEnd);
      mResult.lines.push_back(std::move(fitting));
      mLineStart = mLineEnd;
      mUsed = 0;
    }
    if (mLineEnd > mLineStart || mResult.lines.empty()) EndLine(mLineEnd);
    return std::move(mResult);
  }

 private:
  // A word with the spaces after it, one CJK character with them: its text
  // without the spaces, a run per face, and the spaces' width.
  struct Piece {
    size_t end = 0;        // of the piece, spaces included
    size_t nextIndex = 0;  // into mEnds: the code point after it
    std::vector<LaidRun> bare;
    float bareWidth = 0;
    LaidRun spaces;        // text and width of the spaces after it
    float spacesWidth = 0;
  };

  Piece MeasurePiece(size_t at) {
    const size_t pieceStart = at == 0 ? 0 : mEnds[at - 1];
    const wchar_t first = mText[pieceStart];
    size_t next = at + 1;
    while (next < mEnds.size()) {
      const wchar_t c = mText[mEnds[next - 1]];
      const wchar_t before = mText[mEnds[next - 1] - 1];
      if (c == L'\n' || (c != L' ' && (before == L' ' || BreaksAround(c) || BreaksAround(first)))) break;
      ++next;
    }
    Piece piece;
    piece.end = mEnds[next - 1];
    piece.nextIndex = next;
    size_t bareEnd = piece.end;
    while (bareEnd > pieceStart && (mText[bareEnd - 1] == L' ' || IsLineEnd(mText[bareEnd - 1]))) --bareEnd;
    piece.bare = mLayout->Line(mText, mRuns, pieceStart, bareEnd).runs;
    for (const LaidRun& run : piece.bare) piece.bareWidth += run.width;
    if (bareEnd < piece.end) {
      const std::wstring face = FaceAt(mRuns, bareEnd);
      piece.spaces.face = face;
      piece.spaces.text.assign(piece.end - bareEnd, L' ');
      piece.spacesWidth = mLayout->SpaceWidth(face) * static_cast<float>(piece.end - bareEnd);
      piece.spaces.width = piece.spacesWidth;
      if (!piece.bare.empty() && piece.bare.back().face == face) {
        piece.spaces.ascent = piece.bare.back().ascent;
        piece.spaces.descent = piece.bare.back().descent;
      }
    }
    return piece;
  }

  // The pieces so far as one line (the last one's spaces left out), runs
  // of one face drawn as one where no glyphs are drawn.
  void EndLine(size_t next) {
    LaidLine line;
    for (size_t i = 0; i < mPieces.size(); ++i) {
      std::vector<LaidRun> parts = std::move(mPieces[i].bare);
      if (i + 1 < mPieces.size() && !mPieces[i].spaces.text.empty()) parts.push_back(mPieces[i].spaces);
      for (LaidRun& part : parts) {
        LaidRun* last = line.runs.empty() ? nullptr : &line.runs.back();
        if (last && last->face == part.face && last->glyphs.empty() && part.glyphs.empty()) {
          last->text += part.text;
          last->width += part.width;
          last->ascent = std::max(last->ascent, part.ascent);
          last->descent = std::max(last->descent, part.descent);
        } else {
          line.runs.push_back(std::move(part));
        }
      }
    }
    mResult.spans.emplace_back(mLineStart, mLineEnd);
    mResult.lines.push_back(std::move(line));
    mPieces.clear();
    mLineStart = mLineEnd = next;
    mUsed = 0;
  }

  RunLayout* mLayout;
  const std::wstring& mText;
  const std::vector<FontRun>& mRuns;
  const std::vector<size_t> mEnds;
  TextLayoutEntry::Wrapped mResult;
  std::vector<Piece> mPieces;  // on the line being filled
  size_t mLineStart = 0;
  size_t mLineEnd = 0;         // the end of the last piece on the line
  float mUsed = 0;             // the width of the pieces on the line, spaces included
};

bool HasFallback(const std::vector<FontRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const FontRun& r) { return !r.face.empty(); });
}

// The face a cut line's ellipsis is drawn with.
std::wstring EllipsisFace(HDC dc, const FontInfo* info) {
  const std::vector<FontRun> runs = FontFallback::SplitByCoverage(dc, info ? info->hFont : nullptr, kEllipsis);
  return runs.empty() ? std::wstring() : runs[0].face;
}

// What a text's layout depends on: the GDI+ font's family, size, style and
// unit, the face whose characters decide the runs (the font record's, which
// the GDI+ font stands in for when its face cannot be made), and what the
// fallback knows of the system's faces.
std::wstring FontKey(Gdiplus::GpFont* font, const FontInfo* info) {
  ScopedFontFamily family;
  wchar_t name[LF_FACESIZE] = {};
  if (gdip::GdipGetFamily(font, family.out()) == Gdiplus::Ok && family)
    gdip::GdipGetFamilyName(family.get(), name, LANG_NEUTRAL);
  const FontShape shape = ShapeOf(font);
  return std::wstring(name) + L'|' + std::to_wstring(shape.size) + L'|' + std::to_wstring(shape.style) + L'|' +
         std::to_wstring(static_cast<int>(shape.unit)) + L'|' + std::to_wstring(g_privateFontMode) + L'|' +
         (info ? info->faceName : std::wstring()) + L'|' + std::to_wstring(FontFallback::Generation());
}

// The kept layout of |text| in |font| (the font record |info|): its runs by
// face found when it is new.
TextLayoutEntry& EntryOf(HDC dc, Gdiplus::GpFont* font, const FontInfo* info, const std::wstring& text) {
  bool isNew = false;
  TextLayoutEntry& entry = TextLayoutCache::Get().Entry(FontKey(font, info), text, &isNew);
  if (isNew) {
    entry.runs = FontFallback::SplitByCoverage(dc, info ? info->hFont : nullptr, text);
    entry.fallback = HasFallback(entry.runs);
  }
  return entry;
}

const LaidLine& SingleLineOf(TextLayoutEntry* entry, RunLayout* layout, const std::wstring& text) {
  if (!entry->single) entry->single = std::make_unique<LaidLine>(layout->Line(text, entry->runs, 0, text.size()));
  return *entry->single;
}

TextLayoutEntry::Wrapped& WrappedOf(TextLayoutEntry* entry, RunLayout* layout, const std::wstring& text,
                                    float width) {
  auto it = entry->wrapped.find(width);
  if (it != entry->wrapped.end()) return it->second;
  MakeRoomIn(&entry->wrapped);
  return entry->wrapped.emplace(width, Wrapper(layout, text, entry->runs).Wrap(width)).first->second;
}

float LineSpacingOf(TextLayoutEntry* entry, Gdiplus::GpFont* font) {
  if (entry->lineSpacing < 0) entry->lineSpacing = LineSpacingOf(font);
  return entry->lineSpacing;
}

}  // namespace

void RenderContext_GdiPlus::DrawText(const RECT& rect, const std::wstring& text, uint32_t argb,
                                     const std::wstring& fontId, UINT style, uint8_t fade,
                                     bool lineLimit) {
  if (text.empty()) return;
  ScopedGraphics graphics;
  CreateTextGraphics(mDC, &graphics);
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

  TextLayoutEntry& entry = EntryOf(mDC, font.get(), info, text);
  const bool singleLine = (style & DT_SINGLELINE) != 0;
  auto alignedX = [&](const LaidLine& line) {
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
  if ((singleLine && (entry.fallback || (style & DT_END_ELLIPSIS))) || (!singleLine && entry.fallback)) {
    FaceFonts fonts(font.get());
    RunLayout runs(mDC, graphics.get(), &fonts, format.get());
    if (singleLine) {
      // A single line is laid out run by run when it has several faces, and
      // when it must end with an ellipsis: not every GDI+ draws one.
      const LaidLine& whole = SingleLineOf(&entry, &runs, text);
      if (entry.fallback || whole.Width() > layout.Width + 0.5f) {
        const LaidLine* line = &whole;
        if ((style & DT_END_ELLIPSIS) && whole.Width() > layout.Width) {
          auto cut = entry.singleCut.find(layout.Width);
          if (cut == entry.singleCut.end()) {
            MakeRoomIn(&entry.singleCut);
            LaidLine trimmed = whole;
            runs.TrimTo(&trimmed, layout.Width, EllipsisFace(mDC, info));
            cut = entry.singleCut.emplace(layout.Width, std::move(trimmed)).first;
          }
          line = &cut->second;
        }
        clip();
        runs.Draw(*line, alignedX(*line), alignedTop(line->Height()), brush.get());
        return;
      }
      // It fits in the text's own font: GDI+ draws it below, aligned as it
      // aligns (the format's flags are set again there).
    } else {
      // Wrapped here, each run in its face: the lines that fit (whole lines
      // only with the line limit), the last shown one ending in an ellipsis
      // when text is left over and the style asks for one.
      TextLayoutEntry::Wrapped& wrapped = WrappedOf(&entry, &runs, text, layout.Width);
      const float spacing = LineSpacingOf(&entry, font.get());
      std::vector<const LaidLine*> lines;
      Gdiplus::REAL height = 0;
      for (size_t i = 0; i < wrapped.lines.size(); ++i) {
        const LaidLine& line = wrapped.lines[i];
        const Gdiplus::REAL lineHeight = std::max(spacing, line.Height());
        const bool fits = height + lineHeight <= layout.Height + 0.5f;
        if (!fits && (lineLimit || (style & DT_END_ELLIPSIS))) {
          if ((style & DT_END_ELLIPSIS) && !lines.empty()) {
            const size_t last = i - 1;
            auto cut = wrapped.cutRest.find(last);
            if (cut == wrapped.cutRest.end()) {
              size_t start = wrapped.spans[last].first;
              size_t end = text.size();
              while (end > start && (text[end - 1] == L' ' || IsLineEnd(text[end - 1]))) --end;
              LaidLine rest = runs.Line(text, entry.runs, start, end);
              runs.TrimTo(&rest, layout.Width, EllipsisFace(mDC, info));
              cut = wrapped.cutRest.emplace(last, std::move(rest)).first;
            }
            lines.back() = &cut->second;
          }
          break;
        }
        height += lineHeight;
        lines.push_back(&line);
      }
      clip();
      Gdiplus::REAL top = alignedTop(height);
      for (const LaidLine* line : lines) {
        runs.Draw(*line, alignedX(*line), top, brush.get());
        top += std::max(spacing, line->Height());
      }
      return;
    }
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
  CreateTextGraphics(mDC, &graphics);
  if (!graphics) return result;
  FontInfo* info = nullptr;
  GdiplusFontPtr font = CreateGdiplusFont(fontId, mDC, &info);
  if (!font) return result;
  TextLayoutEntry& entry = EntryOf(mDC, font.get(), info, text);
  const std::pair<UINT, int> key(style & DT_SINGLELINE, width);
  auto known = entry.measured.find(key);
  if (known != entry.measured.end()) return known->second;
  ScopedStringFormat format;
  CopyGenericTypographic(&format);
  if (!format.get()) return result;

  FaceFonts fonts(font.get());
  Gdiplus::REAL runsWidth = -1;
  Gdiplus::REAL runsHeight = 0;
  if (entry.fallback) {
    RunLayout runs(mDC, graphics.get(), &fonts, format.get());
    if (style & DT_SINGLELINE) {
      const LaidLine& line = SingleLineOf(&entry, &runs, text);
      runsWidth = line.Width();
      runsHeight = line.Height();
    } else {
      // As DrawText wraps it.
      const TextLayoutEntry::Wrapped& wrapped = WrappedOf(&entry, &runs, text, static_cast<float>(width));
      const float spacing = LineSpacingOf(&entry, font.get());
      Gdiplus::REAL widest = 0;
      Gdiplus::REAL height = 0;
      for (const LaidLine& line : wrapped.lines) {
        widest = std::max(widest, line.Width());
        height += std::max(spacing, line.Height());
      }
      result.right = static_cast<LONG>(widest + 1);
      result.bottom = static_cast<LONG>(height + 1);
      MakeRoomIn(&entry.measured);
      entry.measured.emplace(key, result);
      return result;
    }
  }
  gdip::GdipSetStringFormatFlags(format.get(),
                                 (style & DT_SINGLELINE) ? Gdiplus::StringFormatFlagsNoWrap : 0);
  auto measure = [&](const wchar_t* string, INT length, const Gdiplus::RectF& layout) {
    Gdiplus::RectF bounds(0, 0, 0, 0);
    gdip::GdipMeasureString(graphics.get(), string, length, font.get(), &layout, format.get(), &bounds,
                            nullptr, nullptr);
    return bounds;
  };

  Gdiplus::RectF layout(0, 0, 0, 0);
  if (width != -1) {
    Gdiplus::REAL height = 0;
    if (style & DT_SINGLELINE) height = measure(kSingleLineProbe, 2, Gdiplus::RectF(0, 0, 0, 0)).Height;
    layout = Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), height);
  }
  Gdiplus::RectF box = measure(text.c_str(), static_cast<INT>(text.size()), layout);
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
  MakeRoomIn(&entry.measured);
  entry.measured.emplace(key, result);
  return result;
}

}  // namespace ui

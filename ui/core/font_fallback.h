// Font fallback: which characters of a text a font lacks, and which of the
// system's fonts draws them instead. The skin's font holds the characters of
// the program's own texts and of everyday names; a receiver or another
// sender may be named in any script, and a character no font of the text
// has would show as a box. UI thread (the caches are not locked).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// A piece of a text and the face it is drawn with: empty for the font the
// text asked for, else the name of a system face.
struct FontRun {
  size_t start = 0;
  size_t length = 0;
  std::wstring face;
};

class FontFallback {
 public:
  // Cuts |text| into runs of the characters |font| has (face "") and runs
  // of those it lacks, each given the first system face that has it (the
  // preferred faces first, then every other installed face). A
  // character is a code point: a surrogate pair is never split between
  // runs. Characters no face has, and lone surrogates, stay with |font|. A
  // text |font| covers is one run.
  static std::vector<FontRun> SplitByCoverage(HDC dc, HFONT font, const std::wstring& text);

  // Whether the face of |font| has code point |c|.
  static bool Covers(HDC dc, HFONT font, char32_t c);

  // The glyph indices of |text| in system face |face| (one SplitByCoverage
  // chose), one per code point (variation selectors and joiners left out),
  // for drawing by glyph where the renderer would look a surrogate pair up
  // unit by unit; empty when the face lacks one of its characters. The
  // face's font and character map are read at its first use and kept.
  static std::vector<uint16_t> GlyphsOf(HDC dc, const std::wstring& face, const std::wstring& text);

  // The advance of |glyphs| of |face| at a font height, weight and slant
  // (a LOGFONT's), as GDI draws them. The fonts of the last few sizes used
  // are kept.
  static int GlyphsWidth(HDC dc, const std::wstring& face, LONG height, LONG weight, BYTE italic,
                         const std::vector<uint16_t>& glyphs);

  // What the fallback has cost so far in the process: faces whose
  // characters were listed, fonts made and character maps copied. Each
  // grows with new faces and sizes, never with paints or characters. A
  // search that reads faces writes it to the log with what it found.
  struct Work {
    size_t facesRead = 0;
    size_t fontsMade = 0;
    size_t cmapsRead = 0;
  };
  static Work WorkDone();

  // Forgets what was learnt about faces (the system's fonts changed).
  static void Reset();
  // Changes with each Reset: what was laid out with the faces found before
  // is stale.
  static unsigned Generation();
};

}  // namespace ui

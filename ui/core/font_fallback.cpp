#include "ui/core/font_fallback.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "ui/core/font_cmap.h"

namespace ui {
namespace {

constexpr DWORD kMaxCmapBytes = 4 * 1024 * 1024;  // a system font's map is far smaller
// Fonts kept for measuring glyph runs, by face and size: a text is drawn in
// a handful of sizes.
constexpr size_t kMaxGlyphFonts = 16;

FontFallback::Work g_work;
unsigned g_generation = 0;

struct FontDeleter {
  void operator()(HFONT font) const {
    if (font) ::DeleteObject(font);
  }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

OwnedFont MakeFont(const std::wstring& face, LONG height, LONG weight, BYTE italic) {
  LOGFONTW lf = {};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  ++g_work.fontsMade;
  return OwnedFont(::CreateFontIndirectW(&lf));
}

// Faces tried first, in this order, where the system has them: the
// Windows faces made for the scripts names come in, then broad ones.
const wchar_t* const kPreferredFaces[] = {
    L"Segoe UI",        L"Microsoft YaHei", L"Microsoft JhengHei", L"Yu Gothic",
    L"Meiryo",          L"Malgun Gothic",   L"Nirmala UI",         L"Leelawadee UI",
    L"Ebrima",          L"Segoe UI Historic", L"Segoe UI Emoji",   L"Segoe UI Symbol", L"SimSun",
    L"MS Gothic",       L"Arial Unicode MS", L"Tahoma",            L"Arial",
    L"DejaVu Sans",     L"Noto Sans"};

using Ranges = CodePointRanges;  // sorted

bool InRanges(const Ranges& ranges, char32_t c) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t value, const std::pair<char32_t, char32_t>& r) { return value < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->second;
}

// The character map table of the font selected into dc (empty when GDI
// gives none).
std::vector<uint8_t> CmapOfSelected(HDC dc) {
  ++g_work.cmapsRead;
  const DWORD cmapTag = 0x70616D63;  // "cmap", as GetFontData reads table tags
  const DWORD size = ::GetFontData(dc, cmapTag, 0, nullptr, 0);
  if (size == GDI_ERROR || size == 0 || size > kMaxCmapBytes) return {};
  std::vector<uint8_t> table(size);
  if (::GetFontData(dc, cmapTag, 0, table.data(), size) != size) return {};
  return table;
}

// The characters of the font selected into dc: GDI's list for the 16-bit
// ones, the font's character map for those beyond.
Ranges RangesOfSelected(HDC dc) {
  Ranges ranges;
  const DWORD size = ::GetFontUnicodeRanges(dc, nullptr);
  if (size < sizeof(GLYPHSET)) return ranges;
  std::unique_ptr<char[]> buffer(new char[size]());
  auto* set = reinterpret_cast<GLYPHSET*>(buffer.get());
  if (::GetFontUnicodeRanges(dc, set) == 0) return ranges;
  // Bounded by the buffer GDI asked for, whatever the count says.
  const size_t fit = (size - offsetof(GLYPHSET, ranges)) / sizeof(WCRANGE);
  const size_t count = std::min<size_t>(set->cRanges, fit);
  for (size_t i = 0; i < count; ++i) {
    const WCRANGE& r = set->ranges[i];
    if (r.cGlyphs == 0) continue;
    const unsigned last = static_cast<unsigned>(r.wcLow) + r.cGlyphs - 1;
    ranges.emplace_back(r.wcLow, static_cast<char32_t>(std::min(last, 0xFFFFu)));
  }
  const std::vector<uint8_t> table = CmapOfSelected(dc);
  const Ranges beyond = SupplementaryRangesOfCmap(table.data(), table.size());
  ranges.insert(ranges.end(), beyond.begin(), beyond.end());
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

std::wstring SelectedFaceName(HDC dc) {
  wchar_t face[LF_FACESIZE] = {};
  const int n = ::GetTextFaceW(dc, LF_FACESIZE, face);
  return n > 0 ? std::wstring(face) : std::wstring();
}

struct Face {
  std::wstring name;
  bool known = false;  // ranges read
  Ranges ranges;
  // For drawing by glyph, made at the face's first glyph lookup and kept:
  // the face at a reference size (glyph indices do not depend on the size)
  // and its character map (for the code points beyond 16 bits).
  bool glyphsReady = false;
  OwnedFont glyphFont;
  std::vector<uint8_t> cmap;
};

class Registry {
 public:
  static Registry& Get() {
    static Registry registry;
    return registry;
  }

  void Reset() {
    mByFace.clear();
    mFaces.clear();
    mIndex.clear();
    mListed = false;
    mSizedFonts.clear();
  }

  const Ranges& RangesOfFont(HDC dc, HFONT font) {
    const HGDIOBJ previous = ::SelectObject(dc, font);
    const std::wstring name = SelectedFaceName(dc);
    auto it = mByFace.find(name);
    if (it == mByFace.end()) it = mByFace.emplace(name, RangesOfSelected(dc)).first;
    ::SelectObject(dc, previous);
    return it->second;
  }

  // Index of the first system face that has c, or -1: the preferred faces
  // first, then every other installed one. Nothing is kept per code point
  // (names from the network may bring any number of them): the faces'
  // ranges, each read once when a search first comes to it, are the cache.
  int FaceFor(HDC dc, char32_t c) {
    ListFaces(dc);
    const size_t readBefore = g_work.facesRead;
    int found = -1;
    for (size_t i = 0; i < mFaces.size() && found < 0; ++i) {
      if (InRanges(RangesOf(dc, i), c)) found = static_cast<int>(i);
    }
    if (g_work.facesRead != readBefore) LogSearch(c, found);
    return found;
  }

  const std::wstring& FaceName(size_t i) const { return mFaces[i].name; }

  // The face listed under |name|, or null.
  Face* Find(HDC dc, const std::wstring& name) {
    ListFaces(dc);
    auto it = mIndex.find(name);
    return it == mIndex.end() ? nullptr : &mFaces[it->second];
  }

  // The glyph font and map of a face, made at its first use.
  Face& WithGlyphs(HDC dc, Face& face) {
    if (face.glyphsReady) return face;
    face.glyphsReady = true;
    face.glyphFont = MakeFont(face.name, -16, FW_NORMAL, FALSE);
    if (face.glyphFont) {
      const HGDIOBJ previous = ::SelectObject(dc, face.glyphFont.get());
      face.cmap = CmapOfSelected(dc);
      ::SelectObject(dc, previous);
    }
    return face;
  }

  // A font of |face| at a size and style, kept for the next paint.
  HFONT SizedFont(const std::wstring& face, LONG height, LONG weight, BYTE italic) {
    for (KeptFont& font : mSizedFonts) {
      if (font.face == face && font.height == height && font.weight == weight && font.italic == italic)
        return font.font.get();
    }
    if (mSizedFonts.size() >= kMaxGlyphFonts) mSizedFonts.erase(mSizedFonts.begin());
    mSizedFonts.push_back(KeptFont{face, height, weight, italic, MakeFont(face, height, weight, italic)});
    return mSizedFonts.back().font.get();
  }

  const Ranges& RangesOf(HDC dc, size_t i) {
    Face& face = mFaces[i];
    if (!face.known) {
      face.known = true;
      ++g_work.facesRead;
      if (OwnedFont font = MakeFont(face.name, -16, FW_NORMAL, FALSE)) {
        const HGDIOBJ previous = ::SelectObject(dc, font.get());
        // A face the system substitutes is not the one listed: it has nothing.
        if (_wcsicmp(SelectedFaceName(dc).c_str(), face.name.c_str()) == 0) face.ranges = RangesOfSelected(dc);
        ::SelectObject(dc, previous);
      }
    }
    return face.ranges;
  }

 private:
  static int CALLBACK OnFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(param);
    // Vertical faces and symbol faces draw no letters.
    if (lf->lfFaceName[0] == L'@' || lf->lfCharSet == SYMBOL_CHARSET) return 1;
    if (std::find(names->begin(), names->end(), lf->lfFaceName) == names->end())
      names->push_back(lf->lfFaceName);
    return 1;
  }

  void ListFaces(HDC dc) {
    if (mListed) return;
    mListed = true;
    std::vector<std::wstring> installed;
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(dc, &query, OnFamily, reinterpret_cast<LPARAM>(&installed), 0);
    auto add = [this](const std::wstring& name) {
      Face face;
      face.name = name;
      mIndex.emplace(name, mFaces.size());
      mFaces.push_back(std::move(face));
    };
    for (const wchar_t* preferred : kPreferredFaces) {
      auto it = std::find_if(installed.begin(), installed.end(),
                             [preferred](const std::wstring& n) { return _wcsicmp(n.c_str(), preferred) == 0; });
      if (it == installed.end()) continue;
      add(*it);
      installed.erase(it);
    }
    // The others in an order of their own: the system lists them in one
    // that differs between machines.
    std::sort(installed.begin(), installed.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    for (const std::wstring& name : installed) add(name);
  }

  // A search that read faces' characters for the first time is the costly
  // part of the fallback: what it found and what the fallback has cost so
  // far go to the log.
  void LogSearch(char32_t c, int found) const {
    const FontFallback::Work work = FontFallback::WorkDone();
    LogPrintfW(L"font fallback: U+%04X %s%s (%u faces installed; so far %u faces read, %u fonts made, "
               L"%u character maps read)",
               static_cast<unsigned>(c), found < 0 ? L"in no face" : L"in ",
               found < 0 ? L"" : mFaces[static_cast<size_t>(found)].name.c_str(),
               static_cast<unsigned>(mFaces.size()), static_cast<unsigned>(work.facesRead),
               static_cast<unsigned>(work.fontsMade), static_cast<unsigned>(work.cmapsRead));
  }

  struct KeptFont {
    std::wstring face;
    LONG height;
    LONG weight;
    BYTE italic;
    OwnedFont font;
  };

  std::map<std::wstring, Ranges> mByFace;
  std::vector<Face> mFaces;
  std::unordered_map<std::wstring, size_t> mIndex;  // mFaces by name
  bool mListed = false;
  std::vector<KeptFont> mSizedFonts;
};

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsCombiningMark(char32_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F); }
constexpr char32_t kZeroWidthJoiner = 0x200D;

// The code point at text[i] and the units it takes; a lone surrogate is
// itself (no face has it).
char32_t CodePointAt(const std::wstring& text, size_t i, size_t* units) {
  const wchar_t c = text[i];
  if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
    *units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
  }
  *units = 1;
  return c;
}

bool IsLoneSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

bool FontFallback::Covers(HDC dc, HFONT font, char32_t c) {
  if (!dc || !font) return true;
  return InRanges(Registry::Get().RangesOfFont(dc, font), c);
}

std::vector<FontRun> FontFallback::SplitByCoverage(HDC dc, HFONT font, const std::wstring& text) {
  std::vector<FontRun> runs;
  if (text.empty()) return runs;
  if (!dc || !font) return {FontRun{0, text.size(), std::wstring()}};
  Registry& registry = Registry::Get();
  const Ranges& own = registry.RangesOfFont(dc, font);
  // A font whose ranges cannot be read is taken to have everything.
  if (own.empty()) return {FontRun{0, text.size(), std::wstring()}};
  size_t units = 1;
  for (size_t i = 0; i < text.size(); i += units) {
    const char32_t c = CodePointAt(text, i, &units);
    std::wstring face;
    bool joinPrevious = false;
    if (IsLoneSurrogate(c) || c < 0x20 || InRanges(own, c)) {
      face.clear();
    } else if ((IsCombiningMark(c) || c == kZeroWidthJoiner) && !runs.empty()) {
      joinPrevious = true;  // a mark goes with the letter it sits on
    } else {
      const int index = registry.FaceFor(dc, c);
      if (index >= 0) face = registry.FaceName(static_cast<size_t>(index));
    }
    if (!runs.empty() && (joinPrevious || runs.back().face == face)) {
      runs.back().length += units;
    } else {
      runs.push_back(FontRun{i, units, face});
    }
  }
  return runs;
}

std::vector<uint16_t> FontFallback::GlyphsOf(HDC dc, const std::wstring& face, const std::wstring& text) {
  std::vector<uint16_t> glyphs;
  if (!dc || face.empty() || text.empty()) return glyphs;
  Registry& registry = Registry::Get();
  Face* known = registry.Find(dc, face);
  if (!known) return glyphs;  // only faces the fallback chose are drawn by glyph
  const Face& ready = registry.WithGlyphs(dc, *known);
  if (!ready.glyphFont) return glyphs;
  const HGDIOBJ previous = ::SelectObject(dc, ready.glyphFont.get());
  size_t units = 1;
  bool whole = true;
  for (size_t i = 0; i < text.size() && whole; i += units) {
    const char32_t c = CodePointAt(text, i, &units);
    // Selectors and joiners shape a sequence; drawn glyph by glyph they are
    // nothing.
    if ((c >= 0xFE00 && c <= 0xFE0F) || c == kZeroWidthJoiner) continue;
    WORD glyph = 0;
    if (c >= 0x10000) {
      const uint32_t found = SupplementaryGlyphOfCmap(ready.cmap.data(), ready.cmap.size(), c);
      glyph = static_cast<WORD>(found <= 0xFFFF ? found : 0);
    } else {
      const wchar_t unit = static_cast<wchar_t>(c);
      if (::GetGlyphIndicesW(dc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || glyph == 0xFFFF)
        glyph = 0;
    }
    whole = glyph != 0;
    glyphs.push_back(glyph);
  }
  ::SelectObject(dc, previous);
  if (!whole) glyphs.clear();
  return glyphs;
}

int FontFallback::GlyphsWidth(HDC dc, const std::wstring& face, LONG height, LONG weight, BYTE italic,
                              const std::vector<uint16_t>& glyphs) {
  if (!dc || glyphs.empty()) return 0;
  HFONT font = Registry::Get().SizedFont(face, height, weight, italic);
  if (!font) return 0;
  const HGDIOBJ previous = ::SelectObject(dc, font);
  std::vector<WORD> indices(glyphs.begin(), glyphs.end());
  SIZE size = {};
  const BOOL ok = ::GetTextExtentPointI(dc, indices.data(), static_cast<int>(indices.size()), &size);
  ::SelectObject(dc, previous);
  return ok ? static_cast<int>(size.cx) : 0;
}

FontFallback::Work FontFallback::WorkDone() { return g_work; }

void FontFallback::Reset() {
  Registry::Get().Reset();
  ++g_generation;
}

unsigned FontFallback::Generation() { return g_generation; }

}  // namespace ui

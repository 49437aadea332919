#include "ui/core/font_fallback.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/core/font_cmap.h"

namespace ui {
namespace {

constexpr DWORD kMaxCmapBytes = 4 * 1024 * 1024;  // a system font's map is far smaller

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
    mListed = false;
    mFallbackOf.clear();
  }

  const Ranges& RangesOfFont(HDC dc, HFONT font) {
    const HGDIOBJ previous = ::SelectObject(dc, font);
    const std::wstring name = SelectedFaceName(dc);
    auto it = mByFace.find(name);
    if (it == mByFace.end()) it = mByFace.emplace(name, RangesOfSelected(dc)).first;
    ::SelectObject(dc, previous);
    return it->second;
  }

  // Index of the first system face that has c, or -1.
  int FaceFor(HDC dc, char32_t c) {
    auto cached = mFallbackOf.find(c);
    if (cached != mFallbackOf.end()) return cached->second;
    ListFaces(dc);
    int found = -1;
    for (size_t i = 0; i < mFaces.size() && found < 0; ++i) {
      if (InRanges(RangesOf(dc, i), c)) found = static_cast<int>(i);
    }
    mFallbackOf.emplace(c, found);
    return found;
  }

  size_t FaceCount(HDC dc) {
    ListFaces(dc);
    return mFaces.size();
  }
  const std::wstring& FaceName(size_t i) const { return mFaces[i].name; }

  const Ranges& RangesOf(HDC dc, size_t i) {
    Face& face = mFaces[i];
    if (!face.known) {
      face.known = true;
      LOGFONTW lf = {};
      lf.lfHeight = -16;
      lf.lfCharSet = DEFAULT_CHARSET;
      wcsncpy(lf.lfFaceName, face.name.c_str(), LF_FACESIZE - 1);
      if (HFONT font = ::CreateFontIndirectW(&lf)) {
        const HGDIOBJ previous = ::SelectObject(dc, font);
        // A face the system substitutes is not the one listed: it has nothing.
        if (_wcsicmp(SelectedFaceName(dc).c_str(), face.name.c_str()) == 0) face.ranges = RangesOfSelected(dc);
        ::SelectObject(dc, previous);
        ::DeleteObject(font);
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
    for (const wchar_t* preferred : kPreferredFaces) {
      auto it = std::find_if(installed.begin(), installed.end(),
                             [preferred](const std::wstring& n) { return _wcsicmp(n.c_str(), preferred) == 0; });
      if (it == installed.end()) continue;
      mFaces.push_back(Face{*it, false, {}});
      installed.erase(it);
    }
    for (const std::wstring& name : installed) mFaces.push_back(Face{name, false, {}});
  }

  std::map<std::wstring, Ranges> mByFace;
  std::vector<Face> mFaces;
  bool mListed = false;
  std::unordered_map<char32_t, int> mFallbackOf;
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

std::wstring FontFallback::FaceCoveringAll(HDC dc, const std::wstring& text) {
  if (!dc) return std::wstring();
  Registry& registry = Registry::Get();
  const size_t count = registry.FaceCount(dc);
  for (size_t i = 0; i < count; ++i) {
    const Ranges& ranges = registry.RangesOf(dc, i);
    if (ranges.empty()) continue;
    bool all = true;
    size_t units = 1;
    for (size_t at = 0; at < text.size() && all; at += units) {
      const char32_t c = CodePointAt(text, at, &units);
      all = c < 0x20 || IsLoneSurrogate(c) || IsCombiningMark(c) || c == kZeroWidthJoiner || InRanges(ranges, c);
    }
    if (all) return registry.FaceName(i);
  }
  return std::wstring();
}

std::vector<uint16_t> FontFallback::GlyphsOf(HDC dc, const std::wstring& face, const std::wstring& text) {
  std::vector<uint16_t> glyphs;
  if (!dc || face.empty() || text.empty()) return glyphs;
  LOGFONTW lf = {};
  lf.lfHeight = -16;  // glyph indices do not depend on the size
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) return glyphs;
  const HGDIOBJ previous = ::SelectObject(dc, font);
  const std::vector<uint8_t> table = CmapOfSelected(dc);
  size_t units = 1;
  bool whole = true;
  for (size_t i = 0; i < text.size() && whole; i += units) {
    const char32_t c = CodePointAt(text, i, &units);
    // Selectors and joiners shape a sequence; drawn glyph by glyph they are
    // nothing.
    if ((c >= 0xFE00 && c <= 0xFE0F) || c == kZeroWidthJoiner) continue;
    WORD glyph = 0;
    if (c >= 0x10000) {
      const uint32_t found = SupplementaryGlyphOfCmap(table.data(), table.size(), c);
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
  ::DeleteObject(font);
  if (!whole) glyphs.clear();
  return glyphs;
}

void FontFallback::Reset() { Registry::Get().Reset(); }

}  // namespace ui

#include "ui/core/font_fallback.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

namespace ui {
namespace {

// Faces tried first, in this order, where the system has them: the
// Windows faces made for the scripts names come in, then broad ones.
const wchar_t* const kPreferredFaces[] = {
    L"Segoe UI",        L"Microsoft YaHei", L"Microsoft JhengHei", L"Yu Gothic",
    L"Meiryo",          L"Malgun Gothic",   L"Nirmala UI",         L"Leelawadee UI",
    L"Ebrima",          L"Segoe UI Historic", L"Segoe UI Symbol",  L"SimSun",
    L"MS Gothic",       L"Arial Unicode MS", L"Tahoma",            L"Arial",
    L"DejaVu Sans",     L"Noto Sans"};

using Ranges = std::vector<std::pair<wchar_t, wchar_t>>;  // first, last; sorted

bool InRanges(const Ranges& ranges, wchar_t c) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](wchar_t value, const std::pair<wchar_t, wchar_t>& r) { return value < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->second;
}

// The characters of the font selected into dc.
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
    ranges.emplace_back(r.wcLow, static_cast<wchar_t>(std::min(last, 0xFFFFu)));
  }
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
  int FaceFor(HDC dc, wchar_t c) {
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
      mFaces.push_back(Face{*it});
      installed.erase(it);
    }
    for (const std::wstring& name : installed) mFaces.push_back(Face{name});
  }

  std::map<std::wstring, Ranges> mByFace;
  std::vector<Face> mFaces;
  bool mListed = false;
  std::unordered_map<wchar_t, int> mFallbackOf;
};

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsCombiningMark(wchar_t c) { return c >= 0x0300 && c <= 0x036F; }

}  // namespace

bool FontFallback::Covers(HDC dc, HFONT font, wchar_t c) {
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
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    std::wstring face;
    bool joinPrevious = false;
    if (IsSurrogate(c) || c < 0x20 || InRanges(own, c)) {
      face.clear();
    } else if (IsCombiningMark(c) && !runs.empty()) {
      joinPrevious = true;  // a mark goes with the letter it sits on
    } else {
      const int index = registry.FaceFor(dc, c);
      if (index >= 0) face = registry.FaceName(static_cast<size_t>(index));
    }
    if (!runs.empty() && (joinPrevious || runs.back().face == face)) {
      ++runs.back().length;
    } else {
      runs.push_back(FontRun{i, 1, face});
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
    const bool all = std::all_of(text.begin(), text.end(), [&](wchar_t c) {
      return c < 0x20 || IsSurrogate(c) || InRanges(ranges, c);
    });
    if (all && !ranges.empty()) return registry.FaceName(i);
  }
  return std::wstring();
}

void FontFallback::Reset() { Registry::Get().Reset(); }

}  // namespace ui

// Laid-out text kept between paints: where a text's lines break, the runs
// of each line (a piece of text in one face) and their measures, by text
// and font. A label paints the same text at the same width again and again
// (every frame of a hover fade, twice: the normal text and the hot one), and
// the layout pass measures it before: measuring is the costly part, so each
// piece is measured once and kept. Holds no GDI+ object: fonts are made
// again for each paint from the faces kept. UI thread (not locked).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/core/font_fallback.h"

namespace ui {

// A piece of a line drawn in one face.
struct LaidRun {
  std::wstring face;            // of its font: "" for the text's own
  std::wstring text;
  // Non-empty: drawn by these glyphs of |face|, one per code point (a
  // renderer that looks characters up unit by unit would draw a surrogate
  // pair as two missing glyphs).
  std::vector<uint16_t> glyphs;
  float width = 0;
  float ascent = 0;
  float descent = 0;
};

struct LaidLine {
  std::vector<LaidRun> runs;

  float Width() const;
  float Ascent() const;
  float Height() const;  // ascent and descent of its tallest runs
};

// What is known of one text in one font.
struct TextLayoutEntry {
  std::vector<FontRun> runs;  // by the faces that have its characters
  bool fallback = false;      // some run has another face than the font's
  float lineSpacing = -1;     // of the font; -1 until known

  // The text on one line, and that line cut with an ellipsis to a width.
  std::unique_ptr<LaidLine> single;
  std::map<float, LaidLine> singleCut;

  // The text wrapped to a width: its lines ([start, end) of the text, the
  // line's trailing spaces and line feed left out) and, by line, the text
  // from that line on cut with an ellipsis to the width.
  struct Wrapped {
    std::vector<std::pair<size_t, size_t>> spans;
    std::vector<LaidLine> lines;
    std::map<size_t, LaidLine> cutRest;
  };
  std::map<float, Wrapped> wrapped;

  // Results of measuring, by the style bits that matter and the width.
  std::map<std::pair<UINT, int>, RECT> measured;
};

class TextLayoutCache {
 public:
  // Texts kept; the least recently used goes first.
  static constexpr size_t kMaxTexts = 512;
  // Widths and measures kept per text: a label is laid out at one or two.
  static constexpr size_t kMaxWidths = 8;

  static TextLayoutCache& Get();

  // The entry of |text| in the font described by |fontKey| (made empty
  // when new); valid until the next call.
  TextLayoutEntry& Entry(const std::wstring& fontKey, const std::wstring& text, bool* isNew);

  void Clear();

 private:
  using Key = std::wstring;
  std::list<std::pair<Key, TextLayoutEntry>> mEntries;  // most recent first
  std::unordered_map<Key, std::list<std::pair<Key, TextLayoutEntry>>::iterator> mIndex;
};

// Keeps at most TextLayoutCache::kMaxWidths entries in |map|: when full, it
// is emptied before a new one goes in.
template <typename Map>
void MakeRoomIn(Map* map) {
  if (map->size() >= TextLayoutCache::kMaxWidths) map->clear();
}

}  // namespace ui

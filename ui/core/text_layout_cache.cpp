/*
 * Measures laid-out lines from their runs and keeps a bounded store of layouts, found by font and
 * text. The list holds the entries in order of use and the map points into it, so both must change
 * together.
 */
#include "ui/core/text_layout_cache.h"

#include <algorithm>

namespace ui {

float LaidLine::Width() const {
  float width = 0;
  for (const LaidRun& run : runs) width += run.width;
  return width;
}

float LaidLine::Ascent() const {
  float ascent = 0;
  for (const LaidRun& run : runs) ascent = std::max(ascent, run.ascent);
  return ascent;
}

// Ascent and descent may come from different runs: 8 and 2 beside 6 and 5 give 13.
float LaidLine::Height() const {
  float descent = 0;
  for (const LaidRun& run : runs) descent = std::max(descent, run.descent);
  return Ascent() + descent;
}

TextLayoutCache& TextLayoutCache::Get() {
  static TextLayoutCache cache;
  return cache;
}

TextLayoutEntry& TextLayoutCache::Entry(const std::wstring& fontKey, const std::wstring& text,
                                        bool* isNew) {
  Key key = fontKey;
  key += L'\x1';
  key += text;
  auto found = mIndex.find(key);
  if (found != mIndex.end()) {
    // Splicing moves the node without copying, so the iterator in mIndex stays valid.
    mEntries.splice(mEntries.begin(), mEntries, found->second);
    *isNew = false;
    return found->second->second;
  }
  if (mEntries.size() >= kMaxTexts) {
    // The index goes first, as its key is read from the entry about to be dropped.
    mIndex.erase(mEntries.back().first);
    mEntries.pop_back();
  }
  mEntries.emplace_front(key, TextLayoutEntry());
  mIndex.emplace(std::move(key), mEntries.begin());
  *isNew = true;
  return mEntries.front().second;
}

void TextLayoutCache::Clear() {
  mIndex.clear();
  mEntries.clear();
}

}  // namespace ui

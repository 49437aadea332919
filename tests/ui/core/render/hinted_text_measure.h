// A stand-in for GDI+'s text measure as Windows does it: a Graphics whose
// text rendering hint is grid-fitted (every hint but AntiAlias and
// SingleBitPerPixel; SystemDefault is the system's smoothing, grid-fitted
// ClearType on Windows 7 and later) measures with the glyphs' hinted
// advances, an unhinted one with their design widths. Wine measures the
// same under every hint, so a text measured under one hint and drawn under
// another would pass here and break lines elsewhere on Windows. The
// stand-in sits in the executable's import of GdipMeasureString and makes
// a grid-fitted measure wider than GDI+'s by a fixed share (hinted advances
// of small text differ from the design widths by a few percent).
#pragma once

namespace ui {
namespace test {

class HintedTextMeasure {
 public:
  HintedTextMeasure();   // in front of GDI+'s measure
  ~HintedTextMeasure();  // the import as it was
  HintedTextMeasure(const HintedTextMeasure&) = delete;
  HintedTextMeasure& operator=(const HintedTextMeasure&) = delete;

  bool Hooked() const { return mHooked; }

  // How much wider a grid-fitted measure is.
  static constexpr float kGridFitWidening = 1.12f;

 private:
  bool mHooked = false;
};

}  // namespace test
}  // namespace ui

// Counts the executable's calls of the GDI+ functions that measure text and
// copy string formats, by pointing their entries in its import table at
// counters that go on to GDI+: the seam between the program and the system's
// library, so the text code runs as it does in the program.
#pragma once

namespace ui {
namespace test {

class GdiplusCallCount {
 public:
  GdiplusCallCount();  // counting from zero
  ~GdiplusCallCount();  // the imports as they were
  GdiplusCallCount(const GdiplusCallCount&) = delete;
  GdiplusCallCount& operator=(const GdiplusCallCount&) = delete;

  bool Hooked() const { return mHooked; }
  int Measures() const;        // GdipMeasureString
  int FormatCopies() const;    // GdipCloneStringFormat
  void Restart();

 private:
  bool mHooked = false;
};

}  // namespace test
}  // namespace ui

// A progress bar drawn as an arc on a ring ("CircleProgress"), optionally
// with a colour gradient and an indicator image that rides at the end of the
// arc. The pages use it as a busy indicator. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/controls/progress.h"

namespace Gdiplus {
class GpGraphics;
class GpImage;
}

namespace ui {

// Module resource of the indicator image (type "PNG").
constexpr int kIndicatorResourceId = 176;

class CircleProgress : public Progress {
 public:
  // Where the ring of a control rectangle lies.
  struct RingGeometry {
    int centerX = 0;
    int centerY = 0;
    int diameter = 0;
    // The arc's bounding square (left, top, side).
    float arcX = 0;
    float arcY = 0;
    float arcSize = 0;
    // Degrees from the top (270), positive clockwise.
    float sweep = 0;
  };

  CircleProgress();
  ~CircleProgress() override;

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // The bar's fill, then the ring, the arc and the indicator.
  void PaintStatusImage(IRenderContext* render) override;
  // Also deletes the indicator image (its name stays).
  void ClearImageCache() override;

  // Loads the indicator from the program's own resource (the name tells
  // whether it changed, not which image) and turns it for the direction.
  void SetIndicator(const std::wstring& name);
  bool HasIndicatorImage() const { return mIndicator != nullptr; }
  // Size of the loaded indicator image; 0 x 0 without one.
  SIZE GetIndicatorSize() const;
  // How many times an indicator image was loaded (diagnostics and tests).
  int GetIndicatorLoadCount() const { return mIndicatorLoads; }
  // The rotation applied to the loaded image in quarter turns clockwise
  // (0 to 3), counting the turns made since it was loaded.
  int GetIndicatorQuarterTurns() const { return mIndicatorTurns; }

  RingGeometry GetRingGeometry() const;

  bool IsCircular() const { return mCircular; }
  void SetCircular(bool circular);
  bool IsClockwise() const { return mClockwise; }
  void SetClockwise(bool clockwise);
  int GetCircleWidth() const { return mCircleWidth; }
  void SetCircleWidth(int width);
  uint32_t GetBackgroundColor() const { return mBackgroundColor; }
  uint32_t GetForegroundColor() const { return mForegroundColor; }
  uint32_t GetGradientColor() const { return mGradientColor; }
  // Colour names, resolved at once through the global colour table.
  void SetBackgroundColor(const std::wstring& colorName);
  void SetForegroundColor(const std::wstring& colorName);
  void SetGradientColor(const std::wstring& colorName);

 private:
  struct ImageDeleter {
    void operator()(Gdiplus::GpImage* image) const;
  };

  void PaintRing(IRenderContext* render);
  // The full ring and the value's arc, when they fit inside the indicator.
  void PaintArcs(Gdiplus::GpGraphics* graphics, const RingGeometry& ring) const;
  // Turns the loaded indicator by quarter turns (GDI+ rotate-flip types 1 to 3).
  void RotateIndicator(int quarterTurns);

  bool mCircular = true;
  bool mClockwise = true;
  int mCircleWidth = 1;  // pixels, not scaled
  uint32_t mBackgroundColor = 0;
  uint32_t mForegroundColor = 0;
  uint32_t mGradientColor = 0;  // 0: no gradient
  std::unique_ptr<Gdiplus::GpImage, ImageDeleter> mIndicator;
  std::wstring mIndicatorName;
  int mIndicatorLoads = 0;
  int mIndicatorTurns = 0;
};

}  // namespace ui

// Clips of a render context: GDI regions intersected with the current clip.
#pragma once

#include "ui/core/render_context.h"

namespace ui {

class GdiClip : public IClip {
 public:
  // Saves the DC's state, then narrows its clip to rect (logical coordinates).
  void CreateClip(HDC dc, const RECT& rect) override;
  // The same with a round rectangle of the given corner ellipse.
  void CreateRoundClip(HDC dc, const RECT& rect, int width, int height) override;
  // Restores the state saved by the last clip.
  void ClearClip(HDC dc) override;
};

}  // namespace ui

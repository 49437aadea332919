/*
 * Narrows a DC's clip with regions, keeping its state on the DC's own save stack. Each clip pushes
 * one saved state and ClearClip pops the latest, so calls must pair up, innermost first.
 */
#include "ui/core/gdi_clip.h"

namespace ui {
namespace {

// Regions are in device units: shift the logical rectangle by the origin.
RECT ToDevice(HDC dc, const RECT& rect) {
  POINT origin = {0, 0};
  ::GetWindowOrgEx(dc, &origin);
  // With a window origin of (10, 20), logical (15, 25) becomes device (5, 5).
  RECT r = rect;
  ::OffsetRect(&r, -origin.x, -origin.y);
  return r;
}

// Takes ownership of region: GDI clips with a copy, so the handle is deleted here.
void SelectClipRegion(HDC dc, HRGN region) {
  ::SaveDC(dc);
  ::ExtSelectClipRgn(dc, region, RGN_AND);
  ::DeleteObject(region);
}

}  // namespace

void GdiClip::CreateClip(HDC dc, const RECT& rect) {
  if (!dc) return;
  const RECT r = ToDevice(dc, rect);
  SelectClipRegion(dc, ::CreateRectRgnIndirect(&r));
}

void GdiClip::CreateRoundClip(HDC dc, const RECT& rect, int width, int height) {
  if (!dc) return;
  const RECT r = ToDevice(dc, rect);
  SelectClipRegion(dc, ::CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, width, height));
}

void GdiClip::ClearClip(HDC dc) {
  if (!dc) return;
  ::RestoreDC(dc, -1);
}

}  // namespace ui
